// TPO profiles: per trading session, which time blocks touched each price row,
// with the point of control, value area, single prints, initial balance, poor
// extremes, naked levels and single-print rays; and the merging of neighbouring
// sessions into one profile. Pure functions, no React.

export interface TpoRow {
  price: number;
  count: number;
  blockIndices: number[];
  singlePrint: boolean;
}

export interface TpoRay {
  price: number;
  nakedUntilX?: number;
}

export interface TpoSession {
  sessionStartX: number;
  sessionEndX: number;
  poc: number;
  vah: number;
  val: number;
  maxCount: number;
  blockSec: number;
  highPrice: number;
  lowPrice: number;
  openPrice: number;
  closePrice: number;
  lastBlockIdx: number;
  initialBalance: { high: number; low: number };
  poorHigh?: number;
  poorLow?: number;
  totalBlocks: number;
  tpoByPrice: TpoRow[];
  pocNakedUntil?: number;
  vahNakedUntil?: number;
  valNakedUntil?: number;
  nakedSinglePrintRays?: TpoRay[];
  mergedSessionStarts?: number[];
}

/** The bar fields the computation reads (the indicator bars carry more). */
export interface TpoBar {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
  /** the bar's cluster row; only its prices `p` are read */
  vp?: unknown;
}

export interface TpoOptions {
  clusterPriceStep?: number;
  tickSize?: number;
}

export type TpoPeriod = "daily" | "weekly";

const DAY = 86_400;
const WEEK = 604_800;
const MIN_STEP = 1e-12;
/** The value-area share of a merged profile, whatever the setting says. */
const MERGED_VALUE_AREA = 0.68;

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);
const positive = (v: unknown): number | undefined => {
  const n = num(v);
  return n !== undefined && n > 0 ? n : undefined;
};
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
/** Nearest integer, an exact half rounding up. */
const roundHalfUp = (v: number) => Math.floor(v + 0.5);

export interface TpoParameters {
  priceStep: number;
  rowHeight: number;
  blockSec: number;
  sessionHour: number;
  period: TpoPeriod;
  valueAreaFraction: number;
  initialBalanceBlocks: number;
}

/** The computation's parameters from the `tpoProfile` record and the host's steps. */
export function tpoParameters(s: Record<string, unknown>, options: TpoOptions | undefined, fallbackStep: number | undefined): TpoParameters {
  const priceStep = Math.max(MIN_STEP, positive(options?.clusterPriceStep) ?? positive(fallbackStep) ?? positive(options?.tickSize) ?? MIN_STEP);
  const ticks = num(s.ticksPerRow);
  const rowHeight = Math.max(MIN_STEP, priceStep * Math.max(1, ticks === undefined ? 5 : Math.round(ticks)));
  const minutes = num(s.blockMinutes);
  const blockSec = Math.max(60, Math.round((minutes === undefined || minutes === 0 ? 30 : minutes) * 60));
  const hour = num(s.sessionStartUtc);
  const sessionHour = hour === undefined ? 0 : clamp(Math.round(hour), 0, 23);
  const period: TpoPeriod = s.sessionPeriod === "weekly" ? "weekly" : "daily";
  const pct = num(s.valueAreaPct);
  const valueAreaFraction = clamp((pct === undefined || pct === 0 ? 68 : pct) / 100, 0.1, 0.95);
  const ib = num(s.initialBalanceCandleCount);
  const initialBalanceBlocks = ib === undefined ? 2 : clamp(ib, 1, 10);
  return { priceStep, rowHeight, blockSec, sessionHour, period, valueAreaFraction, initialBalanceBlocks };
}

/** Start (s) of the session that holds `time`. Weeks run Monday to Sunday (UTC). */
export function tpoSessionStart(time: number, hour: number, period: string): number {
  const day = Math.floor(time / DAY);
  if (period === "weekly") {
    // 1970-01-01 was a Thursday: three days after a Monday
    const monday = day - (((day + 3) % 7) + 7) % 7;
    const start = monday * DAY + hour * 3600;
    return time < start ? start - WEEK : start;
  }
  const start = day * DAY + hour * 3600;
  return time < start ? start - DAY : start;
}

/** A block's letter: A..Z, a..z, then upper case again from A. */
export function tpoLetter(index: number): string {
  const i = Math.max(0, Math.floor(index));
  if (i < 26) return String.fromCharCode(65 + i);
  if (i < 52) return String.fromCharCode(97 + i - 26);
  return String.fromCharCode(65 + ((i - 52) % 26));
}

interface Collector {
  start: number;
  openPrice: number;
  closePrice: number;
  lastBlockIdx: number;
  /** row key (price / row height) to the blocks that touched it */
  rows: Map<number, Set<number>>;
}

