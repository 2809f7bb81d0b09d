// The chart display presets and a tab's visual configuration: the catalogue of
// twenty presets with the operations that interpret a preset id, the
// ChartVisualConfig record with its defaults, the merge of a stored (possibly
// partial) record over them, the application of a settings patch, and the older
// preset store under local-storage "chartConfig" with its once-only migration
// from six still older keys.

import { readKey, removeKey, writeKey } from "../../platform/storage";
import { isObject, type Json } from "../../platform/values";

export type DisplayMode = "volume" | "both" | "bid-ask" | "delta";
export type CellStyle = "plain" | "profile";

export interface ChartPreset {
  id: string;
  label: string;
  labelKey: string;
  displayMode: DisplayMode;
  cellStyle: CellStyle;
  colorByDelta: boolean;
  combinedWith?: "trades" | "delta";
  imbalance?: true;
  descKey: string;
}

const preset = (
  id: string,
  label: string,
  key: string,
  displayMode: DisplayMode,
  cellStyle: CellStyle,
  colorByDelta: boolean,
  extra: Partial<ChartPreset> = {},
): ChartPreset => ({
  id,
  label,
  labelKey: `preset.${key}`,
  displayMode,
  cellStyle,
  colorByDelta,
  ...extra,
  descKey: `preset.${key}.desc`,
});

export const CHART_PRESETS: readonly ChartPreset[] = [
  preset("candles", "Свечи", "candles", "volume", "plain", false),
  preset("heatmap", "Heatmap", "heatmap", "volume", "plain", false),
  preset("volume", "Volume", "volume", "volume", "plain", false),
  preset("volume-profile", "Volume Profile", "volumeProfile", "volume", "profile", false),
  preset("delta-colored-volume", "Delta Colored Volume", "deltaColoredVolume", "volume", "plain", true),
  preset("delta-colored-volume-profile", "Delta Colored Volume Profile", "deltaColoredVolumeProfile", "volume", "profile", true),
  preset("volume-trade", "Volume Trades", "volumeTrades", "both", "plain", false, { combinedWith: "trades" }),
  preset("volume-trade-profile", "Volume Trades Profile", "volumeTradesProfile", "both", "profile", false, { combinedWith: "trades" }),
  preset("volume-delta", "Volume Delta", "volumeDelta", "both", "plain", false, { combinedWith: "delta" }),
  preset("volume-delta-profile", "Volume Delta Profile", "volumeDeltaProfile", "both", "profile", false, { combinedWith: "delta" }),
  preset("trades", "Trades", "trades", "volume", "plain", false),
  preset("trades-profile", "Trades Profile", "tradesProfile", "volume", "profile", false),
  preset("delta-colored-trades", "Delta Colored Trades", "deltaColoredTrades", "volume", "plain", true),
  preset("delta-colored-trades-profile", "Delta Colored Trades Profile", "deltaColoredTradesProfile", "volume", "profile", true),
  preset("bid-ask", "Bid × Ask", "bidAsk", "bid-ask", "plain", false),
  preset("bid-ask-profile", "Bid × Ask Profile", "bidAskProfile", "bid-ask", "profile", false),
  preset("bid-ask-delta-profile", "Bid × Ask Delta Profile", "bidAskDeltaProfile", "bid-ask", "profile", true),
  preset("bid-ask-imbalance", "Bid × Ask Imbalance", "bidAskImbalance", "bid-ask", "plain", false, { imbalance: true }),
  preset("delta", "Delta", "delta", "delta", "plain", true),
  preset("delta-profile", "Delta Profile", "deltaProfile", "delta", "profile", true),
];

/** The presets whose cells count trades where the other "volume" presets show volume. */
export const TRADE_COUNT_PRESETS: readonly string[] = ["trades", "trades-profile", "delta-colored-trades", "delta-colored-trades-profile"];

const BY_ID = new Map(CHART_PRESETS.map((p) => [p.id, p]));

// Older ids that stored tabs may carry; "volume-trades" and "volume-trades-profile"
// were written by builds that misspelt the two ids.
const PRESET_ALIASES: Record<string, string> = {
  "bid-ask-ladder": "bid-ask",
  "bid-ask-volume-profile": "bid-ask-profile",
  "liquidation-heatmap": "heatmap",
  "volume-trades": "volume-trade",
  "volume-trades-profile": "volume-trade-profile",
};

