// The price pane's indicator bars: one per chart bar, with the candle's volume, the
// cluster row of its time and the delta of that row. A bar whose inputs are the same
// objects as before keeps its indicator bar, so that the computations' kept work
// (found by bar identity) survives a live update.

import type { IndicatorBar } from "../../indicators";
import type { ChartBar, ClusterRow } from "../chart/types";

interface Entry {
  row: ClusterRow | undefined;
  v: number | undefined;
  out: IndicatorBar;
}

const sum = (list: readonly number[]) => {
  let t = 0;
  for (const v of list) if (Number.isFinite(v)) t += v;
  return t;
};

export class IndicatorBarBuilder {
  private cache = new WeakMap<ChartBar, Entry>();
  private last: IndicatorBar[] = [];

  /**
   * The indicator bars; the list of the last call when every bar came out the same, so that a
   * new set of inputs holding the same bars (the cluster rows cut to a view window that moved,
   * say) runs no computation again.
   */
  build(bars: readonly ChartBar[], volumes: ReadonlyMap<number, number>, rows: readonly ClusterRow[]): IndicatorBar[] {
    const out = this.make(bars, volumes, rows);
    const last = this.last;
    if (out.length === last.length && out.every((b, i) => b === last[i])) return last;
    this.last = out;
    return out;
  }

  private make(bars: readonly ChartBar[], volumes: ReadonlyMap<number, number>, rows: readonly ClusterRow[]): IndicatorBar[] {
    const byTime = new Map<number, ClusterRow>();
    for (const r of rows) if (Array.isArray(r.b) && Array.isArray(r.s)) byTime.set(r.t, r);
    return bars.map((b) => {
      const row = byTime.get(b.x);
      const both = typeof b.vb === "number" && typeof b.vs === "number";
      const v = volumes.get(b.x) ?? (both ? b.vb! + b.vs! : undefined);
      const hit = this.cache.get(b);
      if (hit && hit.row === row && Object.is(hit.v, v)) return hit.out;
      const out: IndicatorBar = {
        ...b,
        v: v ?? 0,
        delta: row ? sum(row.b) - sum(row.s) : both ? b.vb! - b.vs! : 0,
        ...(row ? { vp: { p: row.p ?? [], b: row.b, s: row.s } } : {}),
      };
      this.cache.set(b, { row, v, out });
      return out;
    });
  }
}
