// The two chart panels' pure part: how a typed entry becomes a stored value (every
// clamp in one place), the colour text reader, the value-filter list edits, which
// colour rows a preset shows, and the template and apply-to-all rewrites of the
// configuration.

import type { AppConfig, TabConfig, TabTemplate, VisualTemplate } from "../../config/schema";
import { getConnectorDescriptor } from "../../connectors/descriptors";
import { recolorVolumeProfile } from "../../drawing/profiles";
import { getChartTheme, getChartThemeVisualDefaults } from "../../platform/themes/chartThemes";
import { isObject, randomBase36, type Json } from "../../platform/values";
import {
  CHART_PRESETS,
  DEFAULT_CANDLE_STYLE,
  DEFAULT_DOM_VISUAL,
  getChartPreset,
  normalizeChartVisualConfig,
  TRADE_COUNT_PRESETS,
  type ChartVisualConfig,
  type ClusterValueSettings,
  type CrosshairSettings,
  type ValueFilter,
} from "../presets/chartPresets";

// ---------------------------------------------------------------------------
// Typed entries

const num = (text: string): number => (text.trim() === "" ? NaN : Number(text));
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** "Value or D": an empty, zero or non-numeric entry gives D; clamping follows. */
export function valueOr(text: string, d: number, lo = -Infinity, hi = Infinity): number {
  const n = num(text);
  return clamp(Number.isFinite(n) && n !== 0 ? n : d, lo, hi);
}

/** A stored number when the entry holds one (clamped), else the fallback ("else N"). */
export function numberElse(text: string, d: number, lo = -Infinity, hi = Infinity): number {
  const n = num(text);
  return Number.isFinite(n) ? clamp(n, lo, hi) : d;
}

/** Every clamp of the settings panel, by control. */
export const settingsEntry = {
  tickSize: (t: string) => valueOr(t, 0.1, 0.1),
  /** undefined removes the tab's days (days chosen by interval) */
  historyDays: (t: string, limit: number): number | undefined => (t.trim() === "" ? undefined : Math.round(clamp(valueOr(t, 1), 1, limit))),
  cornerRadius: (t: string) => valueOr(t, 0, 0, 12),
  pocFrameWidth: (t: string) => valueOr(t, 2, 1, 6),
  dirMarkerWidth: (t: string) => valueOr(t, 2, 1, 8),
  imbalanceRatio: (t: string) => valueOr(t, 1.5, 1.1, 5),
  ownValue: (t: string) => valueOr(t, 1000, 1),
  minValue: (t: string) => valueOr(t, 0, 0),
  borderWidth: (t: string) => {
    const n = num(t);
    return Number.isFinite(n) ? clamp(n, 0, 6) : 1;
  },
  fontWeight: (v: string) => {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  },
  filterBound: (t: string, unbounded: number) => {
    const n = num(t);
    return Number.isFinite(n) ? n : unbounded;
  },
};

/** Every clamp of the appearance panel, by control. */
export const appearanceEntry = {
  shadowBlur: (t: string) => numberElse(t, 0, 0, 8),
  strokeWidth: (t: string) => numberElse(t, 1, 0.5, 3),
  thickness: (t: string) => numberElse(t, 1, 1, 4),
  bodyOpacity: (t: string) => numberElse(t, 0, 0, 1),
  candleCornerRadius: (t: string) => numberElse(t, 1, 1, 10),
  candleBorderWidth: (t: string) => numberElse(t, 0, 0, 4),
  glow: (t: string) => numberElse(t, 0, 0, 1),
  clusterCornerRadius: (t: string) => numberElse(t, 1, 1, 10),
  /** per cent to a fraction; a non-number is ignored (undefined) */
  heatmapOpacity: (t: string): number | undefined => {
    const n = num(t);
    return Number.isFinite(n) ? clamp(n, 0, 100) / 100 : undefined;
  },
};