/** The POC row's index: largest count, then nearest the profile's middle, then the lower price. */
function pocIndex(rows: readonly TpoRow[]): number {
  const low = rows[0].price;
  const high = rows[rows.length - 1].price;
  const mid = (low + high) / 2;
  const eps = 1e-9 * Math.max(1, Math.abs(high - low));
  let best = 0;
  for (let i = 1; i < rows.length; i++) {
    const r = rows[i];
    const b = rows[best];
    if (r.count > b.count) best = i;
    else if (r.count === b.count && Math.abs(r.price - mid) < Math.abs(b.price - mid) - eps) best = i;
  }
  return best;
}

/** VAL and VAH grown from the POC row, one row a step; a tie takes the upper row. */
function valueArea(rows: readonly TpoRow[], poc: number, total: number, fraction: number): { val: number; vah: number } {
  const target = total * fraction;
  let lo = poc;
  let hi = poc;
  let acc = rows[poc].count;
  while (acc < target && (lo > 0 || hi < rows.length - 1)) {
    const below = lo > 0 ? rows[lo - 1].count : 0;
    const above = hi < rows.length - 1 ? rows[hi + 1].count : 0;
    if (below > above) acc += rows[--lo].count;
    else if (hi < rows.length - 1) acc += rows[++hi].count;
    else break;
  }
  return { val: rows[lo].price, vah: rows[hi].price };
}

/** Marks single prints: count 1, not an end row, a row of 2+ somewhere above and below. */
function markSinglePrints(rows: TpoRow[]): void {
  const n = rows.length;
  const aboveHasTwo = new Array<boolean>(n).fill(false);
  for (let i = n - 2; i >= 0; i--) aboveHasTwo[i] = aboveHasTwo[i + 1] || rows[i + 1].count >= 2;
  let belowHasTwo = false;
  for (let i = 0; i < n; i++) {
    rows[i].singlePrint = i > 0 && i < n - 1 && rows[i].count === 1 && belowHasTwo && aboveHasTwo[i];
    if (rows[i].count >= 2) belowHasTwo = true;
  }
}

/** The row-derived fields shared by a computed and a merged record. */
function rowFacts(rows: TpoRow[], fraction: number) {
  markSinglePrints(rows);
  let maxCount = 1;
  let totalBlocks = 0;
  for (const r of rows) {
    if (r.count > maxCount) maxCount = r.count;
    totalBlocks += r.count;
  }
  const p = pocIndex(rows);
  const { val, vah } = valueArea(rows, p, totalBlocks, fraction);
  const first = rows[0];
  const last = rows[rows.length - 1];
  return {
    poc: rows[p].price,
    vah,
    val,
    maxCount,
    totalBlocks,
    poorHigh: last.count >= 2 ? last.price : undefined,
    poorLow: first.count >= 2 ? first.price : undefined,
  };
}

/** The first bar at or after `from` (bars ascending by time). */
function firstAtOrAfter(bars: readonly TpoBar[], from: number): number {
  let lo = 0;
  let hi = bars.length;
  while (lo < hi) {
    const m = (lo + hi) >> 1;
    if (bars[m].x < from) lo = m + 1;
    else hi = m;
  }
  return lo;
}

function nakedLevels(s: TpoSession, bars: readonly TpoBar[], half: number): void {
  const levels = [s.poc, s.vah, s.val];
  const until: (number | undefined)[] = [undefined, undefined, undefined];
  let open = 3;
  for (let i = firstAtOrAfter(bars, s.sessionEndX); i < bars.length && open > 0; i++) {
    const b = bars[i];
    if (b.x < s.sessionEndX) continue;
    for (let k = 0; k < 3; k++) {
      if (until[k] === undefined && b.l <= levels[k] + half && b.h >= levels[k] - half) {
        until[k] = b.x;
        open--;
      }
    }
  }
  if (until[0] !== undefined) s.pocNakedUntil = until[0];
  if (until[1] !== undefined) s.vahNakedUntil = until[1];
  if (until[2] !== undefined) s.valNakedUntil = until[2];
}

/** Rays at the top and bottom of each run of nearby single prints. */
function singlePrintRays(rows: readonly TpoRow[], rowHeight: number): TpoRay[] {
  const runs: { low: number; high: number }[] = [];
  for (const r of rows) {
    if (!r.singlePrint) continue;
    const run = runs[runs.length - 1];
    if (run && r.price - run.high <= 1.5 * rowHeight) run.high = Math.max(run.high, r.price);
    else runs.push({ low: r.price, high: r.price });
  }
  const rays: TpoRay[] = [];
  const seen = new Set<number>();
  for (const run of runs) {
    for (const price of [run.high, run.low]) {
      if (seen.has(price)) continue;
      seen.add(price);
      rays.push({ price });
    }
  }
  return rays;
}

