// The bar statistics table's pure part: the visible slice, the cells' places under
// their bars, the grading of each cell's background and the cell texts.

export interface BarStatistics {
  x: number[];
  buyVol: number[];
  sellVol: number[];
  totalVol: number[];
  deltaVol: number[];
  buyTrades: number[];
  sellTrades: number[];
}

export interface BarStatsSettings {
  showBuyVol?: boolean;
  showSellVol?: boolean;
  showTotalVol?: boolean;
  showDeltaVol?: boolean;
  showBuyTrades?: boolean;
  showSellTrades?: boolean;
  grading?: string;
  buyColor?: string;
  sellColor?: string;
}

export type StatKey = "buyVol" | "sellVol" | "totalVol" | "deltaVol" | "buyTrades" | "sellTrades";

const ROWS: { key: StatKey; flag: keyof BarStatsSettings; label: string; color: "buy" | "sell" | "signed"; volume: boolean }[] = [
  { key: "buyVol", flag: "showBuyVol", label: "Buy Vol", color: "buy", volume: true },
  { key: "sellVol", flag: "showSellVol", label: "Sell Vol", color: "sell", volume: true },
  { key: "totalVol", flag: "showTotalVol", label: "Total Vol", color: "buy", volume: true },
  { key: "deltaVol", flag: "showDeltaVol", label: "Delta Vol", color: "signed", volume: true },
  { key: "buyTrades", flag: "showBuyTrades", label: "Buy Trades", color: "buy", volume: false },
  { key: "sellTrades", flag: "showSellTrades", label: "Sell Trades", color: "sell", volume: false },
];

export const SURFACE = "var(--surface)";

/** A #rrggbb colour moved toward mid grey by k (0 keeps it, 1 is grey); other texts count as (34, 197, 94). */
export function shadeToGrey(color: string, k: number): string {
  const m = /^#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(typeof color === "string" ? color : "");
  const rgb = m ? [m[1], m[2], m[3]].map((h) => parseInt(h, 16)) : [34, 197, 94];
  return `rgb(${rgb.map((c) => Math.round(c + (128 - c) * k)).join(",")})`;
}

/**
 * `shadeToGrey` kept per colour and exact k: a pan grades every visible cell again, and the
 * same values on the same scale come back.
 */
const shades = new Map<string, Map<number, string>>();
function shadeOf(color: string, k: number): string {
  let row = shades.get(color);
  if (!row) {
    if (shades.size >= 64) shades.clear();
    shades.set(color, (row = new Map()));
  }
  let s = row.get(k);
  if (s === undefined) {
    if (row.size >= 4096) row.clear();
    row.set(k, (s = shadeToGrey(color, k)));
  }
  return s;
}

export function gradeColor(value: number, lo: number, hi: number, color: string): string {
  if (hi <= lo || !Number.isFinite(value)) return SURFACE;
  return shadeOf(color, 1 - (value - lo) / (hi - lo));
}

export function signedGradeColor(value: number, maxAbs: number, pos: string, neg: string): string {
  if (!Number.isFinite(value) || maxAbs <= 0) return SURFACE;
  const m = Math.min(1, Math.abs(value) / maxAbs);
  return shadeOf(value >= 0 ? pos : neg, 1 - m);
}

/** The slice of bars in [min, max): every bar without a range, none when none lies inside. */
export function visibleSlice(xs: readonly number[], range: { min: number; max: number } | null | undefined): { from: number; to: number } {
  if (!range || xs.length === 0) return { from: 0, to: xs.length };
  let from = 0;
  while (from < xs.length && xs[from] < range.min) from++;
  let to = xs.length;
  while (to > from && xs[to - 1] >= range.max) to--;
  return { from, to };
}

/** The text of a cell: volumes with K and M, trades as whole numbers, "—" for no value. */
export function statText(v: number, volume: boolean): string {
  if (!Number.isFinite(v)) return "—";
  if (volume) {
    const a = Math.abs(v);
    if (a >= 1_000_000) return `${(v / 1_000_000).toFixed(1)}M`;
    if (a >= 1_000) return `${(v / 1_000).toFixed(1)}K`;
  }
  return `${Math.round(v)}`;
}

export interface StatCell {
  left: number;
  width: number;
  text: string;
  title: string;
  background: string;
}

export interface StatRow {
  key: StatKey;
  label: string;
  cells: StatCell[];
}

const finiteOf = (xs: readonly number[]) => xs.filter((v) => Number.isFinite(v));
const minOf = (xs: readonly number[]) => xs.reduce((a, b) => Math.min(a, b), Infinity);
const maxOf = (xs: readonly number[]) => xs.reduce((a, b) => Math.max(a, b), -Infinity);
const maxAbsOf = (xs: readonly number[]) => finiteOf(xs).reduce((a, b) => Math.max(a, Math.abs(b)), 0);

/** The rows the settings show, in table order. */
export function shownStatRows(settings: BarStatsSettings | undefined): { key: StatKey; label: string }[] {
  const st = settings ?? {};
  return ROWS.filter((r) => st[r.flag] !== false).map((r) => ({ key: r.key, label: r.label }));
}