export function getChartPreset(id: unknown): ChartPreset | undefined {
  return typeof id === "string" ? BY_ID.get(id) : undefined;
}

export const isCandlesPreset = (id: unknown): boolean => id === "candles";
export const isHeatmapPreset = (id: unknown): boolean => id === "heatmap";

/** A catalogue id: the id itself, its alias's target, or the fallback. */
export function resolvePresetId(id: unknown, fallback = "candles"): string {
  if (typeof id !== "string" || id === "") return fallback;
  if (BY_ID.has(id)) return id;
  return Object.prototype.hasOwnProperty.call(PRESET_ALIASES, id) ? PRESET_ALIASES[id] : fallback;
}

export interface PresetCellFeatures {
  proportion: boolean;
  imbalance: boolean;
  border: boolean;
  background: boolean;
}

/** Which groups of cell settings a preset offers. */
export function getPresetCellFeatures(id: unknown): PresetCellFeatures {
  if (isCandlesPreset(id) || isHeatmapPreset(id)) return { proportion: false, imbalance: false, border: false, background: false };
  const imbalance = getChartPreset(id)?.imbalance === true;
  return { proportion: !imbalance, imbalance, border: true, background: true };
}

export type ClusterMode = "volume" | "both" | "delta";

/** The cluster mode the chart component is given for a preset. */
export function clusterModeForPreset(id: unknown): ClusterMode {
  const p = getChartPreset(id);
  if (!p || p.displayMode === "bid-ask" || p.displayMode === "delta") return "delta";
  return p.displayMode === "both" ? "both" : "volume";
}

// ---------------------------------------------------------------------------
// The visual configuration record

export interface CrosshairSettings {
  show: boolean;
  color: string;
  markerColor: string;
  markerTextColor: string;
  thickness: number;
  lineType: "solid" | "dash" | "dot";
}

export interface CandleStyle {
  cornerRadius: number;
  bodyOpacity: number;
  borderWidth: number;
  glowIntensity: number;
}

export interface DomVisual {
  gradientEnabled: boolean;
  gradientColor2: string;
  disableOpacityInGradient: boolean;
  bidColor: string;
  askColor: string;
  backgroundColor: string;
  textColor: string;
  textDimColor: string;
  borderColor: string;
  accentColor: string;
}

export type ProportionType = "candle" | "visible" | "all" | "day" | "own";

export interface ClusterValueSettings {
  showValues: boolean;
  minimizeValues: boolean;
  roundValues: number;
  fontSize: number;
  fontWeight: number;
  textAlign: "left" | "center" | "right";
  textShadowEnabled: boolean;
  textShadowColor: string;
  textShadowBlur: number;
  textStrokeEnabled: boolean;
  textStrokeColor: string;
  textStrokeWidth: number;
  showMaximum: boolean;
  showPoc: boolean;
  pocBasis: "volume" | "delta" | "trades";
  pocFrameColor: string;
  pocFrameWidth: number;
  minValue: number;
  minColorValue: number;
  volumeUnit: "base";
  minBarWidth: number;
  proportionType: ProportionType;
  proportionOwnValue: number;
  deltaOwnValue: number;
  imbalanceRatio: number;
  useTradeImbalance: boolean;
  borderType: "none" | "box" | "colored-box" | "candle" | "colored-candle";
  borderWidth: number;
  showDirMarker: boolean;
  dirMarkerWidth: number;
  dirMarkerColor: string;
  cellType: "no-offset" | "offset" | "border";
  showValueArea: boolean;
  valueAreaPercent: number;
  disableOpacityInGradient: boolean;
  clusterGradientEnabled: boolean;
  clusterGradientColor2: string;
  cornerRadius: number;
  proportionTypeLeft?: ProportionType;
  proportionTypeRight?: ProportionType;
  proportionOwnValueLeft?: number;
  proportionOwnValueRight?: number;
  colorOwnValueLeft?: number;
  colorOwnValueRight?: number;
  filterGradientEnabled?: boolean;
}

export type ValueFilterData = "volume" | "trades" | "bid" | "ask" | "delta+" | "delta-";