/**
 * The TPO sessions of the bars: `{ tpoProfiles }` ascending by start, or an empty record
 * when the settings hold no enabled `tpoProfile` record or there are no bars.
 */
export function computeTpoProfiles(
  bars: readonly TpoBar[],
  settings: Record<string, unknown> | null | undefined,
  options?: TpoOptions,
  fallbackStep?: number,
): { tpoProfiles?: TpoSession[] } {
  const rec = settings?.tpoProfile;
  if (!rec || typeof rec !== "object" || (rec as { enabled?: unknown }).enabled !== true || bars.length === 0) return {};
  const prm = tpoParameters(rec as Record<string, unknown>, options, fallbackStep);
  const { rowHeight: rh, priceStep: step, blockSec } = prm;
  const length = prm.period === "weekly" ? WEEK : DAY;
  const rowKey = (price: number) => roundHalfUp(price / rh);
  const toRow = (price: number) => rowKey(price) * rh;

  const sessions = new Map<number, Collector>();
  for (const b of bars) {
    const start = tpoSessionStart(b.x, prm.sessionHour, prm.period);
    const block = Math.max(0, Math.floor((b.x - start) / blockSec));
    let c = sessions.get(start);
    if (!c) {
      c = { start, openPrice: toRow(b.o), closePrice: toRow(b.c), lastBlockIdx: block, rows: new Map() };
      sessions.set(start, c);
    } else {
      c.closePrice = toRow(b.c);
      if (block > c.lastBlockIdx) c.lastBlockIdx = block;
    }
    const touch = (key: number) => {
      let set = c!.rows.get(key);
      if (!set) c!.rows.set(key, (set = new Set()));
      set.add(block);
    };
    const cluster = (b.vp as { p?: unknown } | undefined)?.p;
    if (Array.isArray(cluster) && cluster.length > 0) {
      for (const p of cluster) {
        if (!Number.isFinite(p)) continue;
        touch(rowKey(roundHalfUp(p / step) * step));
      }
    } else if (Number.isFinite(b.l) && Number.isFinite(b.h)) {
      const lo = Math.min(b.l, b.h);
      const hi = Math.max(b.l, b.h) + rh / 4;
      for (let k = 0, p = lo; p <= hi; p = lo + ++k * rh) touch(rowKey(p));
    }
  }

  const out: TpoSession[] = [];
  const ibLast = prm.initialBalanceBlocks - 1;
  for (const c of [...sessions.values()].sort((a, b) => a.start - b.start)) {
    if (c.rows.size === 0) continue;
    const rows: TpoRow[] = [...c.rows.entries()]
      .sort((a, b) => a[0] - b[0])
      .map(([k, set]) => ({ price: k * rh, count: set.size, blockIndices: [...set].sort((a, b) => a - b), singlePrint: false }));
    const f = rowFacts(rows, prm.valueAreaFraction);
    const lowPrice = rows[0].price;
    const highPrice = rows[rows.length - 1].price;
    let ibHigh = -Infinity;
    let ibLow = Infinity;
    for (const r of rows) {
      if (r.blockIndices[0] <= ibLast) {
        ibHigh = Math.max(ibHigh, r.price);
        ibLow = Math.min(ibLow, r.price);
      }
    }
    const s: TpoSession = {
      sessionStartX: c.start,
      sessionEndX: c.start + length,
      poc: f.poc,
      vah: f.vah,
      val: f.val,
      maxCount: f.maxCount,
      blockSec,
      highPrice,
      lowPrice,
      openPrice: c.openPrice,
      closePrice: c.closePrice,
      lastBlockIdx: c.lastBlockIdx,
      initialBalance: Number.isFinite(ibHigh) ? { high: ibHigh, low: ibLow } : { high: lowPrice, low: highPrice },
      poorHigh: f.poorHigh,
      poorLow: f.poorLow,
      totalBlocks: f.totalBlocks,
      tpoByPrice: rows,
    };
    if (s.poorHigh === undefined) delete s.poorHigh;
    if (s.poorLow === undefined) delete s.poorLow;
    nakedLevels(s, bars, rh / 2);
    s.nakedSinglePrintRays = singlePrintRays(rows, rh);
    out.push(s);
  }
  for (let i = 0; i + 1 < out.length; i++) {
    const end = out[i + 1].sessionStartX;
    for (const r of out[i].nakedSinglePrintRays!) r.nakedUntilX = end;
  }
  return { tpoProfiles: out };
}

