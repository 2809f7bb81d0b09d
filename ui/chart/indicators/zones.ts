// The smart-money drawings of the price pane as annotation specs, computed without the
// kit: fair value gaps and order blocks (boxes, labels, midlines) and market structure
// (break lines and labels, swing dots and labels, the zigzag). Each list belongs to one
// keyed annotation map; a spec's key is reused when the results change.

import type { IndicatorResults } from "../../indicators";

type Rec = Record<string, unknown>;
type Settings = Record<string, unknown> | undefined;

interface Common {
  key: string;
  hidden?: boolean;
}
export type BoxSpec = Common & { kind: "box"; x1: number; x2: number; y1: number; y2: number; fill: string; stroke: string; strokeThickness: number };
export type TextSpec = Common & {
  kind: "text";
  x: number;
  y: number;
  text: string;
  color: string;
  fontSize: number;
  background: string;
  borderColor?: string;
  borderThickness?: number;
  hAnchor: "left" | "center";
  vAnchor: "top" | "center" | "bottom";
};
export type LineSpec = Common & { kind: "line"; x1: number; y1: number; x2: number; y2: number; stroke: string; strokeThickness: number; dash: number[] };
export type DotSpec = Common & { kind: "dot"; x: number; y: number; radius: number; color: string };
export type AnnotationSpec = BoxSpec | TextSpec | LineSpec | DotSpec;

const rec = (s: Settings, k: string): Rec | undefined => {
  const r = s?.[k];
  return r && typeof r === "object" ? (r as Rec) : undefined;
};
const txt = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

/** Dash pattern of a line style name: dotted 2/2, dashed 6/3, anything else solid. */
export function styleDash(style: unknown): number[] {
  return style === "dotted" ? [2, 2] : style === "dashed" ? [6, 3] : [];
}

/** A gap's colour once invalidated: hex colours get the alpha digits 22, rgba texts the alpha 0.13. */
export function fadeGapColor(c: string): string {
  const hex = /^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/.exec(c);
  if (hex) return `#${hex[1]}22`;
  return c.replace(/[\d.]+(\s*\))$/, "0.13$1");
}

/** An order block's colour once invalidated: the alpha (255 without digits) times the factor, rounded half up. */
export function fadeBlockColor(c: string, factor: number): string {
  const hex = /^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/.exec(c);
  if (!hex) return c;
  const a = hex[2] ? parseInt(hex[2], 16) : 255;
  const v = Math.min(255, Math.max(0, Math.floor(a * factor + 0.5)));
  return `#${hex[1]}${v.toString(16).padStart(2, "0")}`;
}

