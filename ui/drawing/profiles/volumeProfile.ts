// Volume profiles: the histogram of traded volume by price over a period of bars
// (session profiles, one per calendar period or over the last N bars) or over a free
// time and price window (range profiles), with the point of control, the value area,
// the naked-POC ray and a shape class. Pure functions: no state, a fresh result for
// every call.

import type { IndicatorBar, IndicatorContext, IndicatorResults } from "../../indicators";

/** The settings record of a volume profile (all keys optional; absent keys read as their defaults). */
export interface VolumeProfileSettings {
  enabled?: boolean;
  periodType?: string;
  customBarsCount?: number;
  maxPeriodsBack?: number;
  valueAreaPct?: number;
  priceLevelGrouping?: number;
  sessionStartUtcHour?: number;
  extendNakedPOC?: boolean;
  [key: string]: unknown;
}

/** One histogram row: its centre price (a multiple of the row height) and its volume. */
export interface ProfileRow {
  price: number;
  volume: number;
}

export type ProfileShape = "PShape" | "BShape" | "DShape" | "DoubleDShape" | "BellShape" | "InvertedBell" | "none";

/** One computed profile. */
export interface VolumeProfileSession {
  sessionStartX: number;
  sessionEndX: number;
  pocRayEndX: number;
  /** Absent means `sessionEndX`. */
  vahValRayEndX?: number;
  startBarIdx: number;
  endBarIdx: number;
  poc: number;
  vah: number;
  val: number;
  /** Ascending by price. */
  volumeByPrice: ProfileRow[];
  totalVolume: number;
  maxVolume: number;
  highPrice: number;
  lowPrice: number;
  pattern: ProfileShape;
  priceStepPerBar: number;
}

/** A free window for a range profile: times in seconds (inclusive), optional price bounds. */
export interface ProfileRange {
  startX: number;
  endX: number;
  priceMin?: number;
  priceMax?: number;
}

export const PERIOD_TYPES = ["M1", "M5", "M15", "M30", "H1", "H4", "D1", "W1", "MN", "CustomBars"] as const;

const MIN_STEP = 1e-12;
const NAKED_POC_SEARCH = 1000;
const DAY = 86400;
const WEEK = 7 * DAY;

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const positive = (v: unknown): number | undefined => {
  const n = num(v);
  return n !== undefined && n > 0 ? n : undefined;
};
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** The price step of the rows before grouping: cluster step, else tick size, else the given step; never below 1e-12. */
export function profilePriceStep(context: IndicatorContext | undefined, priceStep?: number): number {
  const s = positive(context?.clusterPriceStep) ?? positive(context?.tickSize) ?? positive(priceStep) ?? MIN_STEP;
  return Math.max(MIN_STEP, s);
}

/** Price steps per row: at least 1. */
export function rowGrouping(settings: VolumeProfileSettings | undefined): number {
  return Math.max(1, num(settings?.priceLevelGrouping) ?? 1);
}

/** The value area's share of the volume: `valueAreaPct` / 100 (70 when absent) clamped to 0.5..0.95. */
export function valueAreaShare(settings: VolumeProfileSettings | undefined): number {
  return clamp((num(settings?.valueAreaPct) ?? 70) / 100, 0.5, 0.95);
}

/** The UTC hour periods of a day or longer begin at: rounded, clamped to 0..23, 0 when absent. */
export function sessionStartHour(settings: VolumeProfileSettings | undefined): number {
  return clamp(Math.round(num(settings?.sessionStartUtcHour) ?? 0), 0, 23);
}

/** The nearest whole multiple of `q` to `p`; an exact half goes up. */
export function snapPrice(p: number, q: number): number {
  return Math.floor(p / q + 0.5) * q;
}

// ---- periods

const FIXED_PERIODS: Record<string, number> = { M1: 60, M5: 300, M15: 900, M30: 1800, H1: 3600, H4: 14400 };

/**
 * The start and end (seconds, UTC) of the calendar period of `periodType` that holds
 * `x`; a type outside the list makes the bar its own period (start = end = x).
 * "CustomBars" is not a calendar period and is answered like an unknown type.
 */
