// What the indicator canvas overlay paints, computed without a canvas: its colour
// helpers, the interval length and pixel scale, the book depth bands and their
// dominance, the diamond signals of the perpetual and spot books, and the glowing
// level-line sets built from the results.

import type { BookSnapshot } from "../../indicators";

type Rec = Record<string, unknown>;

/** [r, g, b, a] of "#rrggbb", "#rrggbbaa", rgb() or rgba(); grey for anything else. */
export function parseColor(color: string): [number, number, number, number] {
  const hex = /^#([0-9a-fA-F]{6})([0-9a-fA-F]{2})?$/.exec(color);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255, hex[2] ? parseInt(hex[2], 16) / 255 : 1];
  }
  const rgb = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(color);
  if (rgb) return [Number(rgb[1]), Number(rgb[2]), Number(rgb[3]), rgb[4] === undefined ? 1 : Number(rgb[4])];
  return [128, 128, 128, 1];
}

/**
 * The overlay's alpha form: "#rrggbb" (the "#" required) or an rgb/rgba text becomes
 * rgba with a blank after each comma; anything else is unchanged. The price pane's
 * series use the other form (no blanks, the "#" optional).
 */
export function overlayAlpha(color: string, alpha: number): string {
  const hex = /^#([0-9a-fA-F]{6})$/.exec(color);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return `rgba(${(v >> 16) & 255}, ${(v >> 8) & 255}, ${v & 255}, ${alpha})`;
  }
  const rgb = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(color);
  if (rgb) return `rgba(${rgb[1]}, ${rgb[2]}, ${rgb[3]}, ${alpha})`;
  return color;
}

export const lightenRgb = (r: number, g: number, b: number, p: number): [number, number, number] =>
  [r, g, b].map((c) => Math.round(c + (255 - c) * p)) as [number, number, number];
export const darkenRgb = (r: number, g: number, b: number, p: number): [number, number, number] =>
  [r, g, b].map((c) => Math.round(c * (1 - p))) as [number, number, number];

/** An interval text's length in seconds ("4h" 14400, "h" 3600; "1M" and other texts 900), at least 1. */
export function intervalLength(interval: string): number {
  const unit = interval.slice(-1);
  const n = parseInt(interval.slice(0, -1), 10);
  const per: Record<string, number> = { m: 60, h: 3600, d: 86400, w: 604800 };
  const dflt: Record<string, number> = { m: 900, h: 3600, d: 86400, w: 604800 };
  const L = per[unit] === undefined ? 900 : Number.isNaN(n) ? dflt[unit] : n * per[unit];
  return Math.max(1, L);
}

/** The canvas pixel scale for a device pixel ratio: 1, 2 or 2.5. */
export function pixelScale(dpr: number): number {
  const r = Math.max(1, Number.isFinite(dpr) ? dpr : 1);
  return r >= 2.5 ? 2.5 : r >= 1.75 ? 2 : 1;
}

/** Bid-minus-ask dominance of a snapshot within [from, to] percent of its last price, -100..100. */
export function bandDominance(s: BookSnapshot, from: number, to: number): number {
  const len = s.s?.length ?? 0;
  if (len === 0 || !(s.pg > 0) || !(s.lp > 0)) return 0;
  const j = Math.min(len - 1, Math.max(0, s.si));
  const sum = (lo: number, hi: number) => {
    let t = 0;
    for (let i = lo; i < hi; i++) t += typeof s.s[i] === "number" && Number.isFinite(s.s[i]) ? s.s[i] : 0;
    return t;
  };
  const B = sum(Math.max(0, Math.floor((s.lp * (1 - to / 100) - s.minp) / s.pg)), Math.min(j, Math.ceil((s.lp * (1 - from / 100) - s.minp) / s.pg)));
  const A = sum(Math.max(j, Math.floor((s.lp * (1 + from / 100) - s.minp) / s.pg)), Math.min(len, Math.ceil((s.lp * (1 + to / 100) - s.minp) / s.pg)));
  return B + A > 0 ? ((B - A) / (B + A)) * 100 : 0;
}

/** The last snapshot of each bar time, in ascending bar time. */
function lastPerBar(snapshots: readonly BookSnapshot[], interval: number): Map<number, BookSnapshot> {
  const byBar = new Map<number, BookSnapshot>();
  for (const s of snapshots) {
    const t = s.t >= 1e12 ? Math.floor(s.t / 1000) : s.t;
    byBar.set(Math.floor(t / interval) * interval, s);
  }
  return byBar;
}

export interface ObDepthBands {
  timestamps: number[];
  bands: { bidRatio: number; askRatio: number }[][];
  bandConfigs: { fromPct: number; toPct: number; bidEnabled: boolean; askEnabled: boolean; bidColor: string; askColor: string }[];
  ratioMinBids: number;
  ratioMinAsks: number;
  opacityCap: number;
}

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

