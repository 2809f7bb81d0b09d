// The pane header's tools of a profiles tab (after the indicator and drawing
// toggles): the profiles toolbar wired to the tab, the symbol search, refresh and
// the tab's settings and drawing panels.

import { memo, useCallback } from "react";
import type { TabConfig } from "../config/schema";
import { profilesThemeId } from "../chart/host/ProfilesTab";
import { defaultDrawingSettings } from "../drawing/drawingSettings";
import { ProfilesToolbar } from "../drawing/tpo/ProfilesToolbar";
import { applyTpoTheme } from "../drawing/tpo/tpoSettings";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { isObject } from "../platform/values";
import { useLayout } from "./layoutContext";
import { useWorkingArea } from "./WorkingArea";

export const ProfilesPaneTools = memo(function ProfilesPaneTools({ tab }: { tab: TabConfig }) {
  const L = useLayout();
  const wa = useWorkingArea();
  const id = tab.id;
  const appTheme = normalizeAppTheme(L.config.appTheme);
  const update = L.updateTab;
  const tpo = isObject(tab.tpoSettings) ? tab.tpoSettings : {};
  const onThemeChange = useCallback(
    (themeId: string) => {
      const cur = isObject(tab.tpoSettings) ? tab.tpoSettings : {};
      update(id, { tpoSettings: applyTpoTheme({ ...cur, themeId: typeof cur.themeId === "string" ? cur.themeId : "dark" }, themeId) as TabConfig["tpoSettings"] });
    },
    [update, id, tab.tpoSettings],
  );
  const drawing = (isObject(tab.drawingSettings) ? tab.drawingSettings : defaultDrawingSettings()) as Record<string, unknown>;
  return (
    <ProfilesToolbar
      symbol={tab.symbol}
      interval={tab.interval}
      themeId={typeof tpo.themeId === "string" && tpo.themeId ? tpo.themeId : profilesThemeId(tab, L.config.themeId as string | undefined, appTheme)}
      appTheme={appTheme}
      onSymbolChange={(symbol) => update(id, { symbol })}
      onIntervalChange={(interval) => update(id, { interval, chartVisibleRange: undefined })}
      onOpenSymbolSearch={() => L.openSymbolSearch(id)}
      onThemeChange={onThemeChange}
      onOpenSettings={() => wa.panels.open("settings", id)}
      onOpenDrawing={() => wa.panels.open("drawing", id)}
      drawingSettings={drawing}
      onDrawingSettingsChange={(s) => update(id, { drawingSettings: s as TabConfig["drawingSettings"] })}
      onRefresh={() => wa.onRefresh(id)}
      refreshing={wa.refreshingTabId === id}
      zoomLocked={tab.zoomLock === true}
      onToggleZoomLock={() => update(id, { zoomLock: tab.zoomLock !== true })}
    />
  );
});