export function periodOf(x: number, periodType: string, startHour = 0): { start: number; end: number } {
  const fixed = FIXED_PERIODS[periodType];
  if (fixed) {
    const start = Math.floor(x / fixed) * fixed;
    return { start, end: start + fixed };
  }
  const h = startHour * 3600;
  if (periodType === "D1") {
    let start = Math.floor(x / DAY) * DAY + h;
    if (x < start) start -= DAY;
    return { start, end: start + DAY };
  }
  if (periodType === "W1") {
    const day = Math.floor(x / DAY);
    const sinceMonday = (((day + 3) % 7) + 7) % 7; // 1970-01-01 was a Thursday
    let start = (day - sinceMonday) * DAY + h;
    if (x < start) start -= WEEK;
    return { start, end: start + WEEK };
  }
  if (periodType === "MN") {
    const d = new Date(x * 1000);
    let y = d.getUTCFullYear();
    let m = d.getUTCMonth();
    let start = Date.UTC(y, m, 1, startHour) / 1000;
    if (x < start) {
      m -= 1;
      if (m < 0) {
        m = 11;
        y -= 1;
      }
      start = Date.UTC(y, m, 1, startHour) / 1000;
    }
    return { start, end: Date.UTC(y, m + 1, 1, startHour) / 1000 };
  }
  return { start: x, end: x };
}

// ---- binning

// Above this many cells between the lowest and highest row key, rows go to a map.
const DENSE_LIMIT = 1 << 21;

/**
 * The rows of one profile, keyed by the integer k of their price k x q. Each row
 * remembers the ordinal of the bar that created it, so that ties of the largest
 * volume go to the row created first (oldest bar, then lowest price).
 */
class RowBins {
  private base = 0;
  private vol = new Float64Array(0);
  private born = new Int32Array(0);
  private sparse: Map<number, { v: number; born: number }> | null = null;
  private lo = Infinity;
  private hi = -Infinity;
  count = 0;

  add(k: number, v: number, bar: number): void {
    if (this.sparse) return this.addSparse(k, v, bar);
    let i = k - this.base;
    if (i < 0 || i >= this.vol.length) {
      if (!this.grow(k)) return this.addSparse(k, v, bar);
      i = k - this.base;
    }
    if (this.born[i] < 0) {
      this.born[i] = bar;
      this.count++;
      if (k < this.lo) this.lo = k;
      if (k > this.hi) this.hi = k;
    }
    this.vol[i] += v;
  }

  private addSparse(k: number, v: number, bar: number): void {
    const m = this.sparse!;
    const row = m.get(k);
    if (row) row.v += v;
    else {
      m.set(k, { v, born: bar });
      this.count++;
    }
  }

  /**
   * One bar's cluster rows (the hot loop of every profile): each price keyed as
   * `keyOf` does, its buy plus sell volume added to that row.
   */
  addRows(p: readonly number[], b: readonly number[], s: readonly number[], bn: Binner, bar: number): void {
    const { step, q, grouped } = bn;
    let vol = this.vol;
    let born = this.born;
    let base = this.base;
    for (let i = 0; i < p.length; i++) {
      const k1 = Math.floor(p[i] / step + 0.5);
      const k = grouped ? Math.floor((k1 * step) / q + 0.5) : k1;
      let v = (b[i] ?? 0) + (s[i] ?? 0);
      if (v !== v) v = 0;
      let j = k - base;
      if (!(j >= 0 && j < vol.length) || this.sparse) {
        if (!Number.isFinite(k)) continue;
        this.add(k, v, bar);
        vol = this.vol;
        born = this.born;
        base = this.base;
        continue;
      }
      if (born[j] < 0) {
        born[j] = bar;
        this.count++;
        if (k < this.lo) this.lo = k;
        if (k > this.hi) this.hi = k;
      }
      vol[j] += v;
    }
  }

  /** Empties the bins for the next profile, keeping the dense arrays (cleared) for reuse. */
  reset(): void {
    if (this.sparse) {
      this.sparse = null;
      this.vol = new Float64Array(0);
      this.born = new Int32Array(0);
    } else if (this.count > 0) {
      const from = this.lo - this.base;
      const to = this.hi - this.base + 1;
      this.vol.fill(0, from, to);
      this.born.fill(-1, from, to);
    }
    this.count = 0;
    this.lo = Infinity;
    this.hi = -Infinity;
  }

