// The order-book heatmap's pure part: the colour scales, the matrix built over the
// visible bars (four columns a bar, one sampled book level a row, levels that trading
// ate through cut at the estimated moment they were hit), the colour map's stops,
// the hover table's values and the book-depth sums per depth band.

import { alignBarTime, intervalSeconds, type ChartBar, type HeatmapRow } from "../chart/helpers";

export interface ScaleStop {
  offset: number;
  color: string;
}

const stops = (...pairs: [number, string][]): ScaleStop[] => pairs.map(([offset, color]) => ({ offset, color }));

export const HEATMAP_SCALES: Readonly<Record<string, readonly ScaleStop[]>> = {
  viridis: stops([0, "#440154"], [0.2, "#31688E"], [0.4, "#26828E"], [0.55, "#1F9E89"], [0.7, "#35B779"], [0.85, "#6DCC73"], [1, "#FDE725"]),
  plasma: stops([0, "#0D0887"], [0.25, "#7E03A8"], [0.5, "#CC4778"], [0.75, "#F89540"], [1, "#F0F921"]),
  inferno: stops([0, "#000004"], [0.25, "#781C6D"], [0.5, "#BC3754"], [0.75, "#F98E09"], [1, "#FCFFA4"]),
  magma: stops([0, "#000004"], [0.25, "#721F81"], [0.5, "#B63679"], [0.75, "#F1605D"], [1, "#FCFDBF"]),
  cividis: stops([0, "#00224E"], [0.25, "#3B496C"], [0.5, "#707173"], [0.75, "#A59C74"], [1, "#FDE725"]),
};

export const HEATMAP_SCHEMES = ["viridis", "plasma", "inferno", "magma", "cividis"] as const;

/** A scheme name of the table; anything else counts as viridis. */
export function schemeOf(name: unknown): string {
  return typeof name === "string" && Object.prototype.hasOwnProperty.call(HEATMAP_SCALES, name) ? name : "viridis";
}

/** The stops of a scale (viridis for a name not in the table). */
export function heatmapScaleStops(scheme: unknown): ScaleStop[] {
  return HEATMAP_SCALES[schemeOf(scheme)].map((s) => ({ ...s }));
}

const rgbOf = (hex: string): [number, number, number] => [parseInt(hex.slice(1, 3), 16), parseInt(hex.slice(3, 5), 16), parseInt(hex.slice(5, 7), 16)];
const hex2 = (n: number) => n.toString(16).padStart(2, "0");

/** The scale's colour of a value against a maximum; nothing to show gives a dim white. */
export function heatmapScaleColor(value: number, max: number, scheme: unknown = "viridis"): string {
  if (!(value > 0) || !(max > 0)) return "rgba(255,255,255,0.6)";
  const s = HEATMAP_SCALES[schemeOf(scheme)];
  const m = Math.min(1, value / max);
  let i = 0;
  while (i < s.length - 1 && s[i + 1].offset < m) i++;
  if (i === s.length - 1) return s[i].color;
  const a = s[i];
  const b = s[i + 1];
  const f = (m - a.offset) / (b.offset - a.offset);
  const ca = rgbOf(a.color);
  const cb = rgbOf(b.color);
  return `#${[0, 1, 2].map((k) => hex2(Math.round(ca[k] + (cb[k] - ca[k]) * f))).join("")}`;
}

/** The colour map's stops as fractions of the colour maximum: small sizes stay invisible and fade in. */
export function heatmapGradientStops(scheme: unknown): ScaleStop[] {
  const s = HEATMAP_SCALES[schemeOf(scheme)];
  const [r, g, b] = rgbOf(s[0].color);
  return [
    { offset: 0, color: "transparent" },
    { offset: 0.06, color: "transparent" },
    { offset: 0.1, color: `rgba(${r},${g},${b},0.4)` },
    { offset: 0.18, color: s[0].color },
    ...s.slice(1).map((x) => ({ ...x })),
  ];
}

/** The hover table's and the slider's number text: 1000 and more in whole thousands with "K". */
export function formatHeatmapValue(v: number): string {
  return v >= 1000 ? `${Math.round(v / 1000)}K` : `${Math.round(v)}`;
}

// ---------------------------------------------------------------------------
// Settings

export interface HeatmapSettings {
  enabled?: boolean;
  opacity?: number;
  colorScheme?: string;
  lowSize?: number;
  peakSize?: number;
  sliderMax?: number;
}

