// The price pane's level lines as series specs: liquidation levels, high-volume nodes,
// cloud objects and lines, trades-filter lines and the liquidation-map zone marks, each
// with its optional glow (wider, translucent copies drawn beneath the line); the
// volume and trade-count labels of the stacked-imbalance and trades-filter lines; and
// the liquidation-level line set the canvas overlay draws in the glowing visuals.

import type { IndicatorResults, LiquidationLevelLine, LiquidationLevels } from "../../indicators";
import type { OverlayLine, OverlayLineSet } from "./overlayModel";
import { withAlpha, type SeriesSpec } from "./seriesSpec";

type Rec = Record<string, unknown>;
type Settings = Record<string, unknown> | undefined;

const rec = (s: Settings, k: string): Rec | undefined => {
  const r = s?.[k];
  return r && typeof r === "object" ? (r as Rec) : undefined;
};
const txt = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const layerCount = (r: Rec, key: string) => clamp(Math.floor(num(r[key], 2)), 0, 3);
const flat = (x: [number, number], price: number) => ({ x, y: [price, price] as [number, number] });

/** Glow copies of one line, widest first, listed before the line itself. */
function glowLines(out: SeriesSpec[], prefix: string, x: readonly number[], y: readonly number[], color: string, layers: number, width: (n: number) => number, alpha: (n: number) => number): void {
  for (let n = layers; n >= 1; n--) out.push({ key: `${prefix}-${n}`, x, y, color: withAlpha(color, alpha(n)), width: width(n), kind: "line" });
}

// ------------------------------------------------------------------ liquidation levels

interface LiqStyled {
  line: LiquidationLevelLine;
  index: number;
  color: string;
  width: number;
  alpha: number;
  dash: string;
}

const TIER_KEY = { low: "Low", medium: "Medium", high: "High" } as const;
const TIER_STYLE = {
  low: { color: "low", width: "lowWidth", widthDefault: 1, dash: "lowDash", dashDefault: "dot" },
  medium: { color: "med", width: "medWidth", widthDefault: 1.5, dash: "medDash", dashDefault: "dash" },
  high: { color: "high", width: "highWidth", widthDefault: 2, dash: "highDash", dashDefault: "solid" },
} as const;

/** The liquidation-level lines shown with their colour, width (volume-graded) and alpha. */
export function styledLiquidationLines(r: Rec, levels: LiquidationLevels | undefined): LiqStyled[] {
  const lines = levels?.lines ?? [];
  const o = num(r.opacity, 70) / 100;
  const graded = r.volumeGradation !== false;
  const V = graded ? lines.reduce((m, l) => Math.max(m, l.volume), 0) : 0;
  const out: LiqStyled[] = [];
  lines.forEach((l, index) => {
    const sideKey = l.side === "long" ? "Longs" : "Shorts";
    if (r[`show${sideKey}${TIER_KEY[l.tier]}`] !== true) return;
    if (r[`showSizeTier${l.sizeTier}`] === false || !(l.price > 0)) return;
    const t = TIER_STYLE[l.tier];
    const color = txt(r[`${t.color}${l.side === "long" ? "Long" : "Short"}Color`], l.side === "long" ? "#22c55e" : "#ef4444");
    let width = num(r[t.width], t.widthDefault);
    let alpha = o;
    if (graded && V > 0) {
      const g = Math.sqrt(Math.min(1, l.volume / V));
      width *= 0.5 + 0.5 * g;
      alpha = o * (0.35 + 0.65 * g);
    }
    out.push({ line: l, index, color, width, alpha, dash: txt(r[t.dash], t.dashDefault) });
  });
  return out;
}

/** Group "liq-lvl": the lines in the flat visual (the overlay draws the others). */
export function liquidationLevelSpecs(s: Settings, levels: LiquidationLevels | undefined): SeriesSpec[] {
  const r = rec(s, "liqLevels");
  if (r?.enabled !== true || txt(r.displayMode, "lines") !== "lines" || !levels?.lines.length || txt(r.lineVisual, "neon") !== "flat") return [];
  const glow = r.enableGlow === true && levels.lines.length <= 400;
  const L = layerCount(r, "glowLayers");
  const I = Math.max(1, num(r.glowIntensity, 50));
  const out: SeriesSpec[] = [];
  for (const l of styledLiquidationLines(r, levels)) {
    const { x, y } = flat([l.line.startX, l.line.endX], l.line.price);
    if (glow) glowLines(out, `liq-glow-${l.index}`, x, y, l.color, L, (n) => l.width + n * Math.max(0.5, I / 20), (n) => Math.min(0.35, (I * 2.5) / (n + 1) / 255));
    out.push({ key: `liq-lvl-${l.index}`, x, y, color: withAlpha(l.color, l.alpha), width: l.width, kind: "line", dash: l.dash });
  }
  return out;
}