export function computeObDepthBands(snapshots: readonly BookSnapshot[], interval: string, r: Rec | undefined): ObDepthBands | undefined {
  const configs = Array.isArray(r?.bands) ? (r!.bands as Rec[]) : [];
  if (r?.enabled !== true || snapshots.length === 0 || configs.length === 0) return undefined;
  const byBar = lastPerBar(snapshots, intervalLength(interval));
  const out: ObDepthBands = {
    timestamps: [],
    bands: [],
    bandConfigs: configs.map((c) => ({
      fromPct: num(c.fromPct, 0), toPct: num(c.toPct, 0), bidEnabled: c.bidEnabled !== false, askEnabled: c.askEnabled !== false,
      bidColor: typeof c.bidColor === "string" ? c.bidColor : "#22c55e", askColor: typeof c.askColor === "string" ? c.askColor : "#ef4444",
    })),
    ratioMinBids: num(r.ratioMinBids, 20),
    ratioMinAsks: num(r.ratioMinAsks, 20),
    opacityCap: num(r.opacityCap, 75),
  };
  for (const t of [...byBar.keys()].sort((a, b) => a - b)) {
    const s = byBar.get(t)!;
    if ((s.s?.length ?? 0) === 0 || !(s.pg > 0) || !(s.lp > 0)) continue;
    out.timestamps.push(t);
    out.bands.push(out.bandConfigs.map((c) => {
      const d = bandDominance(s, c.fromPct, c.toPct);
      return { bidRatio: Math.max(0, d), askRatio: Math.max(0, -d) };
    }));
  }
  return out;
}

export interface DiamondSignal {
  candleTime: number;
  type: "long" | "short";
  isDouble: boolean;
  perpDom: number;
  spotDom: number;
}

export function computeDiamondSignals(perp: readonly BookSnapshot[], spot: readonly BookSnapshot[], interval: string, r: Rec | undefined): DiamondSignal[] {
  if (r?.enabled !== true || perp.length === 0 || spot.length === 0 || r.enableSingleDiamond === false) return [];
  const L = intervalLength(interval);
  const p = lastPerBar(perp, L);
  const q = lastPerBar(spot, L);
  const pb = num(r.perpBidThreshold, 40);
  const sb = num(r.spotBidThreshold, 70);
  const pa = num(r.perpAskThreshold, 40);
  const sa = num(r.spotAskThreshold, 70);
  const [f1, t1] = [num(r.primaryFrom, 1), num(r.primaryTo, 2.5)];
  const [f2, t2] = [num(r.secondaryFrom, 2.5), num(r.secondaryTo, 5)];
  const double = r.enableDoubleDiamond === true;
  const out: DiamondSignal[] = [];
  for (const [t, ps] of p) {
    const ss = q.get(t);
    if (!ss) continue;
    const P = bandDominance(ps, f1, t1);
    const Q = bandDominance(ss, f1, t1);
    if (P >= pb && Q >= sb) {
      out.push({ candleTime: t, type: "long", isDouble: double && bandDominance(ps, f2, t2) >= pb && bandDominance(ss, f2, t2) >= sb, perpDom: P, spotDom: Q });
    } else if (-P >= pa && -Q >= sa) {
      out.push({ candleTime: t, type: "short", isDouble: double && -bandDominance(ps, f2, t2) >= pa && -bandDominance(ss, f2, t2) >= sa, perpDom: P, spotDom: Q });
    }
  }
  return out;
}

export interface OverlayLine {
  price: number;
  startX: number;
  endX: number;
  color: string;
  width: number;
  opacity: number;
}

export interface OverlayLineSet {
  visual: string;
  lines: OverlayLine[];
}

const txt = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);

/** The stacked-imbalance lines the overlay draws (none in the flat visual). */
export function stackedOverlayLines(r: Rec | undefined, lines: unknown, widthOf: (volume: number | undefined, r: Rec) => number): OverlayLineSet | undefined {
  const visual = txt(r?.lineVisual, "neon");
  if (r?.enabled !== true || !Array.isArray(lines) || lines.length === 0 || visual === "flat") return undefined;
  const opacity = Math.min(1, Math.max(0.01, num(r.lineOpacity, 100) / 100));
  const out: OverlayLine[] = [];
  for (const l of lines as { price: number; startX: number; endX: number; isBuy: boolean; volume?: number; isActive: boolean }[]) {
    if (r.hideCrossedLines === true && !l.isActive) continue;
    out.push({ price: l.price, startX: l.startX, endX: l.endX, color: l.isBuy ? txt(r.buyColor, "#22c55e") : txt(r.sellColor, "#ef4444"), width: widthOf(l.volume, r), opacity });
  }
  return { visual, lines: out };
}

/** The cloud lines the overlay draws: those of layers with the line on and a visual other than flat, all in the first such layer's visual. */
export function cloudOverlayLines(r: Rec | undefined, lines: unknown): OverlayLineSet | undefined {
  const layers = Array.isArray(r?.layers) ? (r!.layers as Rec[]) : [];
  const qualifies = (l: Rec | undefined) => !!l && l.layerEnabled === true && l.showCloudLine === true && txt(l.cloudLineVisual, "neon") !== "flat";
  const first = layers.find(qualifies);
  if (r?.enabled !== true || !Array.isArray(lines) || lines.length === 0 || !first) return undefined;
  const out: OverlayLine[] = [];
  for (const l of lines as { price: number; startX: number; endX: number; layerIdx: number }[]) {
    const layer = layers[l.layerIdx];
    if (!qualifies(layer)) continue;
    out.push({ price: l.price, startX: l.startX, endX: l.endX, color: txt(layer.cloudLineColor, "#eab308"), width: num(layer.cloudLineWidth, 1), opacity: 1 });
  }
  return { visual: txt(first.cloudLineVisual, "neon"), lines: out };
}