/** What the layer draws with: the effective record (none while all indicators are hidden) over the fallbacks. */
export function layerSettings(effective: HeatmapSettings | undefined) {
  const h = effective ?? {};
  const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  return {
    enabled: h.enabled === true,
    opacity: num(h.opacity, 0.5),
    colorScheme: schemeOf(h.colorScheme),
    lowSize: Math.max(0, num(h.lowSize, 0)),
    peakSize: Math.max(0, num(h.peakSize, 0)),
  };
}

// ---------------------------------------------------------------------------
// The matrix

export interface HeatmapLayout {
  snaps: (HeatmapRow | null)[];
  candleXs: number[];
  pg: number;
}

export interface HeatmapMatrix {
  layout: HeatmapLayout;
  /** Cells per row (four a visible bar) and rows. */
  width: number;
  height: number;
  xStart: number;
  xStep: number;
  yStart: number;
  yStep: number;
  /** Row-major cells, row 0 the lowest price; NaN for an empty cell (a view of the scratch buffer when one was given). */
  z: Float64Array;
  /** The largest size drawn, or 1 when none. */
  observedPeak: number;
}

const MAX_ROWS = 2000;

/** The share of a bar's time at which its price path reached p (rising bars go open, low, high, close). */
export function touchFraction(p: number, bar: Pick<ChartBar, "o" | "h" | "l" | "c">): number {
  const { o, h, l, c } = bar;
  if (h <= l) return 0.5;
  if (c >= o) {
    if (p <= o) return o === l ? 0 : Math.min(0.3, ((o - p) / (o - l)) * 0.3);
    return 0.3 + ((p - l) / (h - l)) * 0.4;
  }
  if (p >= o) return h === o ? 0 : Math.min(0.3, ((p - o) / (h - o)) * 0.3);
  return 0.3 + ((h - p) / (h - l)) * 0.4;
}

/** The resting size of a snapshot at a price: the one level nearest to it, 0 outside the book. */
export function sampleSize(snap: HeatmapRow, p: number, matrixStep: number): number {
  const pg = snap.pg > 0 ? snap.pg : matrixStep;
  const j = Math.round((p - snap.minp) / pg);
  if (j < 0 || !snap.s || j >= snap.s.length) return 0;
  const v = snap.s[j];
  return typeof v === "number" && Number.isFinite(v) ? v : 0;
}

/** The price rows of a range: at most 2000 before alignment (coarser by powers of two), aligned, a multiple of 50. */
export function matrixRows(minP: number, maxP: number, step: number): { step: number; yStart: number; rows: number } {
  let n = Math.max(1, Math.ceil((maxP - minP) / step));
  if (n > MAX_ROWS) {
    let f = 1;
    const need = Math.ceil(n / MAX_ROWS);
    while (f < need) f *= 2;
    step *= f;
  }
  const yStart = Math.floor(minP / step) * step;
  n = Math.max(1, Math.ceil((maxP - yStart) / step));
  n = Math.ceil(n / 50) * 50;
  return { step, yStart, rows: n };
}

/** Which cells of a reused buffer the last build wrote: per bar column its row span; every other cell holds NaN. */
interface ScratchState {
  width: number;
  height: number;
  bars: number;
  from: Int32Array;
  to: Int32Array;
}
const scratchStates = new WeakMap<Float64Array, ScratchState>();

/** The bars in ascending time, copied and sorted only when they come out of order. */
function barsInOrder(visibleBars: readonly ChartBar[]): readonly ChartBar[] {
  for (let i = 1; i < visibleBars.length; i++) {
    if (!(visibleBars[i].x >= visibleBars[i - 1].x)) return [...visibleBars].sort((a, b) => a.x - b.x);
  }
  return visibleBars;
}

/** The last index whose bar time is t, or -1 (bars ascending). */
function barIndexAt(xs: Float64Array, t: number): number {
  let lo = 0;
  let hi = xs.length - 1;
  if (!(t >= xs[0] && t <= xs[hi])) return -1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (xs[mid] <= t) lo = mid;
    else hi = mid - 1;
  }
  return xs[lo] === t ? lo : -1;
}

/** What a build's row walks share: the cells, the grid, the per-bar data and the running state. */
interface Pass {
  z: Float64Array;
  width: number;
  yStart: number;
  yStep: number;
  low: number;
  cut1: number;
  bars: readonly ChartBar[];
  books: (number[] | null)[];
  origin: Float64Array;
  inv: Float64Array;
  next: Int32Array;
  counted: Uint8Array;
  base: Int32Array;
  consumed: Uint8Array;
  consumedSize: Float64Array;
  peak: number;
}