export interface ValueFilter {
  id: string;
  dataType: ValueFilterData;
  filterMode: "everywhere" | "body" | "shadow";
  minValue: number;
  maxValue: number;
  backgroundColor: string;
  textColor: string;
}

export interface ChartVisualConfig {
  themeId: string;
  tickSize: number;
  crosshair: CrosshairSettings;
  clusterValues: ClusterValueSettings;
  valueFilters: ValueFilter[];
  candleStyle: CandleStyle;
  colorOverrides: Record<string, string>;
  domVisual: DomVisual;
}

export const DEFAULT_CROSSHAIR: Readonly<CrosshairSettings> = Object.freeze({
  show: true,
  color: "",
  markerColor: "",
  markerTextColor: "",
  thickness: 1,
  lineType: "solid",
});

export const DEFAULT_CANDLE_STYLE: Readonly<CandleStyle> = Object.freeze({ cornerRadius: 1, bodyOpacity: 0.88, borderWidth: 1, glowIntensity: 0.28 });

export const DEFAULT_DOM_VISUAL: Readonly<DomVisual> = Object.freeze({
  gradientEnabled: true,
  gradientColor2: "",
  disableOpacityInGradient: false,
  bidColor: "",
  askColor: "",
  backgroundColor: "",
  textColor: "",
  textDimColor: "",
  borderColor: "",
  accentColor: "",
});

export const DEFAULT_CLUSTER_VALUES: Readonly<ClusterValueSettings> = Object.freeze({
  showValues: true,
  minimizeValues: false,
  roundValues: 0,
  fontSize: 0,
  fontWeight: 0,
  textAlign: "center",
  textShadowEnabled: false,
  textShadowColor: "",
  textShadowBlur: 1,
  textStrokeEnabled: false,
  textStrokeColor: "",
  textStrokeWidth: 1,
  showMaximum: true,
  showPoc: true,
  pocBasis: "volume",
  pocFrameColor: "#f59e0b",
  pocFrameWidth: 2,
  minValue: 0,
  minColorValue: 0,
  volumeUnit: "base",
  minBarWidth: 22,
  proportionType: "candle",
  proportionOwnValue: 1000,
  deltaOwnValue: 1000,
  imbalanceRatio: 1.5,
  useTradeImbalance: false,
  borderType: "box",
  borderWidth: 1,
  showDirMarker: false,
  dirMarkerWidth: 2,
  dirMarkerColor: "",
  cellType: "no-offset",
  showValueArea: false,
  valueAreaPercent: 70,
  disableOpacityInGradient: false,
  clusterGradientEnabled: true,
  clusterGradientColor2: "",
  cornerRadius: 1,
});

/** A new record of defaults; every call makes new sub-records. */
export function defaultChartVisualConfig(): ChartVisualConfig {
  return {
    themeId: "",
    tickSize: 150,
    crosshair: { ...DEFAULT_CROSSHAIR },
    clusterValues: { ...DEFAULT_CLUSTER_VALUES },
    valueFilters: [],
    candleStyle: { ...DEFAULT_CANDLE_STYLE },
    colorOverrides: {},
    domVisual: { ...DEFAULT_DOM_VISUAL },
  };
}

const present = (v: unknown) => v !== undefined && v !== null;
const overlay = <T extends object>(base: T, stored: unknown): T => (isObject(stored) ? ({ ...base, ...stored } as T) : base);

/** A complete record: the stored one laid over the defaults, one level deep. */
export function normalizeChartVisualConfig(stored?: unknown): ChartVisualConfig {
  const d = defaultChartVisualConfig();
  if (!isObject(stored)) return d;
  const cv = overlay(d.clusterValues, stored.clusterValues) as ClusterValueSettings & Json;
  const main = cv.proportionType ?? "candle";
  if (cv.proportionTypeLeft === main) delete cv.proportionTypeLeft;
  if (cv.proportionTypeRight === main) delete cv.proportionTypeRight;
  cv.volumeUnit = "base";
  return {
    themeId: present(stored.themeId) ? (stored.themeId as string) : d.themeId,
    tickSize: present(stored.tickSize) ? (stored.tickSize as number) : d.tickSize,
    crosshair: overlay(d.crosshair, stored.crosshair),
    clusterValues: cv,
    valueFilters: Array.isArray(stored.valueFilters) ? (stored.valueFilters as ValueFilter[]) : [],
    candleStyle: overlay(d.candleStyle, stored.candleStyle),
    colorOverrides: overlay(d.colorOverrides, stored.colorOverrides),
    domVisual: overlay(d.domVisual, stored.domVisual),
  };
}

