// The toolbar each tab kind shows in its pane's toolbar row, and the theme bar of
// the calendar and notifications tabs. A kind without a toolbar here shows the
// pane's plain symbol, interval and refresh controls.

import { memo, type ComponentType } from "react";
import type { TabConfig } from "../../config/schema";
import { useI18n } from "../../platform/i18n/I18nProvider";
import { normalizeAppTheme } from "../../platform/themes/appThemes";
import { chartThemeOptions } from "../../platform/themes/chartThemes";
import { isObject } from "../../platform/values";
import { Select } from "../../platform/widgets/Select";
import { useLayout } from "../layoutContext";
import { usePanelTarget } from "../panelStore";
import { useWorkingArea } from "../WorkingArea";
import { ProfilesPaneTools } from "../ProfilesPaneTools";
import { ChartToolbarSlot } from "./ChartToolbarSlot";
import { resolvedTabTheme } from "./tabAppearance";

export const TAB_TOOLBARS: Partial<Record<string, ComponentType<{ tab: TabConfig }>>> = {
  chart: ChartToolbarSlot,
  "profiles-tab": ProfilesPaneTools,
};

export const hasThemeBar = (tab: TabConfig) => tab.type === "economic-calendar-tab" || tab.type === "notifications-tab";

/** The theme choice of a calendar or notifications tab, under the pane's toolbar while open for it. */
export const ThemeBar = memo(function ThemeBar({ tab }: { tab: TabConfig }) {
  const { t } = useI18n();
  const L = useLayout();
  const { panels } = useWorkingArea();
  const open = usePanelTarget(panels, "themeBar") === tab.id;
  if (!open) return null;
  const app = normalizeAppTheme(L.config.appTheme);
  const value = resolvedTabTheme(tab, L.config);
  return (
    <div className="pane-theme-bar relative z-[65] flex h-9 shrink-0 items-center gap-2 border-b border-[var(--border)] px-2 text-[12px]">
      <span className="text-[var(--text-dim)]">{t("appearance.theme")}</span>
      <Select
        className="theme-bar-select min-w-[170px]"
        maxHeight={300}
        value={value}
        options={chartThemeOptions(app, t)}
        onChange={(id) => L.updateTab(tab.id, { presetConfig: { ...(isObject(tab.presetConfig) ? tab.presetConfig : {}), themeId: id } as TabConfig["presetConfig"] })}
      />
    </div>
  );
});