/** Bars a walk of resting rows takes at a time. */
const GROUP = 4;

/** All rows of one bar: span a..b, level run va..vb, price range ha..hb. */
function barRows(pass: Pass, k: number, a: number, va: number, vb: number, ha: number, hb: number, b: number) {
  emptyRows(pass, k, a, Math.min(b, va - 1));
  emptyRows(pass, k, Math.max(a, vb + 1), b);
  restingRows(pass, k, va, ha - 1);
  hitRows(pass, k, ha, hb);
  restingRows(pass, k, hb + 1, vb);
}

function emptyRows(pass: Pass, k: number, r0: number, r1: number) {
  const { z, width } = pass;
  for (let r = r0, cell = r0 * width + k * 4; r <= r1; r++, cell += width) z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = NaN;
}

/** A finite size at or above the low cut, else 0 (NaN and the infinities leave x - x not 0). */
const sizeOf = (x: unknown, low: number): number => (typeof x === "number" && x - x === 0 && x >= low ? x : 0);

/** A held row's size v: v when it is above the cut's threshold (the cut then ends), else 0; the threshold is never negative. */
function lifted(v: number, r: number, consumed: Uint8Array, consumedSize: Float64Array, cut1: number): number {
  if (v > Math.max(cut1, 0.5 * consumedSize[r])) {
    consumed[r] = 0;
    consumedSize[r] = 0;
    return v;
  }
  return 0;
}

/** Rows of one bar away from its price range: each shows its level unless the row's cut holds it hidden. */
function restingRows(pass: Pass, k: number, r0: number, r1: number) {
  if (r0 > r1) return;
  const { z, width, low, cut1, consumed, consumedSize } = pass;
  const book = pass.books[k]!;
  let peak = pass.peak;
  let cell = r0 * width + k * 4;
  if (pass.counted[k] === 1) {
    for (let r = r0, j = pass.base[k] + r0; r <= r1; r++, j++, cell += width) {
      let v = sizeOf(book[j], low);
      if (consumed[r] === 1) v = lifted(v, r, consumed, consumedSize, cut1);
      if (v > 0) {
        z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = v;
        if (v > peak) peak = v;
      } else z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = NaN;
    }
  } else {
    const { yStart, yStep } = pass;
    const o = pass.origin[k];
    const f = pass.inv[k];
    for (let r = r0; r <= r1; r++, cell += width) {
      let v = sizeOf(book[Math.round((yStart + r * yStep - o) * f)], low);
      if (consumed[r] === 1) v = lifted(v, r, consumed, consumedSize, cut1);
      if (v > 0) {
        z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = v;
        if (v > peak) peak = v;
      } else z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = NaN;
    }
  }
  pass.peak = peak;
}

/** Rows where the GROUP bars from k all show resting levels, the bars' cells of a row written together. */
function groupRestingRows(pass: Pass, k: number, r0: number, r1: number) {
  if (r0 > r1) return;
  const { counted } = pass;
  if (counted[k] !== 1 || counted[k + 1] !== 1 || counted[k + 2] !== 1 || counted[k + 3] !== 1) {
    roundedGroupRestingRows(pass, k, r0, r1);
    return;
  }
  const { width, low, books, base } = pass;
  const b1 = books[k]!;
  const b2 = books[k + 1]!;
  const b3 = books[k + 2]!;
  const b4 = books[k + 3]!;
  const d2 = base[k + 1] - base[k];
  const d3 = base[k + 2] - base[k];
  const d4 = base[k + 3] - base[k];
  let peak = pass.peak;
  for (let r = r0, j = base[k] + r0, cell = r0 * width + k * 4; r <= r1; r++, j++, cell += width) {
    peak = putGroupRow(pass, r, cell, sizeOf(b1[j], low), sizeOf(b2[j + d2], low), sizeOf(b3[j + d3], low), sizeOf(b4[j + d4], low), peak);
  }
  pass.peak = peak;
}