/** A typed colour: six, three (doubled) or eight hex digits, "#" added; upper case; anything else none. */
export function parseHexColorInput(text: string): string | null {
  let s = (text ?? "").trim();
  if (s === "") return null;
  if (!s.startsWith("#")) s = `#${s}`;
  if (/^#[0-9a-fA-F]{6}$/.test(s) || /^#[0-9a-fA-F]{8}$/.test(s)) return s.toUpperCase();
  if (/^#[0-9a-fA-F]{3}$/.test(s)) return `#${s.slice(1).split("").map((c) => c + c).join("")}`.toUpperCase();
  return null;
}

// ---------------------------------------------------------------------------
// The settings panel's derived facts

export const FILTER_DATA_TYPES = [
  { value: "volume", label: "Volume" },
  { value: "trades", label: "Trades" },
  { value: "bid", label: "Bid" },
  { value: "ask", label: "Ask" },
  { value: "delta+", label: "Delta+" },
  { value: "delta-", label: "Delta-" },
] as const;

export const FILTER_AREAS = [
  { value: "everywhere", key: "chartSettings.everywhere" },
  { value: "body", key: "chartSettings.body" },
  { value: "shadow", key: "chartSettings.shadows" },
] as const;

/** The presets the cluster-type choice offers: all but candles and heatmap, in catalogue order. */
export const CLUSTER_TYPE_PRESETS = CHART_PRESETS.filter((p) => p.id !== "candles" && p.id !== "heatmap");

export function historyLimit(connectorId: unknown): number {
  return getConnectorDescriptor(typeof connectorId === "string" && connectorId ? connectorId : "streaming")?.maxHistoryDays ?? 89;
}

export function presetFacts(presetId: string, cv: Partial<ClusterValueSettings>) {
  const p = getChartPreset(presetId);
  const tradeCount = TRADE_COUNT_PRESETS.includes(presetId);
  const twoColumn = p?.cellStyle === "profile" && p.displayMode === "both";
  const main = cv.proportionType ?? "candle";
  const left = cv.proportionTypeLeft ?? main;
  const right = cv.proportionTypeRight ?? main;
  return {
    candles: presetId === "candles",
    tradeCount,
    hasDelta: p?.displayMode === "delta" || p?.combinedWith === "delta" || p?.colorByDelta === true,
    twoColumn,
    left,
    right,
    leftOwn: twoColumn && left === "own",
    rightOwn: twoColumn && right === "own",
    offersTrades: p?.combinedWith === "trades" || tradeCount,
  };
}

// ---------------------------------------------------------------------------
// Value filters

export function addFilter(list: readonly ValueFilter[], now = Date.now()): ValueFilter[] {
  return [...list, { id: `f-${now}`, dataType: "delta+", filterMode: "everywhere", minValue: 0, maxValue: Infinity, backgroundColor: "#1e90ff", textColor: "#ffffff" }];
}

export function changeFilter(list: readonly ValueFilter[], index: number, patch: Partial<ValueFilter>): ValueFilter[] {
  return list.map((f, i) => (i === index ? { ...f, ...patch } : f));
}

export const deleteFilter = (list: readonly ValueFilter[], index: number): ValueFilter[] => list.filter((_, i) => i !== index);

// ---------------------------------------------------------------------------
// Appearance: colour rows

export const COLOR_ROW_LABELS: Record<string, string> = {
  volume: "appearance.volume",
  borderNeutral: "appearance.boxBorder",
  neutral: "appearance.neutral",
  deltaPos: "appearance.deltaPlus",
  deltaNeg: "appearance.deltaMinus",
  trades: "appearance.trades",
  bid: "appearance.bid",
  ask: "appearance.ask",
  strongBid: "appearance.strongBid",
  strongAsk: "appearance.strongAsk",
  profile: "appearance.profile",
  volumeArea: "appearance.valueArea",
  imbalance: "appearance.imbalance",
};

/** The colour keys of the chart-type section for a preset. */
export function presetColorRows(presetId: string): string[] {
  if (presetId === "candles") return ["volume"];
  const rows = ["borderNeutral", "neutral"];
  const p = getChartPreset(presetId);
  if (!p) return rows;
  if (p.displayMode === "delta" || p.combinedWith === "delta" || p.colorByDelta) rows.push("deltaPos", "deltaNeg");
  if ((p.displayMode === "volume" || p.displayMode === "both") && !p.colorByDelta) rows.push("volume");
  if ((TRADE_COUNT_PRESETS.includes(p.id) || p.combinedWith === "trades") && !p.colorByDelta) rows.push("trades");
  if (p.displayMode === "bid-ask") rows.push("bid", "ask", "strongBid", "strongAsk", "profile", "volumeArea");
  if (p.imbalance) rows.push("imbalance");
  return rows;
}

/** A colour key as shown: the override, else the theme's colour, else white. */
export function shownColor(key: string, overrides: Record<string, string> | undefined, theme: Record<string, string> | undefined): string {
  const o = overrides?.[key];
  if (o) return o;
  return theme?.[key] || "#ffffff";
}

// ---------------------------------------------------------------------------
// Tab and configuration rewrites

const stored = (tab: TabConfig): Json => (isObject(tab.presetConfig) ? (tab.presetConfig as Json) : {});
const copy = <T>(v: T): T => structuredClone(v);

/** The tab's `presetConfig` after a visual patch laid over its stored record. */
export function withPresetConfig(tab: TabConfig, patch: Partial<ChartVisualConfig> | Json): TabConfig["presetConfig"] {
  return { ...stored(tab), ...patch } as TabConfig["presetConfig"];
}

/** A new chart template of the tab. */
export function newTabTemplate(tab: TabConfig, name: string, now = Date.now()): TabTemplate {
  return {
    id: `tt-${now}-${randomBase36(6)}`,
    name,
    type: "chart",
    presetId: typeof tab.presetId === "string" ? tab.presetId : "candles",
    presetConfig: copy(normalizeChartVisualConfig(tab.presetConfig)) as unknown as TabTemplate["presetConfig"],
    indicatorSettings: copy(tab.indicatorSettings ?? {}) as TabTemplate["indicatorSettings"],
    drawingSettings: tab.drawingSettings ? (copy(tab.drawingSettings) as TabTemplate["drawingSettings"]) : undefined,
  };
}

/** The tab fields a chart template gives, or null for an id that is gone or not a chart template. */
export function tabTemplatePatch(templates: readonly TabTemplate[] | undefined, id: string, tab: TabConfig): Partial<TabConfig> | null {
  const t = (templates ?? []).find((x) => x.id === id);
  if (!t || t.type !== "chart") return null;
  return {
    presetId: t.presetId,
    presetConfig: copy(t.presetConfig) as TabConfig["presetConfig"],
    indicatorSettings: copy(t.indicatorSettings) as TabConfig["indicatorSettings"],
    drawingSettings: (t.drawingSettings ? copy(t.drawingSettings) : tab.drawingSettings) as TabConfig["drawingSettings"],
  };
}

/** The five visual records of a tab, normalised. */
export interface VisualParts {
  themeId: string;
  colorOverrides: Record<string, string>;
  clusterValues: ClusterValueSettings;
  crosshair: CrosshairSettings;
  candleStyle: ChartVisualConfig["candleStyle"];
  domVisual: ChartVisualConfig["domVisual"];
}

export function visualParts(v: ChartVisualConfig, themeId: string): VisualParts {
  return {
    themeId,
    colorOverrides: copy(v.colorOverrides),
    clusterValues: copy(v.clusterValues),
    crosshair: copy(v.crosshair),
    candleStyle: copy(v.candleStyle),
    domVisual: copy(v.domVisual),
  };
}

/** Every tab of the configuration (all kinds) with the parts in its `presetConfig`; its other fields stay. */
export function applyVisualToTabs(cfg: AppConfig, parts: VisualParts, only?: string): AppConfig {
  return {
    ...cfg,
    tabs: cfg.tabs.map((t) => (only !== undefined && t.id !== only ? t : { ...t, presetConfig: withPresetConfig(t, copy(parts) as unknown as Json) })),
  };
}

export function newVisualTemplate(name: string, parts: VisualParts, now = Date.now()): VisualTemplate {
  return { id: `vt-${now}-${randomBase36(6)}`, name, ...(copy(parts) as unknown as Omit<VisualTemplate, "id" | "name">) };
}

/** A template's parts; older templates without candle style or DOM colours give the defaults. */
export function templateParts(t: VisualTemplate): VisualParts {
  const r = t;
  return {
    themeId: t.themeId,
    colorOverrides: copy((t.colorOverrides ?? {}) as Record<string, string>),
    clusterValues: copy(t.clusterValues) as unknown as ClusterValueSettings,
    crosshair: copy(t.crosshair) as unknown as CrosshairSettings,
    candleStyle: (isObject(t.candleStyle) ? copy(t.candleStyle) : { ...DEFAULT_CANDLE_STYLE }) as unknown as ChartVisualConfig["candleStyle"],
    domVisual: (isObject(r.domVisual) ? copy(r.domVisual) : { ...DEFAULT_DOM_VISUAL }) as unknown as ChartVisualConfig["domVisual"],
  };
}

/** The visual change of a theme choice: the overrides emptied, text effects and crosshair from the theme's defaults. */
export function themeChangePatch(v: ChartVisualConfig, themeId: string): Partial<ChartVisualConfig> {
  const out: Partial<ChartVisualConfig> = { themeId, colorOverrides: {} };
  const d = getChartThemeVisualDefaults(themeId);
  if (d) {
    out.clusterValues = {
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
    };
    out.crosshair = { ...v.crosshair, color: d.crosshairColor, markerColor: d.crosshairMarkerColor, markerTextColor: d.crosshairMarkerTextColor };
  }
  return out;
}

/** The tab's indicator settings with the volume profile rewritten from a newly picked theme (nothing when unchanged). */
export function themeIndicatorPatch(tab: TabConfig, themeId: string): Partial<TabConfig> {
  const vp = tab.indicatorSettings?.volumeProfile;
  if (!vp || typeof vp !== "object") return {};
  const next = recolorVolumeProfile(vp, getChartTheme(themeId)?.colors as unknown as Record<string, unknown> | undefined);
  return next === vp ? {} : { indicatorSettings: { ...tab.indicatorSettings, volumeProfile: next } };
}
