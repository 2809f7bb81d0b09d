// What a change of the application theme does to every tab's appearance: colour
// overrides cleared, the cluster text effects and crosshair colours taken from the
// theme each tab would now show. Theme ids and indicator colours stay (the root
// fits the theme ids to the new app theme on its own).

import { useEffect, useRef } from "react";
import { normalizeChartVisualConfig } from "../../chart/presets/chartPresets";
import { themeChangePatch } from "../../chart/panels/panelModel";
import type { AppConfig, TabConfig } from "../../config/schema";
import { normalizeAppTheme } from "../../platform/themes/appThemes";
import { chartThemeForAppTheme } from "../../platform/themes/chartThemes";
import { isObject } from "../../platform/values";

export function appThemeChangeConfig(cfg: AppConfig): AppConfig {
  const app = normalizeAppTheme(cfg.appTheme);
  const fallback = typeof cfg.themeId === "string" && cfg.themeId !== "" ? cfg.themeId : undefined;
  const tabs = cfg.tabs.map((tab) => {
    const stored = (isObject(tab.presetConfig) ? tab.presetConfig : {}) as Record<string, unknown>;
    const own = typeof stored.themeId === "string" && stored.themeId !== "" ? stored.themeId : fallback;
    const v = normalizeChartVisualConfig(tab.presetConfig);
    // the visual part of a theme choice, with the tab's own theme id kept
    const look = themeChangePatch(v, chartThemeForAppTheme(own, app));
    const clusterValues = look.clusterValues ?? { ...v.clusterValues, clusterGradientColor2: "" };
    const crosshair = look.crosshair ?? v.crosshair;
    return { ...tab, presetConfig: { ...stored, colorOverrides: {}, clusterValues, crosshair } as TabConfig["presetConfig"] };
  });
  return { ...cfg, tabs };
}

/** Rewrites every tab when the app theme changes between renders (not at mount). */
export function useAppThemeChange(appTheme: unknown, updateConfig: (change: (cfg: AppConfig) => AppConfig) => void): void {
  const seen = useRef(appTheme);
  useEffect(() => {
    if (seen.current === appTheme) return;
    seen.current = appTheme;
    updateConfig(appThemeChangeConfig);
  }, [appTheme, updateConfig]);
}