/** The liquidation-level lines the overlay draws, in a visual other than flat. */
export function liquidationOverlayLines(s: Settings, levels: LiquidationLevels | undefined): OverlayLineSet | undefined {
  const r = rec(s, "liqLevels");
  const visual = txt(r?.lineVisual, "neon");
  if (r?.enabled !== true || txt(r.displayMode, "lines") !== "lines" || !levels?.lines.length || visual === "flat") return undefined;
  const lines: OverlayLine[] = styledLiquidationLines(r, levels).map((l) => ({ price: l.line.price, startX: l.line.startX, endX: l.line.endX, color: l.color, width: l.width, opacity: l.alpha }));
  return { visual, lines };
}

// ------------------------------------------------------------------ high-volume nodes

interface HvnLine {
  price: number;
  startX: number;
  endX: number;
  isBuy: boolean;
}

/** Group "hvn". */
export function hvnSpecs(s: Settings, res: IndicatorResults | undefined): SeriesSpec[] {
  const r = rec(s, "multipleHVN");
  const lines = res?.multipleHVNLines as HvnLine[] | undefined;
  if (r?.enabled !== true || !Array.isArray(lines) || lines.length === 0 || r.showLine === false) return [];
  const a = clamp(num(r.hvnOpacity, 30) / 100, 0.01, 1);
  const w = Math.max(0.5, num(r.lineWidth, 1));
  const dash = txt(r.lineStyle, "solid");
  const glow = r.enableGlow === true;
  const L = layerCount(r, "glowLayers");
  const I = Math.max(1, num(r.glowIntensity, 50));
  const lineColor = typeof r.lineColor === "string" && r.lineColor !== "" ? r.lineColor : undefined;
  const out: SeriesSpec[] = [];
  lines.forEach((l, k) => {
    const base = r.showVPOC === true ? (l.isBuy ? txt(r.buyColor, "#22c55e") : txt(r.sellColor, "#ef4444")) : txt(r.hvnColor, lineColor ?? "#eab308");
    const { x, y } = flat([l.startX, l.endX], l.price);
    if (glow) glowLines(out, `hvn-glow-${k}`, x, y, base, L, (n) => w + n * Math.max(0.5, I / 30), (n) => Math.min(0.35, (I * 2.5) / (n + 1) / 255));
    out.push({ key: `hvn-${k}`, x, y, color: withAlpha(lineColor ?? base, a), width: w, kind: "line", dash });
  });
  return out;
}

// ------------------------------------------------------------------ clouds

interface CloudPoint {
  x: number;
  y: number;
  value: number;
  selected?: boolean;
  layerIdx: number;
}

interface CloudLine {
  price: number;
  startX: number;
  endX: number;
  layerIdx: number;
}

const SHAPES = new Set(["diamond", "circle", "square", "star", "hexagon", "pentagon", "cross", "plus"]);

/** The kit marker shape of a cloud layer's object type. */
export function cloudMarkerShape(objectType: unknown): string {
  if (objectType === "rectangle") return "square";
  if (objectType === "triangle") return "triangleUp";
  return typeof objectType === "string" && SHAPES.has(objectType) ? objectType : "circle";
}

/** The layer of a point or line: its own position, else the first layer. */
export const layerAt = (layers: readonly Rec[], i: number): Rec | undefined => layers[i] ?? layers[0];

/** The least value and range of each layer's points. */
export function layerRanges(points: readonly { value: number; layerIdx: number }[]): Map<number, { min: number; range: number }> {
  const acc = new Map<number, { min: number; max: number }>();
  for (const p of points) {
    const a = acc.get(p.layerIdx);
    if (a) {
      a.min = Math.min(a.min, p.value);
      a.max = Math.max(a.max, p.value);
    } else acc.set(p.layerIdx, { min: p.value, max: p.value });
  }
  return new Map([...acc].map(([k, a]) => [k, { min: a.min, range: Math.max(1e-9, a.max - a.min) }]));
}