/** groupRestingRows where a row's level is rounded from its price (a counted level comes out the same). */
function roundedGroupRestingRows(pass: Pass, k: number, r0: number, r1: number) {
  const { width, yStart, yStep, low, books, origin, inv } = pass;
  const b1 = books[k]!;
  const b2 = books[k + 1]!;
  const b3 = books[k + 2]!;
  const b4 = books[k + 3]!;
  const o1 = origin[k];
  const o2 = origin[k + 1];
  const o3 = origin[k + 2];
  const o4 = origin[k + 3];
  const f1 = inv[k];
  const f2 = inv[k + 1];
  const f3 = inv[k + 2];
  const f4 = inv[k + 3];
  let peak = pass.peak;
  for (let r = r0, cell = r0 * width + k * 4; r <= r1; r++, cell += width) {
    const p = yStart + r * yStep;
    const v1 = sizeOf(b1[Math.round((p - o1) * f1)], low);
    const v2 = sizeOf(b2[Math.round((p - o2) * f2)], low);
    const v3 = sizeOf(b3[Math.round((p - o3) * f3)], low);
    const v4 = sizeOf(b4[Math.round((p - o4) * f4)], low);
    peak = putGroupRow(pass, r, cell, v1, v2, v3, v4, peak);
  }
  pass.peak = peak;
}

/**
 * Lays a row's resting sizes of the four bars of a group into its cells, each lifted as the bars
 * before it in time left the row's level; gives the peak with them (the sizes are 0 or above).
 */
function putGroupRow(pass: Pass, r: number, cell: number, v1: number, v2: number, v3: number, v4: number, peak: number): number {
  const { z, cut1, consumed, consumedSize } = pass;
    if (consumed[r] === 1) {
      v1 = lifted(v1, r, consumed, consumedSize, cut1);
      if (consumed[r] === 1) {
        v2 = lifted(v2, r, consumed, consumedSize, cut1);
        if (consumed[r] === 1) {
          v3 = lifted(v3, r, consumed, consumedSize, cut1);
          if (consumed[r] === 1) v4 = lifted(v4, r, consumed, consumedSize, cut1);
        }
      }
    }
    put4(z, cell, v1);
    put4(z, cell + 4, v2);
    put4(z, cell + 8, v3);
    put4(z, cell + 12, v4);
  return Math.max(peak, v1, v2, v3, v4);
}

/** A resting cell's four columns: size v, or empty for none. */
function put4(z: Float64Array, cell: number, v: number) {
  if (v > 0) z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = v;
  else z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = NaN;
}

/** Rows of one bar inside its price range: a level the next book holds much less of counts as taken at the bar's touch. */
function hitRows(pass: Pass, k: number, r0: number, r1: number) {
  if (r0 > r1) return;
  const { z, width, yStart, yStep, low, cut1, consumed, consumedSize } = pass;
  const book = pass.books[k]!;
  const o = pass.origin[k];
  const f = pass.inv[k];
  const cnt = pass.counted[k] === 1;
  const q = pass.base[k];
  const bar = pass.bars[k];
  const n = pass.next[k];
  const nextBook = n >= 0 ? pass.books[n]! : null;
  const no = n >= 0 ? pass.origin[n] : 0;
  const nf = n >= 0 ? pass.inv[n] : 0;
  let peak = pass.peak;
  for (let r = r0; r <= r1; r++) {
    const cell = r * width + k * 4;
    const p = yStart + r * yStep;
    let v = sizeOf(book[cnt ? q + r : Math.round((p - o) * f)], low);
    // a held row stays empty; a lifted one may be taken again
    if (consumed[r] === 1) v = lifted(v, r, consumed, consumedSize, cut1);
    if (v > 0) {
      // the last column drawn: all four, or up to the hit column of a consumed level
      let hit = 3;
      let later = 0;
      if (nextBook !== null) {
        const jn = Math.round((p - no) * nf);
        if (jn >= 0 && jn < nextBook.length) {
          const y = nextBook[jn];
          if (typeof y === "number" && y === y && y !== Infinity && y !== -Infinity) later = y;
        }
      }
      const ratio = later / v;
      if (ratio < 0.2) {
        consumed[r] = 1;
        consumedSize[r] = v;
        hit = Math.max(0, Math.floor(touchFraction(p, bar) * 4));
      } else if (ratio < 0.8) v = later;
      if (!(hit >= 3)) {
        z[cell] = v;
        z[cell + 1] = hit >= 1 ? v : NaN;
        z[cell + 2] = hit >= 2 ? v : NaN;
        z[cell + 3] = NaN;
        if (v > peak) peak = v;
        continue;
      }
    }
    if (v > 0) {
      z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = v;
      if (v > peak) peak = v;
    } else z[cell] = z[cell + 1] = z[cell + 2] = z[cell + 3] = NaN;
  }
  pass.peak = peak;
}

/** The first row of [lo, hi] whose upper edge lies above `price`, hi + 1 when none (the test only turns true as rows rise). */
function firstRowAbove(price: number, yStart: number, yStep: number, half: number, lo: number, hi: number): number {
  let r = Math.floor((price - half - yStart) / yStep);
  if (!(r >= lo)) r = lo;
  if (!(r <= hi + 1)) r = hi + 1;
  while (r > lo && yStart + (r - 1) * yStep + half > price) r--;
  while (r <= hi && !(yStart + r * yStep + half > price)) r++;
  return r;
}

