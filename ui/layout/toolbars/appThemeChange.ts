// What a change of the application theme does to every tab's appearance: colour
// overrides cleared, the cluster text effects and crosshair colours taken from the
// theme each tab would now show. Theme ids and indicator colours stay (the root
// fits the theme ids to the new app theme on its own).

import { useEffect, useRef } from "react";
import { normalizeChartVisualConfig } from "../../chart/presets/chartPresets";
import type { AppConfig, TabConfig } from "../../config/schema";
import { normalizeAppTheme } from "../../platform/themes/appThemes";
import { chartThemeForAppTheme, getChartThemeVisualDefaults } from "../../platform/themes/chartThemes";
import { isObject } from "../../platform/values";

export function appThemeChangeConfig(cfg: AppConfig): AppConfig {
  const app = normalizeAppTheme(cfg.appTheme);
  const fallback = typeof cfg.themeId === "string" && cfg.themeId !== "" ? cfg.themeId : undefined;
  const tabs = cfg.tabs.map((tab) => {
    const stored = (isObject(tab.presetConfig) ? tab.presetConfig : {}) as Record<string, unknown>;
    const own = typeof stored.themeId === "string" && stored.themeId !== "" ? stored.themeId : fallback;
    const d = getChartThemeVisualDefaults(chartThemeForAppTheme(own, app));
    const v = normalizeChartVisualConfig(tab.presetConfig);
    const clusterValues = d
      ? {
          ...v.clusterValues,
          clusterGradientEnabled: d.clusterGradientEnabled,
          disableOpacityInGradient: d.disableOpacityInGradient,
          textShadowEnabled: d.textShadowEnabled,
          textShadowColor: d.textShadowColor,
          textShadowBlur: d.textShadowBlur,
          textStrokeEnabled: d.textStrokeEnabled,
          textStrokeColor: d.textStrokeColor,
          textStrokeWidth: d.textStrokeWidth,
          clusterGradientColor2: "",
        }
      : { ...v.clusterValues, clusterGradientColor2: "" };
    const crosshair = d ? { ...v.crosshair, color: d.crosshairColor, markerColor: d.crosshairMarkerColor, markerTextColor: d.crosshairMarkerTextColor } : v.crosshair;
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
