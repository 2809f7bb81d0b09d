// The indicator drawer of a tab, inside the tab's pane: its lists and editors write
// the tab's indicator settings.

import { memo, useCallback } from "react";
import type { TabConfig } from "../../config/schema";
import { IndicatorDrawer } from "../../indicators/editing/IndicatorLists";
import type { SettingsMap } from "../../indicators/editing/listModel";
import { isObject } from "../../platform/values";
import { useLayout } from "../layoutContext";
import { resolvedTabTheme } from "../toolbars/tabAppearance";
import type { SidePanelProps } from "./sidePanelTypes";
import { renderVolumeProfileForm } from "./volumeProfileForm";

export const IndicatorsSidePanel = memo(function IndicatorsSidePanel({ tab, onClose }: SidePanelProps) {
  const L = useLayout();
  const update = L.updateTab;
  const tabId = tab.id;
  const onChange = useCallback((next: SettingsMap) => update(tabId, { indicatorSettings: next as TabConfig["indicatorSettings"] }), [update, tabId]);
  const settings = (isObject(tab.indicatorSettings) ? tab.indicatorSettings : {}) as SettingsMap;
  return (
    <IndicatorDrawer
      open
      embedded
      onClose={onClose}
      settings={settings}
      onChange={onChange}
      themeId={resolvedTabTheme(tab, L.config)}
      renderVolumeProfile={renderVolumeProfileForm}
    />
  );
});