/** A label colour: cut before its first character that is neither "#" nor a hex digit, then to seven characters. */
export const labelHex = (c: string) => (/^[#0-9a-fA-F]*/.exec(c)?.[0] ?? "").slice(0, 7);

interface Zone {
  id: string;
  startX: number;
  endX: number;
  upper: number;
  lower: number;
  isBullish: boolean;
  isInvalidated?: boolean;
  timeframe?: string;
}

const TF_COLORS: Record<string, [string, string]> = {
  "1h": ["bullish1HColor", "bearish1HColor"],
  "15m": ["bullish15MColor", "bearish15MColor"],
  "4h": ["bullish4HColor", "bearish4HColor"],
  d: ["bullishDailyColor", "bearishDailyColor"],
  w: ["bullishWeeklyColor", "bearishWeeklyColor"],
};

/** "FVG", "1H FVG", "15M FVG", "4H FVG", "D FVG", "W FVG". */
export function gapLabel(timeframe: string | undefined): string {
  const tf = timeframe ?? "base";
  if (tf === "base") return "FVG";
  return `${tf === "d" ? "D" : tf === "w" ? "W" : tf.toUpperCase()} FVG`;
}

export interface ZoneMaps {
  boxes: BoxSpec[];
  labels: TextSpec[];
  midlines: LineSpec[];
}

/** The fair value gaps' boxes, labels and midlines. */
export function gapSpecs(s: Settings, res: IndicatorResults | undefined): ZoneMaps {
  const r = rec(s, "fvg") ?? {};
  const zones = (Array.isArray(res?.fvgZones) ? res!.fvgZones : []) as Zone[];
  const hidden = r.enabled !== true;
  const out: ZoneMaps = { boxes: [], labels: [], midlines: [] };
  for (const z of zones) {
    const base = txt(z.isBullish ? r.bullishColor : r.bearishColor, z.isBullish ? "#22c55e55" : "#ef444455");
    const tfKeys = r.unifiedStyle === true ? undefined : TF_COLORS[z.timeframe ?? "base"];
    let fill = tfKeys ? txt(r[tfKeys[z.isBullish ? 0 : 1]], base) : base;
    if (z.isInvalidated) fill = fadeGapColor(fill);
    out.boxes.push({ kind: "box", key: z.id, x1: z.startX, x2: z.endX, y1: z.upper, y2: z.lower, fill, stroke: txt(r.borderColor, "#9ca3af"), strokeThickness: num(r.borderWidth, 1), hidden });
    const mid = (z.upper + z.lower) / 2;
    if (r.showLabels !== false) {
      out.labels.push({
        kind: "text", key: `fvg-label-${z.id}`, x: (z.startX + z.endX) / 2, y: mid, text: gapLabel(z.timeframe), hAnchor: "center", vAnchor: "center",
        color: labelHex(txt(r.labelColor, "#000000")), fontSize: num(r.labelFontSize, 10),
        background: r.showTextBackground !== false ? txt(r.labelBackgroundColor, "#ffffffcc").slice(0, 7) : "transparent",
        borderColor: txt(r.labelBorderColor, "#808080").slice(0, 7), borderThickness: r.showTextBorder !== false ? 1 : 0, hidden,
      });
    }
    if (r.showMidline === true) {
      out.midlines.push({ kind: "line", key: `fvg-mid-${z.id}`, x1: z.startX, x2: z.endX, y1: mid, y2: mid, stroke: txt(r.midlineColor, "#ffffffaa"), strokeThickness: 1, dash: [4, 3], hidden: hidden || !!z.isInvalidated });
    }
  }
  return out;
}

/** The order blocks' boxes, labels and midlines (none while the indicator is off). */
export function blockSpecs(s: Settings, res: IndicatorResults | undefined): ZoneMaps {
  const r = rec(s, "orderBlocks");
  const out: ZoneMaps = { boxes: [], labels: [], midlines: [] };
  if (r?.enabled !== true) return out;
  const zones = (Array.isArray(res?.orderBlockZones) ? res!.orderBlockZones : []) as Zone[];
  const factor = num(r.invalidatedAlpha, 0.3);
  for (const z of zones) {
    let fill = txt(z.isBullish ? r.bullishColor : r.bearishColor, z.isBullish ? "#22c55e40" : "#ef444440");
    if (z.isInvalidated) fill = fadeBlockColor(fill, factor);
    const stroke = txt(z.isBullish ? r.bullishBorderColor : r.bearishBorderColor, z.isBullish ? "#22c55e" : "#ef4444");
    out.boxes.push({ kind: "box", key: z.id, x1: z.startX, x2: z.endX, y1: z.upper, y2: z.lower, fill, stroke, strokeThickness: num(r.borderWidth, 1) });
    const mid = (z.upper + z.lower) / 2;
    if (r.showLabels !== false) {
      out.labels.push({
        kind: "text", key: `ob-label-${z.id}`, x: z.startX, y: mid, text: "OB", hAnchor: "left", vAnchor: "center",
        color: txt(r.labelColor, "#ffffff"), fontSize: num(r.labelFontSize, 10), background: txt(r.labelBackgroundColor, "transparent"),
      });
    }
    if (r.showMidline !== false) {
      out.midlines.push({ kind: "line", key: `ob-mid-${z.id}`, x1: z.startX, x2: z.endX, y1: mid, y2: mid, stroke: txt(r.midlineColor, "#ffffff55"), strokeThickness: 1, dash: styleDash(txt(r.midlineStyle, "dotted")), hidden: !!z.isInvalidated });
    }
  }
  return out;
}

interface Swing {
  x: number;
  price: number;
  isHigh: boolean;
  type: string;
}
interface Break {
  type: string;
  isBullish: boolean;
  swingX: number;
  swingPrice: number;
  breakX: number;
}

export interface StructureMaps {
  breaks: LineSpec[];
  labels: TextSpec[];
  dots: DotSpec[];
  zigzag: LineSpec[];
}

/** Market structure: break lines with their labels, swing dots and labels, and the zigzag. */
export function structureSpecs(s: Settings, res: IndicatorResults | undefined): StructureMaps {
  const r = rec(s, "marketStructure");
  const out: StructureMaps = { breaks: [], labels: [], dots: [], zigzag: [] };
  if (r?.enabled !== true) return out;
  const swings = (Array.isArray(res?.marketStructureSwings) ? res!.marketStructureSwings : []) as Swing[];
  const breaks = (Array.isArray(res?.marketStructureBreaks) ? res!.marketStructureBreaks : []) as Break[];
  breaks.forEach((b, i) => {
    const bos = b.type === "BOS";
    const p = bos ? "bos" : "choch";
    const color = txt(r[`${p}LineColor`], bos ? "#3b82f6" : "#f59e0b");
    const hidden = (bos ? r.showBos : r.showChoch) === false;
    out.breaks.push({ kind: "line", key: `ms-break-${i}`, x1: b.swingX, y1: b.swingPrice, x2: b.breakX, y2: b.swingPrice, stroke: color, strokeThickness: num(r[`${p}LineWidth`], 1), dash: styleDash(txt(r[`${p}LineStyle`], "dashed")), hidden });
    if (r[`${p}LabelShow`] !== false) {
      out.labels.push({ kind: "text", key: `ms-break-${i}`, x: (b.swingX + b.breakX) / 2, y: b.swingPrice, text: b.type, color, fontSize: num(r[`${p}LabelSize`], 11), background: "transparent", hAnchor: "center", vAnchor: b.isBullish ? "bottom" : "top", hidden });
    }
  });
  const points = r.showSwingPoints !== false;
  const radius = Math.max(2, num(r.swingDotSize, 6) / 2);
  const swingColor = (w: Swing) => (w.type === "HH" || w.type === "HL" ? txt(r.swingBullColor, "#22c55e") : txt(r.swingBearColor, "#ef4444"));
  swings.forEach((w, i) => {
    out.dots.push({ kind: "dot", key: `ms-swing-${i}`, x: w.x, y: w.price, radius, color: swingColor(w), hidden: !points });
    if (points && r.swingLabelShow !== false) {
      out.labels.push({ kind: "text", key: `ms-swlbl-${i}`, x: w.x, y: w.price, text: w.type, color: swingColor(w), fontSize: num(r.bosLabelSize, 11) - 1, background: "transparent", hAnchor: "center", vAnchor: w.isHigh ? "bottom" : "top" });
    }
  });
  if (r.showZigzag === true && swings.length >= 2) {
    for (let i = 0; i + 1 < swings.length; i++) {
      out.zigzag.push({ kind: "line", key: `ms-zig-${i}`, x1: swings[i].x, y1: swings[i].price, x2: swings[i + 1].x, y2: swings[i + 1].price, stroke: txt(r.zigzagColor, "#9ca3af"), strokeThickness: num(r.zigzagWidth, 1), dash: [] });
    }
  }
  return out;
}