/** A settings change: only the changed keys, sub-records holding only their changed keys. */
export interface ChartVisualPatch {
  themeId?: string | null;
  tickSize?: number | null;
  crosshair?: Partial<CrosshairSettings> | null;
  clusterValues?: Partial<ClusterValueSettings> | null;
  candleStyle?: Partial<CandleStyle> | null;
  valueFilters?: ValueFilter[] | null;
  colorOverrides?: Record<string, string> | "reset" | null;
  domVisual?: unknown;
}

/**
 * The keys to store after a settings change: only those the patch gives; whole
 * sub-records for crosshair, cluster values and candle style; the filter list
 * replaced; colour overrides overlaid or, for "reset", emptied. `domVisual` is
 * never taken from a patch.
 */
export function applyChartVisualPatch(current: ChartVisualConfig, patch: ChartVisualPatch): Partial<ChartVisualConfig> {
  const out: Partial<ChartVisualConfig> = {};
  if (present(patch.themeId)) out.themeId = patch.themeId as string;
  if (present(patch.tickSize)) out.tickSize = patch.tickSize as number;
  if (present(patch.crosshair)) out.crosshair = { ...current.crosshair, ...patch.crosshair };
  if (present(patch.clusterValues)) out.clusterValues = { ...current.clusterValues, ...patch.clusterValues };
  if (present(patch.candleStyle)) out.candleStyle = { ...current.candleStyle, ...patch.candleStyle };
  if (present(patch.valueFilters)) out.valueFilters = patch.valueFilters as ValueFilter[];
  if (patch.colorOverrides === "reset") out.colorOverrides = {};
  else if (isObject(patch.colorOverrides)) out.colorOverrides = { ...current.colorOverrides, ...patch.colorOverrides };
  return out;
}

// ---------------------------------------------------------------------------
// Filter bounds in stored JSON: infinities travel as texts

const NEG_INF_TEXT = "__neg_inf";
const INF_TEXT = "__inf";

/** A stored bound read back: the two texts as ±∞, missing or null as unbounded on its side, anything else kept. */
function readBound(v: unknown, unbounded: number): unknown {
  if (v === NEG_INF_TEXT) return -Infinity;
  if (v === INF_TEXT) return Infinity;
  return v === undefined || v === null ? unbounded : v;
}

const writeBound = (v: unknown) => (v === -Infinity ? NEG_INF_TEXT : v === Infinity ? INF_TEXT : v);

function mapFilters(entry: unknown, fn: (f: Json) => Json): unknown {
  if (!isObject(entry) || !Array.isArray(entry.valueFilters)) return entry;
  return { ...entry, valueFilters: entry.valueFilters.map((f) => (isObject(f) ? fn(f) : f)) };
}

function decodeFilterBounds<T>(entry: T): T {
  return mapFilters(entry, (f) => ({ ...f, minValue: readBound(f.minValue, -Infinity), maxValue: readBound(f.maxValue, Infinity) })) as T;
}

function encodeFilterBounds<T>(entry: T): T {
  return mapFilters(entry, (f) => ({ ...f, minValue: writeBound(f.minValue), maxValue: writeBound(f.maxValue) })) as T;
}

// ---------------------------------------------------------------------------
// The older preset store under "chartConfig"

export const CHART_CONFIG_KEY = "chartConfig";
export const LEGACY_CHART_KEYS = [
  "chartPreset",
  "chartTheme",
  "chartClusterValues",
  "chartValueFilters",
  "chartCandleStyle",
  "chartColorOverrides",
] as const;

export interface ChartPresetStore {
  presetId: string;
  themeId: string;
  /** preset id → stored, possibly partial, ChartVisualConfig */
  presets: Record<string, Json>;
}

export function emptyChartPresetStore(): ChartPresetStore {
  return { presetId: "candles", themeId: "dark", presets: {} };
}

const nonEmpty = (v: unknown): v is string => typeof v === "string" && v !== "";