  /** Room for k; false when the span grows too wide, after moving every row into the map. */
  private grow(k: number): boolean {
    if (this.count === 0 && this.vol.length >= 64) {
      // empty (cleared) arrays: centre them on k
      this.base = k - (this.vol.length >> 1);
      return true;
    }
    const lo = Math.min(k, this.count ? this.lo : k);
    const hi = Math.max(k, this.count ? this.hi : k);
    const span = hi - lo + 1;
    if (!(span <= DENSE_LIMIT)) {
      const m = new Map<number, { v: number; born: number }>();
      for (let i = 0; i < this.vol.length; i++) if (this.born[i] >= 0) m.set(this.base + i, { v: this.vol[i], born: this.born[i] });
      this.sparse = m;
      return false;
    }
    const size = Math.min(DENSE_LIMIT, Math.max(64, span * 2));
    const base = lo - Math.floor((size - span) / 2);
    const vol = new Float64Array(size);
    const born = new Int32Array(size).fill(-1);
    for (let i = 0; i < this.vol.length; i++) {
      if (this.born[i] < 0) continue;
      const j = this.base + i - base;
      vol[j] = this.vol[i];
      born[j] = this.born[i];
    }
    this.base = base;
    this.vol = vol;
    this.born = born;
    return true;
  }

  /** The rows ascending by key, with the index of the POC row. */
  rows(q: number): { rows: ProfileRow[]; poc: number; total: number } {
    const rows: ProfileRow[] = [];
    let poc = -1;
    let best = -Infinity;
    let bestBorn = Infinity;
    let total = 0;
    if (this.sparse) {
      const m = this.sparse;
      const keys = [...m.keys()].sort((a, b) => a - b);
      for (const k of keys) {
        const r = m.get(k)!;
        if (r.v > best || (r.v === best && r.born < bestBorn)) {
          best = r.v;
          bestBorn = r.born;
          poc = rows.length;
        }
        total += r.v;
        rows.push({ price: k * q, volume: r.v });
      }
    } else if (this.count > 0) {
      const { vol, born, base } = this;
      const end = this.hi - base;
      for (let i = this.lo - base; i <= end; i++) {
        const by = born[i];
        if (by < 0) continue;
        const v = vol[i];
        if (v > best || (v === best && by < bestBorn)) {
          best = v;
          bestBorn = by;
          poc = rows.length;
        }
        total += v;
        rows.push({ price: (base + i) * q, volume: v });
      }
    }
    return { rows, poc, total };
  }
}

/** How one bar's rows land in the bins: its cluster rows, else one row of its whole volume at its close. */
interface Binner {
  step: number;
  /** Row height = step x grouping. */
  q: number;
  grouped: boolean;
}

function makeBinner(step: number, grouping: number): Binner {
  return { step, q: step * grouping, grouped: grouping > 1 };
}

/** The integer key of a source price: snapped to the step, and once more to the row height when grouped. */
function keyOf(bn: Binner, p: number): number {
  const k1 = Math.floor(p / bn.step + 0.5);
  return bn.grouped ? Math.floor((k1 * bn.step) / bn.q + 0.5) : k1;
}

/** Adds one bar's rows; `keep` (when given) decides by row price whether a row counts. */
function binBar(bins: RowBins, bn: Binner, bar: IndicatorBar, ordinal: number, keep?: (price: number) => boolean): void {
  const vp = bar.vp;
  const p = vp && Array.isArray(vp.p) ? vp.p : undefined;
  if (p && p.length > 0) {
    const b = Array.isArray(vp!.b) ? vp!.b : [];
    const s = Array.isArray(vp!.s) ? vp!.s : [];
    if (!keep) return bins.addRows(p, b, s, bn, ordinal);
    for (let i = 0; i < p.length; i++) {
      const k = keyOf(bn, p[i]);
      if (!Number.isFinite(k)) continue;
      if (keep && !keep(k * bn.q)) continue;
      const v = (b[i] ?? 0) + (s[i] ?? 0);
      bins.add(k, Number.isFinite(v) ? v : 0, ordinal);
    }
    return;
  }
  const v = num(bar.v);
  if (v === undefined || !(v > 0)) return;
  const k = keyOf(bn, bar.c);
  if (!Number.isFinite(k)) return;
  if (keep && !keep(k * bn.q)) return;
  bins.add(k, v, ordinal);
}

// ---- POC, value area, shape