/** The last row of [lo, hi] whose lower edge lies below `price`, lo - 1 when none (the test only turns false as rows rise). */
function lastRowBelow(price: number, yStart: number, yStep: number, half: number, lo: number, hi: number): number {
  let r = Math.ceil((price + half - yStart) / yStep);
  if (!(r <= hi)) r = hi;
  if (!(r >= lo - 1)) r = lo - 1;
  while (r < hi && yStart + (r + 1) * yStep - half < price) r++;
  while (r >= lo && !(yStart + r * yStep - half < price)) r--;
  return r;
}

/**
 * The matrix over the visible bars, or null when a build cannot go on (the first record
 * without levels or step, no visible bars, none with a snapshot, bounds not finite).
 *
 * The work is linear in bars times book levels: a bar's cells are computed only on the
 * rows its own book covers (rows outside it stay empty and leave the cut state alone).
 * With `scratch` the cells are built in that buffer, which then belongs to the builds:
 * the next build with it clears only the cells the previous one wrote, so the buffer
 * must not be written to elsewhere.
 */
export function buildHeatmapMatrix(
  snapshots: readonly HeatmapRow[],
  visibleBars: readonly ChartBar[],
  interval: string,
  lowSize = 0,
  scratch?: Float64Array,
): HeatmapMatrix | null {
  const first = snapshots[0];
  if (!first || !first.s || first.s.length === 0 || !(first.pg > 0)) return null;
  if (visibleBars.length === 0) return null;
  const bars = barsInOrder(visibleBars);
  const nb = bars.length;
  const I = intervalSeconds(interval);
  const xs = new Float64Array(nb);
  for (let i = 0; i < nb; i++) xs[i] = bars[i].x;
  // the latest snapshot of each bar; the plain alignment inlined (weeks have their own origin)
  const plainAlign = I > 0 && !interval.endsWith("w");
  const kept: (HeatmapRow | null)[] = new Array<HeatmapRow | null>(nb).fill(null);
  for (let i = 0; i < snapshots.length; i++) {
    const s = snapshots[i];
    const at = plainAlign ? Math.floor(s.t / I) * I : alignBarTime(s.t, interval);
    const k = barIndexAt(xs, at);
    if (k < 0) continue;
    const held = kept[k];
    if (!held || s.t >= held.t) kept[k] = s;
  }
  let any = false;
  let step = first.pg;
  let minP = Infinity;
  let maxP = -Infinity;
  const snaps: (HeatmapRow | null)[] = new Array<HeatmapRow | null>(nb);
  for (let i = 0; i < nb; i++) {
    const s = kept[i];
    if (!s) {
      snaps[i] = null;
      continue;
    }
    any = true;
    if (s.pg > step) step = s.pg;
    if (s.minp < minP) minP = s.minp;
    if (s.maxp > maxP) maxP = s.maxp;
    // a record of one shape (a spread copy costs more than the rest of this loop)
    snaps[i] = { t: xs[i], pg: s.pg, s: s.s, lp: s.lp, si: s.si, minp: s.minp, maxp: s.maxp };
  }
  if (!any || !Number.isFinite(minP) || !Number.isFinite(maxP)) return null;
  const grid = matrixRows(minP, maxP, step);
  const yStep = grid.step;
  const yStart = grid.yStart;
  const height = grid.rows;
  const candleXs = new Array<number>(nb);
  for (let i = 0; i < nb; i++) candleXs[i] = xs[i];
  const layout: HeatmapLayout = { snaps, candleXs, pg: yStep };
  const width = nb * 4;
  const cells = width * height;

  // per bar, once: its book with its origin and step, the rows it covers, the next bar with a book
  const books: (number[] | null)[] = new Array<number[] | null>(nb);
  const origin = new Float64Array(nb);
  const inv = new Float64Array(nb);
  const from = new Int32Array(nb);
  const to = new Int32Array(nb).fill(-1);
  for (let k = 0; k < nb; k++) {
    const sn = snaps[k];
    if (!sn) {
      books[k] = null;
      continue;
    }
    const book = sn.s ?? [];
    books[k] = book;
    const pg = sn.pg > 0 ? sn.pg : yStep;
    origin[k] = sn.minp;
    inv[k] = 1 / pg;
    if (book.length === 0) continue;
    // a row samples level round((p - origin) / pg): a row or two of margin, the exact test in the walk
    const lo = Math.floor((sn.minp - pg - yStart) / yStep) - 1;
    const hi = Math.ceil((sn.minp + book.length * pg - yStart) / yStep) + 1;
    if (!(lo <= hi)) continue;
    from[k] = Math.max(0, lo);
    to[k] = Math.min(height - 1, hi);
  }
  const next = new Int32Array(nb).fill(-1);
  for (let k = nb - 2; k >= 0; k--) next[k] = snaps[k + 1] ? k + 1 : next[k + 1];

  // the cells: every cell outside the spans just found must hold NaN
  let z: Float64Array;
  if (scratch && scratch.length >= cells) {
    z = scratch.subarray(0, cells);
    const prev = scratchStates.get(scratch);
    if (!prev) scratch.fill(NaN);
    else clearPrevious(scratch, prev, width, nb, from, to);
    scratchStates.set(scratch, { width, height, bars: nb, from, to });
  } else {
    z = new Float64Array(cells).fill(NaN);
  }

  const half = yStep / 2;
  // per bar, once: how a row finds its level (counted: level = base + row, else rounded), the run
  // of rows with a level of its book [runLo, runHi] (a row's level rises with the row; the rows
  // around the run draw nothing and leave the cut state alone) and inside it the rows of the bar's
  // price range [hitLo, hitHi], where a level can be taken (both tests rise or fall with the row)
  const counted = new Uint8Array(nb);
  const base = new Int32Array(nb);
  const runLo = new Int32Array(nb);
  const runHi = new Int32Array(nb);
  const hitLo = new Int32Array(nb);
  const hitHi = new Int32Array(nb);
  for (let k = 0; k < nb; k++) {
    const a = from[k];
    const b = to[k];
    if (a > b) continue;
    const len = books[k]!.length;
    const o = origin[k];
    const f = inv[k];
    // where the rows step through the book one level a row from a whole level, the level is counted, not rounded
    const q0 = (yStart - o) * f;
    const cnt = yStep * f === 1 && Number.isInteger(q0) && Math.abs(q0) < 2 ** 30;
    const q = cnt ? q0 | 0 : 0;
    counted[k] = cnt ? 1 : 0;
    base[k] = q;
    let va = a;
    while (va <= b && (cnt ? q + va : Math.round((yStart + va * yStep - o) * f)) < 0) va++;
    let vb = b;
    while (vb >= va && (cnt ? q + vb : Math.round((yStart + vb * yStep - o) * f)) >= len) vb--;
    runLo[k] = va;
    runHi[k] = vb;
    let ha = va <= vb ? firstRowAbove(bars[k].l, yStart, yStep, half, va, vb) : vb + 1;
    let hb = va <= vb ? lastRowBelow(bars[k].h, yStart, yStep, half, va, vb) : vb;
    if (ha > hb) {
      ha = vb + 1;
      hb = vb;
    }
    hitLo[k] = ha;
    hitHi[k] = hb;
  }

  // sizes below the low cut count as none (0 without one: a negative size draws nothing either way)
  const pass: Pass = {
    z,
    width,
    yStart,
    yStep,
    low: lowSize > 0 ? lowSize : 0,
    cut1: lowSize > 0 ? 1.5 * lowSize : 0,
    bars,
    books,
    origin,
    inv,
    next,
    counted,
    base,
    // the consumed-level cut of each row, carried from bar to bar
    consumed: new Uint8Array(height),
    consumedSize: new Float64Array(height),
    peak: 0,
  };
  // four bars at a time (their cells of a row fill two cache lines): the rows below all their
  // price ranges and those above them where all four show resting levels in one walk, then
  // each bar's other rows bar by bar; a row meets the bars in time order either way
  for (let k = 0; k < nb; k += GROUP) {
    const end = Math.min(nb, k + GROUP);
    let full = end - k === GROUP;
    for (let i = k; full && i < end; i++) full = from[i] <= to[i];
    if (!full) {
      for (let i = k; i < end; i++) if (from[i] <= to[i]) barRows(pass, i, from[i], runLo[i], runHi[i], hitLo[i], hitHi[i], to[i]);
      continue;
    }
    // below: [lo0, lo1], above: [hi0, hi1] (each bar's own range lies between them)
    let lo0 = runLo[k];
    let lo1 = hitLo[k] - 1;
    let hi0 = hitHi[k] + 1;
    let hi1 = runHi[k];
    for (let i = k + 1; i < end; i++) {
      lo0 = Math.max(lo0, runLo[i]);
      lo1 = Math.min(lo1, hitLo[i] - 1);
      hi0 = Math.max(hi0, hitHi[i] + 1);
      hi1 = Math.min(hi1, runHi[i]);
    }
    if (lo0 > lo1) {
      lo0 = height;
      lo1 = height - 1;
    }
    if (hi0 > hi1) {
      hi0 = height;
      hi1 = height - 1;
    }
    groupRestingRows(pass, k, lo0, lo1);
    groupRestingRows(pass, k, hi0, hi1);
    for (let i = k; i < end; i++) {
      const a = from[i];
      const b = to[i];
      const va = runLo[i];
      const vb = runHi[i];
      const ha = hitLo[i];
      const hb = hitHi[i];
      emptyRows(pass, i, a, Math.min(b, va - 1));
      emptyRows(pass, i, Math.max(a, vb + 1), b);
      hitRows(pass, i, ha, hb);
      // the resting rows outside the two walks (either may be empty, or hold all of a side)
      restingRows(pass, i, va, Math.min(ha - 1, lo0 - 1));
      restingRows(pass, i, Math.max(va, lo1 + 1), ha - 1);
      restingRows(pass, i, hb + 1, Math.min(vb, hi0 - 1));
      restingRows(pass, i, Math.max(hb + 1, hi1 + 1), vb);
    }
  }
  const peak = pass.peak;
  return {
    layout,
    width,
    height,
    xStart: xs[0] - I / 2,
    xStep: I / 4,
    yStart,
    yStep,
    z,
    observedPeak: peak > 0 ? peak : 1,
  };
}

