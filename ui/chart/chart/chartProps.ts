// The chart component's properties, and the behaviours that belong to single
// properties: the resolved theme colours and font, the drawing-tool keys and the
// condition of an alert made at the crosshair price.

import type { MutableRefObject } from "react";
import type { CandleStyle } from "../presets/chartPresets";
import type { ChartColors, Json, PriceAlert } from "./services";
import { isTypingTarget, type ThemeColors } from "./priceLines";
import type { VisibleRange } from "./types";

export type Callback<A extends unknown[] = []> = ((...args: A) => void) | undefined;

export interface IcebergMark {
  side: "bid" | "ask" | string;
  price: number;
  [k: string]: unknown;
}

export interface WatermarkSettings {
  enabled?: boolean;
  showSymbol?: boolean;
  showInterval?: boolean;
  showExchange?: boolean;
  showDate?: boolean;
  position?: string;
  opacity?: number;
  color?: string;
  fontSize?: number;
  customText?: string;
}

export interface ChartProps {
  appTheme?: "light" | "dark" | string;
  connectorId?: string;
  exchange?: string;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  theme?: "light" | "dark" | string;
  themeId?: string;
  clusterMode?: "delta" | "both" | "volume" | string;
  presetId?: string;
  tickSize?: number;
  minClusterValue?: number;
  clusterValues?: object;
  valueFilters?: readonly unknown[];
  candleStyle?: Partial<CandleStyle>;
  clusterEnabled?: boolean;
  heatmapMode?: boolean;
  colorOverrides?: Record<string, string | null | undefined>;
  indicatorSettings?: Record<string, Json | undefined>;
  onIndicatorSettingsChange?: (settings: Record<string, Json | undefined>) => void;
  onRefreshData?: () => void;
  refreshTrigger?: number;
  onIntegrityReport?: (report: unknown) => void;
  onPriceChange?: (price: number) => void;
  drawingSettings?: Json;
  drawingShapes?: unknown[];
  onDrawingShapesChange?: (shapes: unknown[]) => void;
  priceAlerts?: PriceAlert[];
  onAlertPriceChange?: (id: string, price: number) => void;
  onAlertRemove?: (id: string) => void;
  onDrawingSettingsChange?: (settings: Json) => void;
  onRequestCreateAlert?: (price: number, condition: string, options?: Json) => void;
  onIndicatorAlert?: (event: Json) => void;
  onOpenAlerts?: (price: number, condition: string) => void;
  useSingleWebGL?: boolean;
  chartId?: string;
  showCrosshair?: boolean;
  crosshairStroke?: string;
  crosshairScaleMarkerColor?: string;
  crosshairScaleMarkerTextColor?: string;
  crosshairStrokeThickness?: number;
  crosshairLineType?: "solid" | "dash" | "dot" | string;
  showGrid?: boolean;
  watermark?: WatermarkSettings;
  showFractionalData?: boolean;
  chartFontSize?: number;
  chartFontFamily?: string;
  zoomLock?: boolean;
  onMinTickFromApi?: (multiplier: number) => void;
  onDrawingAlert?: (shape: unknown) => void;
  drawingStyleTemplates?: unknown[];
  lastAppliedStylesByTool?: Json;
  onLastAppliedStylesChange?: (styles: Json) => void;
  favoriteDrawingTools?: unknown[];
  onFavoriteDrawingToolsChange?: (tools: unknown[]) => void;
  indicatorOnlyMode?: boolean;
  tpoOnly?: boolean;
  tpoMergeGroups?: unknown[];
  onTpoMergeChange?: (groups: unknown[]) => void;
  hidePriceLine?: boolean;
  initialChartVisibleRange?: VisibleRange;
  visibleRangeOverrideRef?: MutableRefObject<VisibleRange | null | undefined>;
  onVisibleRangeChange?: (range: VisibleRange) => void;
  visible?: boolean;
  icebergAnnotations?: IcebergMark[];
  clusterAlerts?: unknown[];
  economicEvents?: unknown[];
  calendarSettings?: Json;
  hideAllIndicators?: boolean;
}

export const THEME_COLOR_KEYS = [
  "background",
  "grid",
  "scale",
  "scaleText",
  "scaleDivider",
  "candleUpBg",
  "candleDownBg",
  "candleUpBorder",
  "candleDownBorder",
  "candleUpShadow",
  "candleDownShadow",
  "text",
  "borderNeutral",
  "profile",
  "volume",
  "trades",
  "deltaPos",
  "deltaNeg",
  "bid",
  "ask",
  "strongBid",
  "strongAsk",
  "neutral",
  "volumeArea",
  "imbalance",
] as const;

/** The theme's colours with every override that is set (not absent, not null) laid over them. */
export function resolveThemeColors(colors: Partial<ChartColors> | undefined, overrides: Record<string, string | null | undefined> | undefined): ThemeColors {
  const out: ThemeColors = { ...(colors as ThemeColors | undefined) };
  if (overrides) {
    for (const k of THEME_COLOR_KEYS) {
      const v = overrides[k];
      if (v !== undefined && v !== null) out[k] = v;
    }
  }
  return out;
}

export const DEFAULT_CHART_FONT = '"Exo 2", "Segoe UI", system-ui, -apple-system, sans-serif';

export function resolveChartFont(family: string | undefined): string {
  return typeof family === "string" && family.trim() !== "" ? family : DEFAULT_CHART_FONT;
}

const TOOL_KEYS: Record<string, string> = { l: "trendline", y: "ray", a: "arrow", h: "hline", r: "rectangle" };

/** The drawing settings after a tool key, or null when the key does nothing. */
export function drawingKeyPatch(
  e: { key: string; ctrlKey?: boolean; metaKey?: boolean; altKey?: boolean; target?: EventTarget | null },
  settings: Json,
): Json | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  if (isTypingTarget(e.target ?? null)) return null;
  const k = e.key.toLowerCase();
  if (k === "m") return { ...settings, magnet: !settings.magnet };
  if (k === "v") return { ...settings, enabled: true, hideObjects: false, tool: "cursor" };
  const tool = TOOL_KEYS[k];
  if (tool) return { ...settings, enabled: true, hideObjects: false, showFavoritesPanel: true, tool };
  return null;
}

/** "above" at or above the last close, else "below" (also without bars). */
export function crosshairAlertCondition(price: number, lastClose: number | null | undefined): "above" | "below" {
  return typeof lastClose === "number" && price >= lastClose ? "above" : "below";
}