/** The value area around the POC row: the indices of its lowest and highest rows. */
export function valueAreaBounds(rows: readonly ProfileRow[], pocIdx: number, share: number): { lo: number; hi: number } {
  let total = 0;
  for (const r of rows) total += r.volume;
  const target = total * share;
  let acc = rows[pocIdx].volume;
  let lo = pocIdx - 1;
  let hi = pocIdx + 1;
  const n = rows.length;
  while (acc < target && (lo >= 0 || hi < n)) {
    const down = lo >= 0 ? rows[lo].volume : 0;
    const up = hi < n ? rows[hi].volume : 0;
    if (down >= up && lo >= 0) acc += rows[lo--].volume;
    else if (hi < n) acc += rows[hi++].volume;
    else break;
  }
  return { lo: lo + 1, hi: hi - 1 };
}

/**
 * The shape class of a profile from its rows (ascending by price), its POC price and
 * its highest and lowest row prices.
 */
export function classifyProfileShape(rows: readonly ProfileRow[], poc: number, highPrice: number, lowPrice: number): ProfileShape {
  const n = rows.length;
  if (n < 3 || !(highPrice - lowPrice > 0)) return "none";
  let total = 0;
  for (const r of rows) total += r.volume;
  if (total === 0) return "none";
  const third = Math.floor(n / 3);
  let lower = 0;
  let middle = 0;
  let upper = 0;
  for (let i = 0; i < n; i++) {
    if (i < third) lower += rows[i].volume;
    else if (i < 2 * third) middle += rows[i].volume;
    else upper += rows[i].volume;
  }
  const L = (lower / total) * 100;
  const M = (middle / total) * 100;
  const U = (upper / total) * 100;
  const pos = (poc - lowPrice) / (highPrice - lowPrice);
  if (L < 20 && U > 35 && pos > 0.5) return "PShape";
  if (L > 35 && U < 20 && pos < 0.5) return "BShape";
  if (Math.abs(pos - 0.5) < 0.15 && Math.abs(L - M) < 15 && Math.abs(M - U) < 15) return "DShape";
  if ((L > 30 && M > 30) || (M > 30 && U > 30)) return "DoubleDShape";
  if (Math.abs(pos - 0.5) < 0.1 && M > Math.max(L, U) + 10) return "BellShape";
  if (pos > 0.4 && pos < 0.6 && L > M + 10 && U > M + 10) return "InvertedBell";
  return "none";
}

/** The profile of filled bins, or null without rows. Ends and ray ends are set by the caller. */
function finish(bins: RowBins, bn: Binner, share: number, first: number, last: number, startX: number, endX: number): VolumeProfileSession | null {
  if (bins.count === 0) return null;
  const { rows, poc, total } = bins.rows(bn.q);
  const va = valueAreaBounds(rows, poc, share);
  const pocPrice = rows[poc].price;
  const lowPrice = rows[0].price;
  const highPrice = rows[rows.length - 1].price;
  return {
    sessionStartX: startX,
    sessionEndX: endX,
    pocRayEndX: endX,
    startBarIdx: first,
    endBarIdx: last,
    poc: pocPrice,
    vah: rows[va.hi].price,
    val: rows[va.lo].price,
    volumeByPrice: rows,
    totalVolume: total,
    maxVolume: rows[poc].volume,
    highPrice,
    lowPrice,
    pattern: classifyProfileShape(rows, pocPrice, highPrice, lowPrice),
    priceStepPerBar: bn.q,
  };
}

// ---- session profiles

interface Period {
  start: number;
  end: number;
  first: number;
  last: number;
  /** Bar indices when the period's bars are not one contiguous run. */
  extra?: number[];
}

function groupPeriods(bars: readonly IndicatorBar[], settings: VolumeProfileSettings): Period[] {
  const type = typeof settings.periodType === "string" ? settings.periodType : "D1";
  if (type === "CustomBars") {
    const count = Math.max(1, Math.floor(num(settings.customBarsCount) ?? 50));
    const first = Math.max(0, bars.length - count);
    return [{ start: bars[first].x, end: bars[bars.length - 1].x, first, last: bars.length - 1 }];
  }
  const hour = sessionStartHour(settings);
  const byStart = new Map<number, Period>();
  let current: Period | undefined;
  for (let i = 0; i < bars.length; i++) {
    const x = bars[i].x;
    if (current && x >= current.start && x < current.end) {
      if (current.extra) current.extra.push(i);
      current.last = i;
      continue;
    }
    const { start, end } = periodOf(x, type, hour);
    const known = byStart.get(start);
    if (known) {
      known.extra ??= rangeOf(known.first, known.last);
      known.extra.push(i);
      known.last = i;
      current = known;
      continue;
    }
    current = { start, end, first: i, last: i };
    byStart.set(start, current);
  }
  return [...byStart.values()];
}