/** Sets back to NaN the cells the previous build wrote that this one's spans do not cover. */
function clearPrevious(buf: Float64Array, prev: ScratchState, width: number, nb: number, from: Int32Array, to: Int32Array) {
  // other widths put every cell elsewhere: one fill over the previous grid beats a call per cell run
  if (prev.width !== width) {
    buf.fill(NaN, 0, prev.width * prev.height);
    return;
  }
  const w = width;
  const nan4 = (i: number) => {
    buf[i] = buf[i + 1] = buf[i + 2] = buf[i + 3] = NaN;
  };
  for (let k = 0; k < prev.bars; k++) {
    const a = prev.from[k];
    const b = prev.to[k];
    if (a > b) continue;
    const col = k * 4;
    if (k < nb && from[k] <= to[k]) {
      // only the rows outside the new span
      for (let r = a; r <= b && r < from[k]; r++) nan4(r * w + col);
      for (let r = Math.max(a, to[k] + 1); r <= b; r++) nan4(r * w + col);
    } else {
      for (let r = a; r <= b; r++) nan4(r * w + col);
    }
  }
}

/** The size that takes the top colour: the chosen peak, else the largest drawn. */
export const colorMaximum = (peakSize: number, observedPeak: number) => (peakSize > 0 ? peakSize : observedPeak);

