// What the session volume profiles put on the chart, as plain records: the canvas
// layer's boxes, rows, numbers and shape labels in CSS pixels, and the chart's POC,
// VAH/VAL and filter lines and text labels in chart units. The painting routines and
// the chart only carry these out.

import type { IndicatorBar } from "../../indicators";
import type { ProfileShape, VolumeProfileSession, VolumeProfileSettings } from "./volumeProfile";

type Rec = VolumeProfileSettings;

const num = (v: unknown, d: number): number => (typeof v === "number" && Number.isFinite(v) ? v : d);
const txt = (v: unknown, d: string): string => (typeof v === "string" && v !== "" ? v : d);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
/** Switches whose default is on read as on unless stored false. */
const onByDefault = (v: unknown) => v !== false;

export const PROFILE_SHAPE_LABELS: Record<ProfileShape, string> = {
  PShape: "P-shape",
  BShape: "b-shape",
  DShape: "D-shape",
  DoubleDShape: "B-shape",
  BellShape: "Bell",
  InvertedBell: "Inverted Bell",
  none: "",
};

// ---- colours

type RGB = readonly [number, number, number];
const BASE: RGB = [18, 22, 36];
const SOLID_FALLBACK: RGB = [156, 163, 175];
const SCHEME_BASES: Record<string, RGB> = {
  blue: [59, 130, 246],
  green: [34, 197, 94],
  orange: [249, 115, 22],
  red: [239, 68, 68],
  purple: [168, 85, 247],
  cyan: [34, 211, 238],
  yellow: [234, 179, 8],
};

function mix(a: RGB, b: RGB, t: number): string {
  const f = clamp(t, 0, 1);
  const c = (i: number) => Math.round(a[i] + (b[i] - a[i]) * f);
  return `rgb(${c(0)}, ${c(1)}, ${c(2)})`;
}