/** The store under "chartConfig", migrated once from the legacy keys when it is missing; never fails. */
export function loadChartPresetStore(): ChartPresetStore {
  try {
    const text = readKey(CHART_CONFIG_KEY);
    if (!text) {
      const migrated = migrateLegacyChartKeys();
      if (!migrated) return emptyChartPresetStore();
      saveChartPresetStore(migrated);
      return migrated;
    }
    const v: unknown = JSON.parse(text);
    if (!isObject(v) || v.v !== 1) return emptyChartPresetStore();
    const presets: Record<string, Json> = {};
    if (isObject(v.presets)) {
      for (const [id, entry] of Object.entries(v.presets)) if (isObject(entry)) presets[id] = decodeFilterBounds(entry);
    }
    return {
      presetId: nonEmpty(v.presetId) ? v.presetId : "candles",
      themeId: nonEmpty(v.themeId) ? v.themeId : "dark",
      presets,
    };
  } catch {
    return emptyChartPresetStore();
  }
}

/** The stored text: `v` 1, `presetId`, `themeId`, `presets`, with infinite bounds written as texts. */
export function serializeChartPresetStore(store: ChartPresetStore): string {
  const presets: Record<string, unknown> = {};
  for (const [id, entry] of Object.entries(store.presets)) presets[id] = encodeFilterBounds(entry);
  return JSON.stringify({ v: 1, presetId: store.presetId, themeId: store.themeId, presets });
}

export function saveChartPresetStore(store: ChartPresetStore): void {
  writeKey(CHART_CONFIG_KEY, serializeChartPresetStore(store));
}

/** The legacy filter list as ValueFilters; anything but a JSON list gives none. */
export function parseLegacyValueFilters(text: unknown): ValueFilter[] {
  let list: unknown;
  try {
    list = typeof text === "string" ? JSON.parse(text) : text;
  } catch {
    return [];
  }
  if (!Array.isArray(list)) return [];
  return list.map((raw) => {
    const e = isObject(raw) ? raw : {};
    return {
      id: present(e.id) ? String(e.id) : `f-${Date.now()}`,
      dataType: (present(e.dataType) ? e.dataType : "delta+") as ValueFilterData,
      filterMode: (present(e.filterMode) ? e.filterMode : "everywhere") as ValueFilter["filterMode"],
      minValue: e.minValue === NEG_INF_TEXT || !present(e.minValue) ? -Infinity : Number(e.minValue),
      maxValue: e.maxValue === INF_TEXT || !present(e.maxValue) ? Infinity : Number(e.maxValue),
      backgroundColor: typeof e.backgroundColor === "string" ? e.backgroundColor : "#1e90ff",
      textColor: typeof e.textColor === "string" ? e.textColor : "#ffffff",
    };
  });
}

/**
 * Builds the store from the six legacy keys and removes them; none when no
 * settings key is stored (a preset or theme alone starts nothing) or when any
 * stored value cannot be parsed (then nothing is removed).
 */
export function migrateLegacyChartKeys(): ChartPresetStore | null {
  const [preset, theme, cluster, filters, candle, overrides] = LEGACY_CHART_KEYS.map((k) => readKey(k));
  if (cluster === null && filters === null && candle === null && overrides === null) return null;
  let entry: Json;
  try {
    const parsedCluster: unknown = cluster === null ? null : JSON.parse(cluster);
    const parsedFilters: unknown = filters === null ? null : JSON.parse(filters);
    const parsedCandle: unknown = candle === null ? null : JSON.parse(candle);
    const parsedOverrides: unknown = overrides === null ? null : JSON.parse(overrides);
    entry = {
      tickSize: 150,
      clusterValues: overlay({ ...DEFAULT_CLUSTER_VALUES }, parsedCluster),
      valueFilters: parsedFilters === null ? [] : parseLegacyValueFilters(parsedFilters),
      candleStyle: overlay({ ...DEFAULT_CANDLE_STYLE }, parsedCandle),
      colorOverrides: isObject(parsedOverrides) ? parsedOverrides : {},
    };
  } catch {
    return null;
  }
  const presetId = preset || "candles";
  for (const k of LEGACY_CHART_KEYS) removeKey(k);
  return { presetId, themeId: theme || "dark", presets: { [presetId]: entry } };
}