// ---------------------------------------------------------------------------
// The hover table

export interface HeatmapTooltipState {
  rows: { price: number; values: number[] }[];
  timeLabels: string[];
  left: number;
  top: number;
}

/** A bar time as local hours and minutes; 1e12 and more counts as milliseconds. */
export function tooltipTimeLabel(t: number): string {
  const d = new Date(t >= 1e12 ? t : t * 1000);
  return `${String(d.getHours()).padStart(2, "0")}:${String(d.getMinutes()).padStart(2, "0")}`;
}

/** The table's rows and columns at a time and price, or null when it hides. */
export function tooltipTable(layout: HeatmapLayout | null, time: number, price: number, intervalSec: number): Omit<HeatmapTooltipState, "left" | "top"> | null {
  if (!layout || layout.candleXs.length === 0) return null;
  const xs = layout.candleXs;
  let best = 0;
  for (let i = 1; i < xs.length; i++) if (Math.abs(xs[i] - time) < Math.abs(xs[best] - time)) best = i;
  if (Math.abs(xs[best] - time) > intervalSec) return null;
  const ref = layout.snaps[best] ?? layout.snaps.find((s) => s) ?? null;
  if (!ref) return null;
  let from = 0;
  let to = xs.length;
  if (xs.length > 3) {
    from = Math.min(Math.max(0, best - 1), xs.length - 3);
    to = from + 3;
  }
  const cols: number[] = [];
  for (let i = from; i < to; i++) cols.push(i);
  const L = Math.round((price - ref.minp) / layout.pg);
  const rows: { price: number; values: number[] }[] = [];
  for (let lv = L - 2; lv <= L + 2; lv++) {
    const p = ref.minp + lv * layout.pg;
    rows.push({ price: p, values: cols.map((i) => (layout.snaps[i] ? sampleSize(layout.snaps[i]!, p, layout.pg) : 0)) });
  }
  rows.sort((a, b) => b.price - a.price);
  return { rows, timeLabels: cols.map((i) => tooltipTimeLabel(xs[i])) };
}

