// Which chart theme a tab shows, and the visual records the toolbar hands on.

import type { AppConfig, TabConfig } from "../../config/schema";
import { normalizeAppTheme } from "../../platform/themes/appThemes";
import { chartThemeForAppTheme } from "../../platform/themes/chartThemes";
import { isObject } from "../../platform/values";

/** The chart theme a tab's appearance chose, if any. */
export function tabThemeChoice(tab: TabConfig): string | undefined {
  const id = isObject(tab.presetConfig) ? tab.presetConfig.themeId : undefined;
  return typeof id === "string" && id !== "" ? id : undefined;
}

/** The theme a chart tab shows: its own choice, else the configuration's, fitted to the app theme. */
export function resolvedTabTheme(tab: TabConfig, config: Pick<AppConfig, "themeId" | "appTheme">): string {
  const own = tabThemeChoice(tab) ?? (typeof config.themeId === "string" ? config.themeId : undefined);
  return chartThemeForAppTheme(own, normalizeAppTheme(config.appTheme));
}