/** One profile from two neighbouring records, the earlier first; the second's letters continue the first's. */
export function mergeTpoSessions(first: TpoSession, second: TpoSession): TpoSession {
  const offset = first.lastBlockIdx + 1;
  const byPrice = new Map<number, Set<number>>();
  for (const r of first.tpoByPrice) byPrice.set(r.price, new Set(r.blockIndices));
  for (const r of second.tpoByPrice) {
    let set = byPrice.get(r.price);
    if (!set) byPrice.set(r.price, (set = new Set()));
    for (const b of r.blockIndices) set.add(b + offset);
  }
  const rows: TpoRow[] = [...byPrice.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([price, set]) => ({ price, count: set.size, blockIndices: [...set].sort((a, b) => a - b), singlePrint: false }));
  const f = rowFacts(rows, MERGED_VALUE_AREA);
  const s: TpoSession = {
    sessionStartX: first.sessionStartX,
    sessionEndX: second.sessionEndX,
    poc: f.poc,
    vah: f.vah,
    val: f.val,
    maxCount: f.maxCount,
    blockSec: first.blockSec,
    highPrice: Math.max(first.highPrice, second.highPrice),
    lowPrice: Math.min(first.lowPrice, second.lowPrice),
    openPrice: first.openPrice,
    closePrice: second.closePrice,
    lastBlockIdx: Math.max(first.lastBlockIdx, second.lastBlockIdx + offset),
    initialBalance: { ...first.initialBalance },
    poorHigh: f.poorHigh,
    poorLow: f.poorLow,
    totalBlocks: f.totalBlocks,
    tpoByPrice: rows,
    pocNakedUntil: second.pocNakedUntil ?? first.pocNakedUntil,
    vahNakedUntil: second.vahNakedUntil ?? first.vahNakedUntil,
    valNakedUntil: second.valNakedUntil ?? first.valNakedUntil,
    mergedSessionStarts: [...(first.mergedSessionStarts ?? [first.sessionStartX]), ...(second.mergedSessionStarts ?? [second.sessionStartX])],
  };
  for (const k of ["poorHigh", "poorLow", "pocNakedUntil", "vahNakedUntil", "valNakedUntil"] as const) if (s[k] === undefined) delete s[k];
  return s;
}

/** The stored groups as lists of numbers; anything else counts as no group. */
export function readMergeGroups(groups: unknown): number[][] {
  if (!Array.isArray(groups)) return [];
  return groups.filter(Array.isArray).map((g) => (g as unknown[]).filter((v): v is number => typeof v === "number" && Number.isFinite(v)));
}

/** The displayed list: each group's sessions folded into one profile, the rest unchanged, ascending by start. */
export function applyTpoMergeGroups(sessions: readonly TpoSession[], groups: unknown): TpoSession[] {
  if (sessions.length === 0) return [];
  const byStart = new Map<number, TpoSession>();
  for (const s of sessions) byStart.set(s.sessionStartX, s);
  const used = new Set<TpoSession>();
  const out: TpoSession[] = [];
  for (const g of readMergeGroups(groups)) {
    const found = [...new Set(g)]
      .map((t) => byStart.get(t))
      .filter((s): s is TpoSession => s !== undefined)
      .sort((a, b) => a.sessionStartX - b.sessionStartX);
    if (found.length === 0) continue;
    let acc: TpoSession = { ...found[0], mergedSessionStarts: [found[0].sessionStartX] };
    for (let i = 1; i < found.length; i++) acc = mergeTpoSessions(acc, found[i]);
    out.push(acc);
    for (const s of found) used.add(s);
  }
  for (const s of sessions) if (!used.has(s)) out.push(s);
  return out.sort((a, b) => a.sessionStartX - b.sessionStartX);
}

export type TpoMergeAction = "expand" | "merge-right" | "merge-left";

const startsOf = (p: TpoSession) => p.mergedSessionStarts ?? [p.sessionStartX];

/** The new merge groups after a menu action on the displayed profile at `index`. */
export function updateTpoMergeGroups(groups: unknown, action: string, index: number, displayed: readonly TpoSession[]): number[][] {
  const current = readMergeGroups(groups);
  const profile = displayed[index];
  if (!profile) return current;
  const own = startsOf(profile);
  const touches = (g: number[], starts: number[]) => g.some((t) => starts.includes(t));
  if (action === "expand") return current.filter((g) => !touches(g, own));
  if (action !== "merge-right" && action !== "merge-left") return current;
  const neighbour = displayed[action === "merge-right" ? index + 1 : index - 1];
  if (!neighbour) return current;
  const all = [...own, ...startsOf(neighbour)];
  const group = [...new Set(all)].sort((a, b) => a - b);
  return [...current.filter((g) => !touches(g, all)), group];
}
