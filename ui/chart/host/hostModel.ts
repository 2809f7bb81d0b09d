// The chart host's rules as plain functions: the display mode and remount key,
// the light/dark decision, the crosshair properties, the patches written back
// into the tab, and the dropping of the old chart's last range after an interval
// switch.

import { clusterModeForPreset, normalizeChartVisualConfig, resolvePresetId, type ChartVisualConfig } from "../presets/chartPresets";
import { appThemeTone, getChartTheme, type PriceAlert } from "../chart/services";
import type { VisibleRange } from "../chart/types";

export type DisplayMode = "candles" | "heatmap" | "clusters";

export const displayModeOf = (presetId: string): DisplayMode =>
  presetId === "candles" ? "candles" : presetId === "heatmap" ? "heatmap" : "clusters";

export interface KeyedTab {
  id: string;
  symbol: string;
  connectorId?: unknown;
  exchange?: unknown;
  interval: string;
}

/** A change of any part mounts a fresh chart. */
export function remountKey(tab: KeyedTab, mode: DisplayMode, refresh: number): string {
  const connector = typeof tab.connectorId === "string" && tab.connectorId ? tab.connectorId : "streaming";
  const exchange = typeof tab.exchange === "string" ? tab.exchange : "";
  return [tab.id, tab.symbol, connector, exchange, tab.interval, mode, refresh].join("-");
}

/** Light by the background's brightness; a background that is not #rrggbb goes by the app theme's tone. */
export function isLightChart(background: string | undefined, appTheme: string): boolean {
  if (typeof background !== "string" || !/^#[0-9a-fA-F]{6}$/.test(background)) return appThemeTone(appTheme) === "light";
  const v = (i: number) => parseInt(background.slice(i, i + 2), 16);
  return 0.299 * v(1) + 0.587 * v(3) + 0.114 * v(5) > 150;
}

export const chartIsLight = (themeId: string, appTheme: string) => isLightChart(getChartTheme(themeId)?.colors.background, appTheme);

const nonBlank = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : undefined);

export function crosshairProps(visual: ChartVisualConfig, light: boolean) {
  const c = visual.crosshair;
  return {
    showCrosshair: c.show !== false,
    crosshairStroke: nonBlank(c.color),
    crosshairScaleMarkerColor: nonBlank(c.markerColor),
    crosshairScaleMarkerTextColor: nonBlank(c.markerTextColor),
    crosshairStrokeThickness: typeof c.thickness === "number" ? c.thickness : 1,
    crosshairLineType: nonBlank(c.lineType) ?? (light ? "dot" : "solid"),
  };
}

export interface PresetProps {
  presetId: string;
  mode: DisplayMode;
  clusterEnabled: boolean;
  clusterMode: string;
  heatmapMode: boolean;
}

export function presetProps(stored: unknown): PresetProps {
  const presetId = resolvePresetId(stored, "candles");
  const mode = displayModeOf(presetId);
  return { presetId, mode, clusterEnabled: mode === "clusters", clusterMode: clusterModeForPreset(presetId), heatmapMode: mode === "heatmap" };
}

export { normalizeChartVisualConfig };

export function newAlert(
  symbol: string,
  price: number,
  condition: string,
  options: { message?: unknown; sound?: unknown; mode?: unknown } | undefined,
  now = Date.now(),
  random = Math.random(),
): PriceAlert {
  const text = (v: unknown) => (typeof v === "string" && v !== "" ? v : undefined);
  const message = typeof options?.message === "string" ? options.message.trim() : "";
  const alert: PriceAlert = {
    id: `a-${now}-${random.toString(16).split(".")[1] ?? "0"}`,
    symbol,
    condition,
    price,
    enabled: true,
    sound: text(options?.sound) ?? "default",
    mode: text(options?.mode) ?? "once",
  };
  if (message) alert.message = message;
  return alert;
}

export const withAlertPrice = (alerts: PriceAlert[], id: string, price: number) => alerts.map((a) => (a.id === id ? { ...a, price } : a));
export const withoutAlert = (alerts: PriceAlert[], id: string) => alerts.filter((a) => a.id !== id);

/** Remembers the interval and drops the first range report after it changes. */
export class IntervalSwitchGate {
  private interval: string | undefined;
  private raised = false;
  /** Called on every render with the tab's interval. */
  see(interval: string): void {
    if (this.interval !== undefined && interval !== this.interval) this.raised = true;
    this.interval = interval;
  }
  /** True when a report is to be stored; a report right after a switch is dropped. */
  accept(_r: VisibleRange): boolean {
    if (this.raised) {
      this.raised = false;
      return false;
    }
    return true;
  }
}
