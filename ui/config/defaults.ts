// The default records: the default tab, the default watermark, the record a first
// start begins with, and the fallback record made from the chart preset store when
// nothing usable is stored. Every call gives fresh lists and objects.

import { isObject } from "../platform/values";
import { CONFIG_VERSION, DEFAULT_FONT_STACK, type AppConfig, type GridCell, type TabConfig, type Watermark } from "./schema";
import { tabRules, type ChartPresetStore } from "./tabRules";

export const FIRST_TAB_LABEL = "График 1";

export function oneCellLayout(): GridCell[] {
  return [{ i: "pane-0", x: 0, y: 0, w: 12, h: 12, tabId: "tab-0" }];
}

export function defaultTab(id: string): TabConfig {
  const rules = tabRules();
  return {
    id,
    type: "chart",
    connectorId: "streaming",
    symbol: "BTCUSDT",
    interval: "15m",
    presetId: "bid-ask-delta-profile",
    zoomLock: false,
    historyDays: 3,
    presetConfig: {
      tickSize: 150,
      themeId: "mod-dark-game-cyberpunk",
      clusterValues: {
        proportionType: "day",
        showMaximum: false,
        showPoc: false,
        clusterGradientEnabled: true,
        cornerRadius: 3,
        borderType: "colored-candle",
      },
    },
    indicatorSettings: rules.defaultIndicatorSettings(),
    drawingSettings: rules.defaultDrawingSettings(),
    drawingShapes: [],
    alerts: [],
    label: FIRST_TAB_LABEL,
  };
}

export function defaultWatermark(): Watermark {
  return {
    enabled: true,
    showSymbol: true,
    showInterval: true,
    showExchange: true,
    showDate: false,
    position: "center",
    opacity: 0.06,
    color: "#ffffff",
    fontSize: 48,
  };
}

export function defaultConfig(): AppConfig {
  return {
    version: CONFIG_VERSION,
    appTheme: "moderate-dark",
    appFontFamily: DEFAULT_FONT_STACK,
    themeId: "mod-dark-game-cyberpunk",
    tabs: [defaultTab("tab-0")],
    layout: oneCellLayout(),
    layoutMode: "dockable",
    showCrosshair: true,
    showGrid: false,
    chartFontSize: 12,
    alertSounds: true,
    autoSaveIntervalSec: 60,
    language: "ru",
    defaultSymbol: "BTCUSDT",
    defaultInterval: "15m",
    visualTemplates: [],
    tabTemplates: [],
    drawingStyleTemplates: [],
    persistentCache: true,
    watermark: defaultWatermark(),
  };
}

/**
 * The record made from the chart preset store: one chart tab on the store's preset,
 * and nothing else, so that readers and the serializer apply their defaults.
 */
export function fallbackConfig(store: ChartPresetStore): AppConfig {
  const rules = tabRules();
  const presetId = rules.normalizePresetId(store.presetId, "candles");
  const visual = store.presets[presetId];
  const tab: TabConfig = {
    id: "tab-0",
    type: "chart",
    connectorId: "streaming",
    symbol: "BTCUSDT",
    interval: "15m",
    presetId,
    presetConfig: isObject(visual) ? structuredClone(visual) : {},
    indicatorSettings: rules.defaultIndicatorSettings(),
    drawingSettings: rules.defaultDrawingSettings(),
    drawingShapes: [],
    alerts: [],
    label: FIRST_TAB_LABEL,
  };
  return {
    version: CONFIG_VERSION,
    appTheme: "dark",
    appFontFamily: DEFAULT_FONT_STACK,
    themeId: store.themeId || "dark",
    tabs: [tab],
    layout: oneCellLayout(),
    visualTemplates: [],
  };
}
