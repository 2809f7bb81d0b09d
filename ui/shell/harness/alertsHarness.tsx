// A test page for the alerts against the real backend (the end-to-end tests drive
// it; it is no part of the application): the whole application, started as the
// main page starts it, with the alert hub's two entries reachable as
// window.__alertHub, so that tests raise alerts the way charts and panels do.
import { createRoot } from "react-dom/client";
import "../../platform/styles/index.css";
import { App } from "../App";
import { initBridge, invoke, listen } from "../../platform/bridge/bridge";
import { installTabRules } from "../../config/tabRules";
import { featureTabRules } from "../tabRules";
import type { AlertHubEntries } from "../../alerts/useAlertHub";

const w = window as unknown as { __ordvane_bridge?: Record<string, unknown>; __alertHub?: AlertHubEntries };
w.__ordvane_bridge = Object.assign(w.__ordvane_bridge ?? {}, { invoke, listen });

installTabRules(featureTabRules);
initBridge();
createRoot(document.getElementById("root")!).render(<App
    onAlertEntries={(entries) => {
      w.__alertHub = entries;
    }}
  />);