/** The rows of one period's bars, in `bins` (emptied first). */
function binPeriod(bins: RowBins, bars: readonly IndicatorBar[], per: Period, bn: Binner): RowBins {
  bins.reset();
  if (per.extra) per.extra.forEach((i, n) => binBar(bins, bn, bars[i], n));
  else for (let i = per.first; i <= per.last; i++) binBar(bins, bn, bars[i], i - per.first);
  return bins;
}

const rangeOf = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);

/**
 * The session profiles of the `volumeProfile` record of the indicator settings, under
 * the key `volumeProfileLines` (oldest period first); an empty object when the record
 * is missing or off or when there are no bars.
 */
export function computeSessionVolumeProfiles(
  bars: readonly IndicatorBar[],
  indicatorSettings: Record<string, unknown> | undefined,
  context: IndicatorContext | undefined,
  priceStep?: number,
): IndicatorResults {
  const settings = indicatorSettings?.volumeProfile as VolumeProfileSettings | undefined;
  if (!settings || typeof settings !== "object" || settings.enabled !== true || bars.length === 0) return {};
  const bn = makeBinner(profilePriceStep(context, priceStep), rowGrouping(settings));
  const share = valueAreaShare(settings);
  const keep = clamp(Math.floor(num(settings.maxPeriodsBack) ?? 20), 1, 100);
  const periods = groupPeriods(bars, settings).slice(-keep);
  const sessions: VolumeProfileSession[] = [];
  const kept: Period[] = [];
  const bins = new RowBins();
  for (const per of periods) {
    binPeriod(bins, bars, per, bn);
    const s = finish(bins, bn, share, per.first, per.last, per.start, per.end);
    if (s) {
      sessions.push(s);
      kept.push(per);
    }
  }
  if (settings.extendNakedPOC === true) {
    const lastX = bars[bars.length - 1].x;
    const newestKept = periods[periods.length - 1];
    sessions.forEach((s, n) => {
      if (kept[n] === newestKept) {
        s.pocRayEndX = lastX;
        s.vahValRayEndX = lastX;
        return;
      }
      if (s.endBarIdx >= bars.length - 1) return;
      s.pocRayEndX = lastX;
      const stop = Math.min(bars.length - 1, s.endBarIdx + NAKED_POC_SEARCH);
      for (let i = s.endBarIdx + 1; i <= stop; i++) {
        const b = bars[i];
        if (b.l <= s.poc && b.h >= s.poc) {
          s.pocRayEndX = b.x;
          break;
        }
      }
    });
  }
  return { volumeProfileLines: sessions };
}

// ---- range profiles

/**
 * One profile over the bars with `startX` <= x <= `endX` (and, with both price bounds,
 * over the bars and rows that reach into them); null when nothing is left. Of the
 * settings only `valueAreaPct` and `priceLevelGrouping` are read.
 */
export function computeRangeVolumeProfile(
  bars: readonly IndicatorBar[],
  range: ProfileRange,
  settings: VolumeProfileSettings | undefined,
  context: IndicatorContext | undefined,
  priceStep?: number,
): VolumeProfileSession | null {
  if (bars.length === 0) return null;
  const pMin = num(range.priceMin);
  const pMax = num(range.priceMax);
  const bounded = pMin !== undefined && pMax !== undefined;
  const bn = makeBinner(profilePriceStep(context, priceStep), rowGrouping(settings));
  const keep = bounded ? (price: number) => price >= pMin && price <= pMax : undefined;
  const bins = new RowBins();
  let first = -1;
  let last = -1;
  let ordinal = 0;
  for (let i = 0; i < bars.length; i++) {
    const b = bars[i];
    if (!(b.x >= range.startX && b.x <= range.endX)) continue;
    if (bounded && (Math.max(b.h, b.l) < pMin || Math.min(b.h, b.l) > pMax)) continue;
    if (first < 0) first = i;
    last = i;
    binBar(bins, bn, b, ordinal++, keep);
  }
  if (first < 0) return null;
  return finish(bins, bn, valueAreaShare(settings), first, last, bars[first].x, bars[last].x);
}
