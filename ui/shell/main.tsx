import { createRoot } from "react-dom/client";
import "../platform/styles/index.css";
import { App } from "./App";
import { initBridge, invoke, listen } from "../platform/bridge/bridge";
import { installTabRules } from "../config/tabRules";
import { featureTabRules } from "./tabRules";
import { installDebugLogger } from "./update/debugLog";

// The page's bridge entry points, reachable from outside the bundle: the end-to-end
// tests and the desktop smoke test drive the backend through them.
const w = window as unknown as { __ordvane_bridge?: Record<string, unknown> };
w.__ordvane_bridge = Object.assign(w.__ordvane_bridge ?? {}, { invoke, listen });

installDebugLogger();
installTabRules(featureTabRules);
initBridge();
createRoot(document.getElementById("root")!).render(<App />);