function hexRgb(color: unknown): RGB {
  const m = typeof color === "string" ? /^#?([0-9a-fA-F]{6})$/.exec(color) : null;
  if (!m) return SOLID_FALLBACK;
  const v = parseInt(m[1], 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

/** A stepwise gradient: the stop pairs in order, each taking its share of 0..1. */
function ramp(a: number, stops: readonly RGB[], edges: readonly number[], scale: number): string {
  for (let i = 0; i < edges.length; i++) if (a < edges[i]) return mix(stops[i], stops[i + 1], scale * (a - (i === 0 ? 0 : edges[i - 1])));
  const i = edges.length;
  return mix(stops[i], stops[i + 1], scale * (a - edges[i - 1]));
}

const HEATMAP: RGB[] = [[26, 26, 51], [59, 82, 139], [34, 139, 34], [255, 215, 0], [255, 140, 0]];
const FIRE: RGB[] = [[20, 10, 10], [139, 0, 0], [255, 140, 0], [255, 255, 220]];
const PLASMA: RGB[] = [[13, 8, 135], [126, 3, 168], [204, 71, 120], [248, 230, 33]];

/** The scheme colour of a row of `volume` in a session whose largest row is `maxVolume`. */
export function profileSchemeColor(scheme: unknown, profileColor: unknown, volume: number, maxVolume: number): string {
  if (!(maxVolume > 0)) return txt(profileColor, "#9ca3af");
  const a = clamp(volume / maxVolume, 0, 1);
  if (scheme === "solid") return mix(BASE, hexRgb(profileColor), 0.4 + 0.55 * a);
  const base = typeof scheme === "string" ? SCHEME_BASES[scheme] : undefined;
  if (base) return mix(BASE, base, 0.15 + 0.85 * a);
  if (scheme === "heatmap") return ramp(a, HEATMAP, [0.25, 0.5, 0.75], 4);
  if (scheme === "heatmapFire") return ramp(a, FIRE, [0.33, 0.66], 3);
  if (scheme === "heatmapPlasma") return ramp(a, PLASMA, [0.33, 0.66], 3);
  return mix(BASE, hexRgb(profileColor), 0.3 + 0.65 * a);
}

/**
 * A colour with the given alpha as an rgba text: six hex digits (with or without a
 * "#") or an rgb/rgba text; anything else (an eight-digit colour, a name) unchanged.
 */
export function colorWithAlpha(color: string, alpha: number): string {
  const hex = /^#?([0-9a-fA-F]{6})$/.exec(color);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return `rgba(${(v >> 16) & 255},${(v >> 8) & 255},${v & 255},${alpha})`;
  }
  const rgb = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(color);
  return rgb ? `rgba(${rgb[1]},${rgb[2]},${rgb[3]},${alpha})` : color;
}

// ---- volume filters

export interface VolumeFilter {
  threshold: number;
  color: string;
}

const FILTERS: readonly [string, string, string][] = [
  ["pocFilter", "pocFilterColor", "#ef4444"],
  ["filter1", "filter1Color", "#3b82f6"],
  ["filter2", "filter2Color", "#a855f7"],
  ["filter3", "filter3Color", "#22c55e"],
  ["filter4", "filter4Color", "#8b5cf6"],
];

/** The filters in force: none unless `enableFilters`; only thresholds above 0, in their fixed order. */
export function activeFilters(s: Rec): VolumeFilter[] {
  if (s.enableFilters !== true) return [];
  const out: VolumeFilter[] = [];
  for (const [k, c, d] of FILTERS) {
    const threshold = Math.max(0, num(s[k], 0));
    if (threshold > 0) out.push({ threshold, color: txt(s[c], d) });
  }
  return out;
}

/** The colour of the last filter whose threshold the volume reaches, else undefined. */
export function filterColor(filters: readonly VolumeFilter[], volume: number): string | undefined {
  let color: string | undefined;
  for (const f of filters) if (volume >= f.threshold) color = f.color;
  return color;
}

// ---- the canvas layer

export interface OverlayGeometry {
  /** Plot size in CSS pixels. */
  width: number;
  height: number;
  /** The base of the automatic width. */
  chartWidth: number;
  dataEndX?: number;
  /** Time (seconds) and price to pixels inside the plot. */
  xPx: (t: number) => number;
  yPx: (p: number) => number;
  /** The visible price range. */
  yMin: number;
  yMax: number;
}

export interface RowRect {
  x: number;
  y: number;
  w: number;
  h: number;
  color: string;
  alpha: number;
  /** Radius of the two right-hand corners; 0 for a plain rectangle. */
  radius: number;
}

export interface RowNumber {
  text: string;
  x: number;
  /** Vertical centre. */
  y: number;
  font: string;
  color: string;
}

export interface ShapePill {
  text: string;
  x: number;
  y: number;
  fontSize: number;
  color: string;
}

export interface SessionDrawing {
  index: number;
  boxLeft: number;
  boxWidth: number;
  band?: { y: number; h: number; color: string; alpha: number };
  rows: RowRect[];
  numbers: RowNumber[];
  pill?: ShapePill;
}

export interface OverlayLook {
  border?: { color: string; width: number };
  sessions: SessionDrawing[];
}

/** The widest a histogram may be. */
export function profileMaxWidth(s: Rec, chartWidth: number): number {
  if (s.autoWidth === true) return Math.max(40, Math.min(0.35 * chartWidth, (chartWidth * num(s.autoWidthPercent, 15)) / 100));
  return Math.max(16, num(s.profileWidthPixels, 300));
}

/** The canvas layer's picture of the sessions, oldest first (sessions off the plot left out). */
export function layoutOverlay(sessions: readonly VolumeProfileSession[], s: Rec, g: OverlayGeometry): OverlayLook {
  const maxW = profileMaxWidth(s, g.chartWidth);
  const radius = Math.max(0, num(s.barCornerRadius, 8));
  const bandAlpha = 1 - num(s.valueAreaBackgroundOpacity, 100) / 100;
  const showVa = onByDefault(s.showValueArea);
  const rightSide = s.showOnRightSide === true;
  const baseAlpha = num(s.profileOpacity, 50) / 100;
  const outsideAlpha = baseAlpha * (num(s.valueAreaOutsideOpacity, 50) / 100);
  const filters = activeFilters(s);
  const onlyFiltered = s.profileOnlyWithFilters === true && filters.length > 0;
  const numbersOnlyFiltered = s.valuesOnlyWithFilters === true && s.enableFilters === true;
  const valuesSize = num(s.valuesFontSize, 9);
  const look: OverlayLook = { sessions: [] };
  if (s.showBarBorder === true) look.border = { color: txt(s.barBorderColor, "#6b7280"), width: Math.max(0, num(s.barBorderWidth, 1)) };
  const W = Math.round(g.width);

  sessions.forEach((ses, index) => {
    const end = g.dataEndX !== undefined && g.dataEndX < ses.sessionEndX ? g.dataEndX : ses.sessionEndX;
    const left = g.xPx(ses.sessionStartX);
    const right = g.xPx(end);
    if (!(right > 0) || !(left < W)) return;
    const span = Math.max(6, right - left);
    const w = s.autoWidth !== true && s.periodType === "CustomBars" ? maxW : Math.max(16, Math.min(maxW, span));
    const bx = rightSide ? right - w : left;
    if (bx < -2 || bx > W + 2) return;
    const out: SessionDrawing = { index, boxLeft: bx, boxWidth: w, rows: [], numbers: [] };

    if (showVa && bandAlpha > 0) {
      const top = g.yPx(Math.max(ses.vah, ses.val));
      const h = g.yPx(Math.min(ses.vah, ses.val)) - top;
      if (h > 0) out.band = { y: top, h, color: txt(s.valueAreaColor, "#6b7280"), alpha: bandAlpha };
    }

    const visible = ses.volumeByPrice.filter((r) => r.price >= g.yMin && r.price <= g.yMax);
    const q = ses.priceStepPerBar > 0 ? ses.priceStepPerBar : (g.yMax - g.yMin) / Math.max(1, visible.length);
    const maxVol = ses.maxVolume > 0 ? ses.maxVolume : 1;
    const numbersShown = s.showValues === true && (Math.min(bx + w, W) - Math.max(bx, 0)) / w >= 0.6;
    visible.forEach((row, i) => {
      const p = row.price;
      const lower = i > 0 ? visible[i - 1].price : Math.max(g.yMin, p - q);
      const upper = i < visible.length - 1 ? visible[i + 1].price : Math.min(g.yMax, p + q);
      const top = g.yPx((p + upper) / 2);
      const rowH = Math.max(1, g.yPx((lower + p) / 2) - top);
      const length = (row.volume / maxVol) * w;
      const fColor = filterColor(filters, row.volume);
      if (onlyFiltered && fColor === undefined) return;
      const alpha = showVa && (p < ses.val || p > ses.vah) ? outsideAlpha : baseAlpha;
      const x0 = rightSide ? w - length : 0;
      const rw = Math.max(1, Math.round(length));
      const rh = Math.max(1, Math.round(rowH));
      out.rows.push({
        x: Math.round(bx + x0),
        y: Math.round(top),
        w: rw,
        h: rh,
        color: fColor ?? profileSchemeColor(s.colorScheme, s.profileColor, row.volume, ses.maxVolume),
        alpha,
        radius: radius > 0 && rw > 2 && rh > 2 ? Math.min(radius, rw / 2, rh / 2) : 0,
      });
      if (!numbersShown || Math.round(length) < 18) return;
      if (numbersOnlyFiltered && fColor === undefined) return;
      const size = s.autoFontSize === true ? Math.max(8, Math.min(valuesSize, rowH + 6)) : valuesSize;
      out.numbers.push({
        text: Math.round(row.volume).toLocaleString("en-US"),
        x: bx + 4,
        y: top + rowH / 2,
        font: `${size}px sans-serif`,
        color: txt(s.valuesColor, "#ffffff"),
      });
    });

    const label = PROFILE_SHAPE_LABELS[ses.pattern] ?? "";
    if (onByDefault(s.showPattern) && label) {
      const f = num(s.patternLabelFontSize, 12);
      const anchor = ses.volumeByPrice.length ? ses.volumeByPrice[ses.volumeByPrice.length - 1].price : ses.highPrice;
      const y = Math.max(0, g.yPx(anchor) - num(s.patternLabelOffset, 8) - f - 10);
      out.pill = { text: label, x: bx, y, fontSize: f, color: txt(s.patternLabelColor, "#ffffff") };
    }
    look.sessions.push(out);
  });
  return look;
}

// ---- the chart's lines and labels

export interface ProfileLine {
  key: string;
  x: [number, number];
  y: [number, number];
  color: string;
  width: number;
  kind: "line";
  dash: string;
}

export interface ProfileLabel {
  key: string;
  x: number;
  y: number;
  text: string;
  color: string;
  fontSize: number;
  /** Where the text sits against its point. */
  align: "left" | "center" | "right";
  above: boolean;
}

/** The right end of a session as drawn: its end, or the last bar's open time when that is earlier. */
function drawnEnd(ses: VolumeProfileSession, lastBarX: number | undefined): number {
  return lastBarX !== undefined && lastBarX < ses.sessionEndX ? lastBarX : ses.sessionEndX;
}

/** The "vp" line group: POC, VAH/VAL and filter lines of every session not left of the view. */
export function profileLines(sessions: readonly VolumeProfileSession[], s: Rec, lastBarX: number | undefined, visibleMinX: number | undefined): ProfileLine[] {
  const out: ProfileLine[] = [];
  const onlyPoc = s.onlyPOC === true;
  const vaLines = !onlyPoc && onByDefault(s.showVAHLines) && (onByDefault(s.showValueArea) || s.hideProfile === true);
  const filters = onlyPoc ? [] : activeFilters(s);
  const pocColor = colorWithAlpha(txt(s.pocLineColor, "#ef4444"), clamp(1 - num(s.pocLineTransparency, 0) / 100, 0.01, 1));
  const vaColor = colorWithAlpha(txt(s.vahValLineColor, "#ffffff"), clamp(1 - num(s.vahValLineTransparency, 50) / 100, 0, 1));
  const line = (key: string, x0: number, x1: number, y: number, color: string, width: number, dash: string): ProfileLine => ({ key, x: [x0, x1], y: [y, y], color, width, kind: "line", dash });
  sessions.forEach((ses, i) => {
    if (visibleMinX !== undefined && drawnEnd(ses, lastBarX) <= visibleMinX) return;
    const vaEnd = ses.vahValRayEndX ?? ses.sessionEndX;
    if (onByDefault(s.showPOC)) out.push(line(`vp-poc-${i}`, ses.sessionStartX, ses.pocRayEndX ?? ses.sessionEndX, ses.poc, pocColor, num(s.pocLineWidth, 1), txt(s.pocLineStyle, "solid")));
    if (vaLines) {
      const w = num(s.vahValLineWidth, 1);
      const dash = txt(s.vahValLineStyle, "dot");
      out.push(line(`vp-vah-${i}`, ses.sessionStartX, vaEnd, ses.vah, vaColor, w, dash));
      out.push(line(`vp-val-${i}`, ses.sessionStartX, vaEnd, ses.val, vaColor, w, dash));
    }
    if (filters.length) {
      for (const row of ses.volumeByPrice) {
        const c = filterColor(filters, row.volume);
        if (c !== undefined) out.push(line(`vp-filter-${i}-${row.price}`, ses.sessionStartX, vaEnd, row.price, c, 1, txt(s.filterLineStyle, "solid")));
      }
    }
  });
  return out;
}

/** The label offset: 0.3 % of the bars' price span (at least 1e-9). */
export function labelOffset(bars: readonly IndicatorBar[]): number {
  let hi = -Infinity;
  let lo = Infinity;
  for (const b of bars) {
    if (b.h > hi) hi = b.h;
    if (b.l < lo) lo = b.l;
  }
  return Math.max(1e-9, bars.length ? (hi - lo) * 0.003 : 0);
}

/** The "POC", "VAH" and "VAL" labels of every session not left of the view. */
export function profileLabels(
  sessions: readonly VolumeProfileSession[],
  s: Rec,
  bars: readonly IndicatorBar[],
  visibleMinX: number | undefined,
  formatPrice: (p: number) => string,
): ProfileLabel[] {
  const out: ProfileLabel[] = [];
  const lastBarX = bars.length ? bars[bars.length - 1].x : undefined;
  const d = labelOffset(bars);
  const onlyPoc = s.onlyPOC === true;
  const color7 = (a: unknown, b: unknown, dflt: string) => txt(a, txt(b, dflt)).slice(0, 7);
  const at = (pos: unknown, start: number, end: number) => (pos === "left" ? start : pos === "center" ? (start + end) / 2 : end);
  const align = (pos: unknown): ProfileLabel["align"] => (pos === "left" ? "left" : pos === "center" ? "center" : "right");
  const above = (v: unknown) => v === undefined || v === "above";
  sessions.forEach((ses, i) => {
    if (visibleMinX !== undefined && drawnEnd(ses, lastBarX) <= visibleMinX) return;
    if (onByDefault(s.showPOC) && onByDefault(s.showPOCLabel)) {
      const end = ses.pocRayEndX ?? ses.sessionEndX;
      const up = above(s.pocLabelVerticalPosition);
      out.push({
        key: `vp-poc-label-${i}`,
        x: at(s.pocLabelPosition, ses.sessionStartX, end),
        y: ses.poc + (up ? d : -d),
        text: onByDefault(s.showPOCPrice) ? `POC ${formatPrice(ses.poc)}` : "POC",
        color: color7(s.pocLabelColor, s.pocLineColor, "#ef4444"),
        fontSize: num(s.pocLabelFontSize, 11),
        align: align(s.pocLabelPosition),
        above: up,
      });
    }
    if (!onlyPoc && onByDefault(s.showVAHVALLabels)) {
      const end = ses.vahValRayEndX ?? ses.sessionEndX;
      const up = above(s.vahValLabelVerticalPosition);
      const color = color7(s.vahValLabelColor, s.vahValLineColor, "#ffffff");
      const size = num(s.vahValLabelFontSize, 10);
      for (const [name, price, showPrice] of [["VAH", ses.vah, s.showVAHPrice], ["VAL", ses.val, s.showVALPrice]] as const) {
        out.push({
          key: `vp-${name.toLowerCase()}-label-${i}`,
          x: at(s.vahValLabelPosition, ses.sessionStartX, end),
          y: price + (up ? d : -d),
          text: onByDefault(showPrice) ? `${name} ${formatPrice(price)}` : name,
          color,
          fontSize: size,
          align: align(s.vahValLabelPosition),
          above: up,
        });
      }
    }
  });
  return out;
}

// ---- theme recolouring

/** The palette of a chart theme, with each colour's fallbacks. */
function palette(c: Record<string, unknown>) {
  const pick = (...xs: unknown[]) => xs.find((x) => typeof x === "string" && x !== "") as string;
  const up = pick(c.deltaPos, c.candleUpBg, "#22c55e");
  const down = pick(c.deltaNeg, c.candleDownBg, "#ef4444");
  const bid = pick(c.bid, up);
  const ask = pick(c.ask, down);
  const neutral = pick(c.neutral, c.profile, "#9ca3af");
  return {
    bid,
    ask,
    text: pick(c.text, "#e8e8ed"),
    profile: pick(c.profile, neutral),
    valueArea: pick(c.volumeArea, c.profile, neutral),
    imbalance: pick(c.imbalance, "#f59e0b"),
    strongBid: pick(c.strongBid, bid),
    strongAsk: pick(c.strongAsk, ask),
  };
}

/** Whether a background colour is light: 0.299 R + 0.587 G + 0.114 B above 150 (a non-#RRGGBB colour is dark). */
export function isLightBackground(bg: unknown): boolean {
  const m = typeof bg === "string" ? /^#([0-9a-fA-F]{6})$/.exec(bg) : null;
  if (!m) return false;
  const v = parseInt(m[1], 16);
  return 0.299 * ((v >> 16) & 255) + 0.587 * ((v >> 8) & 255) + 0.114 * (v & 255) > 150;
}

/**
 * The volume profile record rewritten from a theme's colours (other keys kept); the
 * record unchanged when the theme has no colours.
 */
export function recolorVolumeProfile<T extends Record<string, unknown>>(record: T, colors: Record<string, unknown> | undefined | null): T {
  if (!colors || typeof colors !== "object" || Object.keys(colors).length === 0) return record;
  const p = palette(colors);
  const light = isLightBackground(colors.background);
  const ld = <A, B>(a: A, b: B) => (light ? a : b);
  return {
    ...record,
    colorScheme: ld("blue", "heatmap"),
    profileColor: p.profile,
    vahValLineColor: p.profile,
    profileBackColor: "transparent",
    profileOpacity: ld(38, 56),
    valueAreaBackgroundOpacity: 100,
    valueAreaOutsideOpacity: ld(42, 56),
    pocLineTransparency: ld(8, 0),
    vahValLineTransparency: ld(36, 50),
    showPOCLabel: true,
    showVAHVALLabels: true,
    showPattern: true,
    showValues: false,
    valuesFontSize: ld(9, 10),
    pocLabelFontSize: ld(10, 11),
    vahValLabelFontSize: ld(9, 10),
    patternLabelFontSize: ld(10, 12),
    barCornerRadius: ld(6, 8),
    valueAreaColor: p.valueArea,
    pocLineColor: p.imbalance,
    pocLabelColor: p.imbalance,
    pocFilterColor: p.imbalance,
    vahValLabelColor: p.text,
    patternLabelColor: p.text,
    valuesColor: p.text,
    filter1Color: p.bid,
    filter2Color: p.ask,
    filter3Color: p.strongBid,
    filter4Color: p.strongAsk,
  };
}