// ---------------------------------------------------------------------------
// The scale slider

/** The slider's properties from the tab's own record and the latest build's peak. */
export function sliderProps(own: HeatmapSettings | undefined, observedPeak: number) {
  const h = own ?? {};
  const P = Math.max(1, observedPeak);
  const low = typeof h.lowSize === "number" ? h.lowSize : 0;
  const peak = typeof h.peakSize === "number" ? h.peakSize : P;
  const F = Math.max(P, typeof h.lowSize === "number" ? h.lowSize : 0, typeof h.peakSize === "number" ? h.peakSize : P, 1);
  const max = typeof h.sliderMax === "number" ? Math.max(h.sliderMax, F) : F;
  return { low, peak, max, colorScheme: schemeOf(h.colorScheme) };
}

/** The indicator settings after a slider change: the scale end only grows. */
export function withSliderChange<S extends Record<string, unknown>>(settings: S | undefined, low: number, peak: number, observedPeak: number): S {
  const all = (settings ?? {}) as Record<string, unknown>;
  const h = (all.heatmap ?? {}) as HeatmapSettings;
  const F2 = Math.max(Math.max(1, observedPeak), low, peak, 1);
  const sliderMax = typeof h.sliderMax === "number" ? Math.max(h.sliderMax, F2) : F2;
  return { ...all, heatmap: { ...h, lowSize: low, peakSize: peak, sliderMax } } as unknown as S;
}

/** Slider positions in per cent of the scale end. */
export function sliderPositions(low: number, peak: number, max: number) {
  const E = Math.max(1, max);
  const lowPos = Math.min(100, (low / E) * 100);
  const peakPos = Math.min(100, Math.max(lowPos, (peak / E) * 100));
  return { E, lowPos, peakPos };
}

/** The value under the pointer on the bar. */
export function sliderValueAt(pointerX: number, barLeft: number, barWidth: number, max: number): number {
  const f = barWidth > 0 ? Math.min(1, Math.max(0, (pointerX - barLeft) / barWidth)) : 0;
  return Math.round(f * Math.max(1, max));
}

/** A thumb's new value: low stays below peak, peak above low. */
export const clampLow = (value: number, peak: number) => Math.max(0, Math.min(value, peak - 1));
export const clampPeak = (value: number, low: number) => Math.max(value, low + 1);

/** A click on the bar moves the nearer thumb (low below the midpoint). */
export function sliderClick(value: number, low: number, peak: number): { low: number; peak: number } {
  return value < (low + peak) / 2 ? { low: clampLow(value, peak), peak } : { low, peak: clampPeak(value, low) };
}

// ---------------------------------------------------------------------------
// Book depth sums

export const BOOK_DEPTH_BANDS = [0.5, 1, 2, 3, 5, 10, 20] as const;

export interface BookDepthSums {
  t: number;
  bs: number[];
  as: number[];
}

export function computeBookDepthSums(snapshots: readonly HeatmapRow[], interval: string): BookDepthSums[] {
  const byBar = new Map<number, HeatmapRow>();
  for (const s of snapshots) byBar.set(alignBarTime(s.t, interval), s);
  const out: BookDepthSums[] = [];
  for (const [t, s] of byBar) {
    if (!s.s || s.s.length === 0 || !(s.pg > 0) || !(s.lp > 0)) continue;
    const len = s.s.length;
    const a = Math.min(Math.max(s.si, 0), len - 1);
    const bs: number[] = [];
    const as: number[] = [];
    for (const r of BOOK_DEPTH_BANDS) {
      const e = (s.lp * r) / 100;
      const from = Math.max(0, Math.ceil((s.lp - e - s.minp) / s.pg));
      const to = Math.min(len, Math.floor((s.lp + e - s.minp) / s.pg) + 1);
      let bid = 0;
      let ask = 0;
      for (let j = from; j < a; j++) bid += s.s[j] ?? 0;
      for (let j = a; j < to; j++) ask += s.s[j] ?? 0;
      bs.push(bid);
      as.push(ask);
    }
    out.push({ t, bs, as });
  }
  return out.sort((x, y) => x.t - y.t);
}