/** A shown row with the colour of its cells: `grade(value, i)` for the i-th bar of the slice. */
export interface RowGrader {
  key: StatKey;
  label: string;
  volume: boolean;
  grade: (v: number, i: number) => string;
  /** The grading scale as text: the same text grades every value the same; null when it depends on the bar. */
  scale: string | null;
}

/** The visible slice and its shown rows with their grading; null when no bar lies inside. */
export function statGraders(
  data: BarStatistics | undefined,
  range: { min: number; max: number } | null | undefined,
  settings: BarStatsSettings | undefined,
): { from: number; to: number; rows: RowGrader[] } | null {
  if (!data || !Array.isArray(data.x)) return null;
  const st = settings ?? {};
  const { from, to } = visibleSlice(data.x, range);
  if (to <= from) return null;
  const buy = st.buyColor ?? "#22c55e";
  const sell = st.sellColor ?? "#ef4444";
  const shown = ROWS.filter((r) => st[r.flag] !== false);
  const xs = data.x.slice(from, to);
  const sliceOf = (k: StatKey) => (Array.isArray(data[k]) ? data[k].slice(from, to) : xs.map(() => NaN));
  const grading = st.grading ?? "visible";
  // the shared scale of "visible" grading
  let sharedLo = 0;
  let sharedHi = 1;
  if (grading === "visible") {
    // over the slice of every shown row, the rows without data counting as empty
    let lo = Infinity;
    let hi = -Infinity;
    for (const r of shown) {
      const xsOf = data[r.key];
      if (!Array.isArray(xsOf)) continue;
      for (let i = from; i < to && i < xsOf.length; i++) {
        const v = xsOf[i];
        if (Number.isFinite(v)) {
          if (v < lo) lo = v;
          if (v > hi) hi = v;
        }
      }
    }
    if (lo <= hi) {
      sharedLo = lo;
      sharedHi = hi;
    }
  }
  const rows = shown.map((row): RowGrader => {
    const base = row.color === "sell" ? sell : buy;
    let grade: (v: number, i: number) => string;
    let scale: string | null = null;
    if (grading === "daily") {
      const values = sliceOf(row.key);
      const days = new Map<number, { lo: number; hi: number; n: number }>();
      xs.forEach((x, i) => {
        const d = Math.floor(x / 86_400);
        const v = Number.isFinite(values[i]) ? values[i] : 0;
        const e = days.get(d) ?? { lo: Infinity, hi: -Infinity, n: 0 };
        days.set(d, { lo: Math.min(e.lo, v), hi: Math.max(e.hi, v), n: e.n + 1 });
      });
      grade = (v, i) => {
        const d = days.get(Math.floor(xs[i] / 86_400))!;
        if (row.key === "deltaVol") return signedGradeColor(v, Math.max(Math.abs(d.lo), Math.abs(d.hi)), buy, sell);
        return d.n < 2 ? SURFACE : gradeColor(v, d.lo, d.hi, base);
      };
    } else {
      const pool = grading === "whole" ? (Array.isArray(data[row.key]) ? data[row.key] : []) : grading === "visible" && row.key !== "deltaVol" ? [] : sliceOf(row.key);
      if (row.key === "deltaVol") {
        const maxAbs = maxAbsOf(pool);
        grade = (v) => signedGradeColor(v, maxAbs, buy, sell);
        scale = `${maxAbs}`;
      } else if (grading === "visible") {
        grade = (v) => gradeColor(v, sharedLo, sharedHi, base);
        scale = `${sharedLo},${sharedHi}`;
      } else {
        const f = finiteOf(pool);
        const lo = Math.min(0, minOf(f));
        const hi = Math.max(1, maxOf(f));
        grade = (v) => gradeColor(v, lo, hi, base);
        scale = `${lo},${hi}`;
      }
    }
    return { key: row.key, label: row.label, volume: row.volume, grade, scale };
  });
  return { from, to, rows };
}

/** Every shown row with its cells placed and graded; an empty list when nothing is drawn. */
export function statRows(
  data: BarStatistics | undefined,
  range: { min: number; max: number } | null | undefined,
  settings: BarStatsSettings | undefined,
  plotWidth = 0,
): StatRow[] {
  const g = data ? statGraders(data, range, settings) : null;
  if (!data || !g) return [];
  const { from, to } = g;
  const xs = data.x.slice(from, to);
  const span = range ? range.max - range.min : 0;
  const width = cellWidth(xs, range, plotWidth);
  return g.rows.map((row) => {
    const values = Array.isArray(data[row.key]) ? data[row.key].slice(from, to) : xs.map(() => NaN);
    const cells: StatCell[] =
      width > 0
        ? values.map((v, i) => ({
            left: ((xs[i] - range!.min) / span) * plotWidth - width / 2,
            width,
            text: statText(v, row.volume),
            title: String(v),
            background: row.grade(v, i),
          }))
        : [];
    return { key: row.key, label: row.label, cells };
  });
}

/** A cell's width: one bar slot of the plot, at least 2; 0 when there is no geometry to place cells by. */
export function cellWidth(xs: ArrayLike<number>, range: { min: number; max: number } | null | undefined, plotWidth: number): number {
  const span = range ? range.max - range.min : 0;
  if (!(plotWidth > 0 && span > 0) || !range || xs.length === 0) return 0;
  const step = xs.length > 1 ? xs[1] - xs[0] : span;
  return Math.max(2, (step / span) * plotWidth);
}
