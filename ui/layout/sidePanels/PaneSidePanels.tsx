// The side panels open for tabs of one pane, laid over the pane's body beside the
// tab bodies. Each is keyed by its kind and tab, so that moving a panel to another
// tab gives a fresh one.

import { memo } from "react";
import type { TabConfig } from "../../config/schema";
import { usePanelTarget, type PanelStore } from "../panelStore";
import { useWorkingArea } from "../WorkingArea";
import { SIDE_PANELS, type SidePanelEntry } from "./sidePanelTable";

function Entry({ entry, store, tabs }: { entry: SidePanelEntry; store: PanelStore; tabs: ReadonlyMap<string, TabConfig> }) {
  const target = usePanelTarget(store, entry.id);
  const tab = target !== null ? tabs.get(target) : undefined;
  const { Component } = entry;
  if (!tab || !Component || !entry.serves(tab)) return null;
  return (
    <div className="pane-side-panel" data-side-panel={entry.id} data-side-panel-tab={tab.id}>
      <Component key={`${entry.id}-${tab.id}`} tab={tab} onClose={() => store.close(entry.id)} />
    </div>
  );
}

/** The open panels whose tab is one of `tabs` (the tabs of the pane). */
export const PaneSidePanels = memo(function PaneSidePanels({ tabs }: { tabs: ReadonlyMap<string, TabConfig> }) {
  const { panels } = useWorkingArea();
  return (
    <>
      {SIDE_PANELS.map((e) => (
        <Entry key={e.id} entry={e} store={panels} tabs={tabs} />
      ))}
    </>
  );
});