/** Group "clouds": the kit markers of the cloud objects and the flat cloud lines. */
export function cloudSpecs(s: Settings, res: IndicatorResults | undefined): SeriesSpec[] {
  const r = rec(s, "clouds");
  if (r?.enabled !== true) return [];
  const layers = Array.isArray(r.layers) ? (r.layers as Rec[]) : [];
  const out: SeriesSpec[] = [];
  const points = res?.cloudsPoints as CloudPoint[] | undefined;
  if (Array.isArray(points) && points.length > 0) {
    const ranges = layerRanges(points);
    points.forEach((p, j) => {
      const layer = layerAt(layers, p.layerIdx);
      if (!layer) return;
      const smin = num(layer.objectMinSize, 5);
      const smax = num(layer.objectMaxSize, 20);
      const rg = ranges.get(p.layerIdx)!;
      const size = rg.range > 1e-9 ? smin + ((p.value - rg.min) / rg.range) * (smax - smin) : (smin + smax) / 2;
      const shape = cloudMarkerShape(layer.objectType);
      const back = txt(layer.objectBackColor, "#3b82f6");
      const I = clamp(num(layer.objectGlowIntensity, 0), 0, 100);
      if (I > 0) {
        const L = clamp(Math.round(I / 30) + 1, 1, 4);
        for (let n = L; n >= 1; n--) {
          const c = withAlpha(back, Math.min(0.38, (I * 2.4) / (n + 1) / 255));
          out.push({ key: `clouds-glow-${j}-${n}`, x: [p.x], y: [p.y], color: c, strokeColor: c, width: 0.5, kind: "scatter", size: size + n * Math.max(2, I / 14), markerShape: shape });
        }
      }
      out.push({ key: `clouds-${j}`, x: [p.x], y: [p.y], color: back, strokeColor: txt(layer.objectBorderColor, "#ffffff"), width: p.selected ? 2 : 1, kind: "scatter", size, markerShape: shape });
    });
  }
  const lines = res?.cloudsLines as CloudLine[] | undefined;
  if (Array.isArray(lines)) lines.forEach((l, k) => {
    const layer = layerAt(layers, l.layerIdx);
    if (!layer || layer.showCloudLine !== true || txt(layer.cloudLineVisual, "neon") !== "flat") return;
    const color = txt(layer.cloudLineColor, "#eab308");
    const w = num(layer.cloudLineWidth, 1);
    const { x, y } = flat([l.startX, l.endX], l.price);
    if (layer.cloudLineEnableGlow === true) {
      const I = Math.max(1, num(layer.cloudLineGlowIntensity, 50));
      glowLines(out, `clouds-line-glow-${k}`, x, y, color, layerCount(layer, "cloudLineGlowLayers"), (n) => w + n * Math.max(1, I / 20), (n) => Math.min(0.4, (I * 3) / (n + 1) / 255));
    }
    out.push({ key: `clouds-line-${k}`, x, y, color, width: w, kind: "line", dash: txt(layer.cloudLineStyle, "solid") });
  });
  return out;
}

// ------------------------------------------------------------------ trades filter

interface TfLine {
  price: number;
  startX: number;
  endX: number;
  isBuy: boolean;
  isActive: boolean;
  tradesCount?: number;
}

/** Group "tf". */
export function tradesFilterSpecs(s: Settings, res: IndicatorResults | undefined): SeriesSpec[] {
  const r = rec(s, "tradesFilter");
  const lines = res?.tradesFilterLines as TfLine[] | undefined;
  if (r?.enabled !== true || !Array.isArray(lines) || lines.length === 0) return [];
  const a = clamp(num(r.lineOpacity, 100) / 100, 0.01, 1);
  const dash = txt(r.lineStyle, "solid");
  const T = Math.max(1, num(r.tradesStep, 100));
  const glow = r.enableGlow !== false;
  const L = layerCount(r, "glowLayers");
  const I = Math.max(1, num(r.glowIntensity, 50));
  const out: SeriesSpec[] = [];
  lines.forEach((l, k) => {
    const color = r.useVolumeImbalance === true ? (l.isBuy ? txt(r.buyColor, "#22c55e") : txt(r.sellColor, "#ef4444")) : txt(r.neutralColor, txt(r.buyColor, "#eab308"));
    const w = l.isActive ? 2 : 1;
    const { x, y } = flat([l.startX, l.endX], l.price);
    if (glow) {
      const A = Math.min(255, I * Math.max(1, Math.floor(num(l.tradesCount, 10) / T)));
      glowLines(out, `trades-glow-${k}`, x, y, color, L, (n) => w + n * Math.max(1, A / 20), (n) => Math.min(0.4, (A * 3) / (n + 1) / 255));
    }
    out.push({ key: `trades-${k}`, x, y, color: withAlpha(color, a), width: w, kind: "line", dash });
  });
  return out;
}

