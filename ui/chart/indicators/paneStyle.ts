// How each indicator pane is drawn: its colours, widths, opacities and series layout,
// read from the pane's settings record with the fallbacks of each pane type.

import type { PaneMode } from "./paneCatalogue";

type Rec = Record<string, unknown> | undefined;

const text = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const GREEN = "#22c55e";
const RED = "#ef4444";

export interface PaneStyle {
  /** Up (positive) and down (negative) colours. */
  pos: string;
  neg: string;
  /** The stroke of a single line. */
  stroke: string;
  lineWidth: number;
  glowWidth: number;
  /** Glow colour alpha digits. */
  glowAlpha: string;
  glow: boolean;
  gradient: boolean;
  barWidth: number;
  minAlpha: number;
  /** Sign palette on the single line. */
  signLine: boolean;
  /** One series of all values (rather than an up and a down part) in columns and line mode. */
  single: boolean;
  anomalyPos?: string;
  anomalyNeg?: string;
  /** Candle down-body alpha digits. */
  candleDownAlpha: string;
}

const SINGLE = new Set(["rsi", "oi", "netlongs", "netshorts", "marketorderavg", "transferofcontracts"]);
const TWO_LINES = new Set(["deltaVolume", "macd", "activebuysell", "tradecounter", "liquidations", "obimbalance"]);
const METRIC_TWO = new Set(["volumeratio", "tradecountratio", "anchoredcvd", "anchoredoi", "participationratio"]);

/** Minimum column alpha from an opacity: 0.25 gives 64, 0.3 gives 77. */
export const minAlphaOf = (opacity: number) => Math.round(opacity * 255);

export function paneStyle(type: string, r: Rec): PaneStyle {
  const g = r ?? {};
  const lw = num(g.lineWidth, 1.5);
  let pos = GREEN;
  let neg = RED;
  let stroke = GREEN;
  let lineWidth = 1.5;
  let glowWidth = 4.5;
  let signLine = false;
  let barWidth = num(g.barWidth, 0.7);
  let minOpacity = num(g.minOpacity, 0.25);
  let gradient = g.gradientIntensity !== false;
  let anomalyPos: string | undefined;
  let anomalyNeg: string | undefined;
  switch (type) {
    case "cvd":
      pos = text(g.positiveColor, GREEN);
      neg = text(g.negativeColor, RED);
      stroke = text(g.color, pos);
      lineWidth = lw;
      glowWidth = lw + 3;
      signLine = true;
      break;
    case "deltaVolume":
      pos = text(g.positiveColor, GREEN);
      neg = text(g.negativeColor, RED);
      glowWidth = 4;
      break;
    case "rsi":
      pos = neg = stroke = text(g.color, "#a855f7");
      lineWidth = lw;
      glowWidth = lw + 3;
      barWidth = 0.7;
      gradient = true;
      minOpacity = 60 / 255;
      break;
    case "macd":
      pos = text(g.histogramPositiveColor, GREEN);
      neg = text(g.histogramNegativeColor, RED);
      lineWidth = 1;
      anomalyPos = anomalyNeg = "#ffffff";
      break;
    case "activebuysell":
    case "tradecounter":
      pos = text(g.buyColor, GREEN);
      neg = text(g.sellColor, RED);
      glowWidth = 4;
      if (type === "activebuysell") {
        anomalyPos = text(g.anomalyBuyColor, pos);
        anomalyNeg = text(g.anomalySellColor, neg);
      }
      break;
    case "oi":
      pos = neg = stroke = text(g.lineColor, "#3b82f6");
      lineWidth = lw;
      glowWidth = lw + 3;
      minOpacity = num(g.minOpacity, 0.3);
      break;
    case "liquidations":
      pos = text(g.longColor, GREEN);
      neg = text(g.shortColor, RED);
      glowWidth = 4;
      break;
    case "netlongs":
    case "netshorts":
    case "marketorderavg":
    case "transferofcontracts":
      pos = neg = stroke = text(g.color, type === "netshorts" ? RED : GREEN);
      break;
    case "funding":
      pos = stroke = text(g.positiveColor, GREEN);
      neg = text(g.negativeColor, RED);
      lineWidth = lw;
      glowWidth = lw + 3;
      signLine = true;
      break;
    case "netls":
      pos = stroke = text(g.longColor, GREEN);
      neg = text(g.shortColor, RED);
      signLine = true;
      break;
    case "whaleretaildelta":
      pos = stroke = text(g.positiveColor, GREEN);
      neg = text(g.negativeColor, RED);
      lineWidth = lw;
      glowWidth = lw + 3;
      signLine = true;
      barWidth = num(g.barWidth, 0.6);
      minOpacity = num(g.minOpacity, 0.3);
      break;
    case "enhancedliquidations":
      pos = text(g.longColor, GREEN);
      neg = text(g.shortColor, RED);
      barWidth = num(g.barWidth, 0.6);
      minOpacity = num(g.minOpacity, 0.3);
      break;
    case "obimbalance":
      pos = text(g.upColor, GREEN);
      neg = text(g.downColor, RED);
      barWidth = 0.7;
      gradient = true;
      minOpacity = 60 / 255;
      break;
    case "longshortratio":
      stroke = text(g.globalColor, "#3b82f6");
      lineWidth = lw;
      glowWidth = lw + 3;
      break;
    default:
      if (METRIC_TWO.has(type)) {
        pos = stroke = text(g.positiveColor, GREEN);
        neg = text(g.negativeColor, RED);
        signLine = gradient;
      }
  }
  return {
    pos, neg, stroke, lineWidth, glowWidth, signLine, barWidth, gradient, anomalyPos, anomalyNeg,
    glowAlpha: type === "rsi" ? "30" : "25",
    glow: g.enableGlow !== false && type !== "enhancedliquidations",
    minAlpha: minAlphaOf(minOpacity),
    single: SINGLE.has(type),
    candleDownAlpha: ["rsi", "oi", "netlongs", "netshorts"].includes(type) ? "40" : "90",
  };
}

/** Whether a pane in line mode draws an up and a down line rather than one line. */
export const drawsTwoLines = (type: string) => TWO_LINES.has(type);

/** A six-digit colour with two alpha digits appended; other texts unchanged. */
export function hexAlpha(color: string, digits: string): string {
  return /^#[0-9a-fA-F]{6}$/.test(color) ? color + digits : color;
}

export type { PaneMode };