// ------------------------------------------------------------------ liquidation map

/** Group "liq-map": a long-zone mark below and a short-zone mark above each bar-statistics record's price. */
export function liquidationMapSpecs(s: Settings, stats: readonly Rec[] | undefined): SeriesSpec[] {
  const r = rec(s, "liquidationMap");
  if (r?.enabled !== true || !stats?.length) return [];
  const d = Math.max(0.1, num(r.depthPct, 2.5));
  const m = clamp(num(r.minIntensity, 0.1), 0, 1);
  const lx: number[] = [];
  const ly: number[] = [];
  const sy: number[] = [];
  for (const st of stats) {
    const lp = num(st.lp, 0);
    const p = lp > 0 ? lp : num(st.mp, 0);
    if (!(p > 0)) continue;
    const sk = Array.isArray(st.sk) ? (st.sk as unknown[]) : [];
    const intensity = sk.reduce<number>((a, v) => (typeof v === "number" && Number.isFinite(v) ? Math.max(a, Math.abs(v)) : a), 0);
    if (intensity < m) continue;
    lx.push(num(st.t, 0));
    ly.push(p * (1 - d / 100));
    sy.push(p * (1 + d / 100));
  }
  if (lx.length === 0) return [];
  return [
    { key: "liq-map-long-zone", x: lx, y: ly, color: txt(r.longZoneColor, "#22c55e55"), width: 1, kind: "scatter", size: 6, markerShape: "triangleDown" },
    { key: "liq-map-short-zone", x: lx, y: sy, color: txt(r.shortZoneColor, "#ef444455"), width: 1, kind: "scatter", size: 6, markerShape: "triangleUp" },
  ];
}

// ------------------------------------------------------------------ labels

export interface LabelSpec {
  key: string;
  text: string;
  x: number;
  y: number;
  color: string;
  fontSize: number;
}

const grouped = (v: number) => Math.max(0, Math.round(v)).toLocaleString("en-US");

interface SiLine {
  price: number;
  startX: number;
  endX: number;
  isBuy: boolean;
  volume?: number;
  totalVolume?: number;
  isActive: boolean;
}

/** The stacked-imbalance volume labels: one per run of active lines sharing start, end and side. */
export function stackedVolumeLabels(s: Settings, res: IndicatorResults | undefined, priceSpan: number): LabelSpec[] {
  const r = rec(s, "stackedImbalance");
  const lines = res?.stackedImbalanceLines as SiLine[] | undefined;
  if (r?.enabled !== true || r.showVolumeLabel !== true || !Array.isArray(lines)) return [];
  const groups = new Map<string, SiLine[]>();
  for (const l of lines) {
    if (!l.isActive || !(l.endX > l.startX)) continue;
    const k = `${l.startX}|${l.endX}|${l.isBuy}`;
    const g = groups.get(k);
    if (g) g.push(l);
    else groups.set(k, [l]);
  }
  const color = txt(r.labelColor, "#ffffff").slice(0, 7);
  const fontSize = num(r.labelFontSize, 10);
  return [...groups.values()].map((g, n) => ({
    key: `si-vol-${n}`,
    text: grouped(num(g[0].totalVolume, num(g[0].volume, 0))),
    x: (g[0].startX + g[0].endX) / 2,
    y: g.reduce((a, l) => a + l.price, 0) / g.length + 0.003 * priceSpan,
    color,
    fontSize,
  }));
}

/** The trades-filter trade-count labels, one per line. */
export function tradesCountLabels(s: Settings, res: IndicatorResults | undefined, priceSpan: number): LabelSpec[] {
  const r = rec(s, "tradesFilter");
  const lines = res?.tradesFilterLines as TfLine[] | undefined;
  if (r?.enabled !== true || r.showTradesLabel !== true || !Array.isArray(lines)) return [];
  const color = txt(r.labelColor, "#ffffff").slice(0, 7);
  const fontSize = num(r.labelFontSize, 10);
  return lines.map((l, k) => ({ key: `trades-vol-${k}`, text: grouped(num(l.tradesCount, 0)), x: (l.startX + l.endX) / 2, y: l.price + 0.002 * priceSpan, color, fontSize }));
}

/** Highest high minus lowest low over the bars, at least 1e-9; 0 without bars. */
export function priceSpanOf(bars: readonly { h: number; l: number }[]): number {
  if (bars.length === 0) return 0;
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.h > hi) hi = b.h;
    if (b.l < lo) lo = b.l;
  }
  return Math.max(1e-9, hi - lo);
}
