// Cluster alert rules evaluated against the live cluster rows of a chart. One
// alert per rule and price level of a bar; "once" rules alert a single time.

import type { ChartBar, ClusterRow } from "../chart/types";

export interface ClusterAlertRule {
  id: string;
  enabled: boolean;
  dataType: string;
  threshold: number;
  sound: string;
  mode: string;
  zone?: string;
}

export interface ClusterAlertEvent {
  kind: "cluster";
  symbol: string;
  price: number;
  candleTime: number;
  dataType: string;
  value: number;
  threshold: number;
  sound: string;
  zone: string;
}

/**
 * The value of one level for a rule. The sides are read as the footprint shows
 * them: the bid side is the volume sold (`s`), the ask side the volume bought (`b`).
 */
export function clusterLevelValue(dataType: string, b: number, s: number): number {
  switch (dataType) {
    case "volume":
    case "trades":
      return b + s;
    case "bid":
      return s;
    case "ask":
      return b;
    case "delta+":
      return b - s > 0 ? b - s : 0;
    case "delta-":
      return s - b > 0 ? s - b : 0;
    default:
      return 0;
  }
}

/** The evaluation state a chart keeps: fired keys per rule and the first bar that may alert. */
export class ClusterAlertState {
  fired = new Map<string, Set<string>>();
  startBar: number | undefined;
  private symbol: string | undefined;

  /** Forgets everything when the symbol changes; sets the start bar from the first bar list with bars. */
  observe(symbol: string, bars: ChartBar[]): void {
    if (symbol !== this.symbol) {
      this.symbol = symbol;
      this.fired.clear();
      this.startBar = undefined;
    }
    if (this.startBar === undefined && bars.length > 0) this.startBar = bars[bars.length - 1].x;
  }

  /** Drops the fired sets of rules no longer in the list. */
  prune(rules: ClusterAlertRule[]): void {
    const ids = new Set(rules.map((r) => r.id));
    for (const id of [...this.fired.keys()]) if (!ids.has(id)) this.fired.delete(id);
  }

  evaluate(
    rules: ClusterAlertRule[] | undefined,
    rows: readonly ClusterRow[] | undefined,
    bars: ChartBar[],
    symbol: string,
    clusterOn: boolean,
    emit: (e: ClusterAlertEvent) => void,
  ): void {
    if (!rules || rules.length === 0 || !rows || rows.length === 0 || !clusterOn) return;
    const enabled = rules.filter((r) => r.enabled);
    if (enabled.length === 0 || this.startBar === undefined) return;
    let byTime: Map<number, ChartBar> | undefined;
    if (enabled.some((r) => (r.zone ?? "all") !== "all")) byTime = new Map(bars.map((b) => [b.x, b]));
    for (const row of rows) {
      if (!row || !Array.isArray(row.p) || !Array.isArray(row.b) || !Array.isArray(row.s) || row.p.length === 0) continue;
      if (row.t < this.startBar) continue;
      const bar = byTime?.get(row.t);
      for (let j = 0; j < row.p.length; j++) {
        const price = row.p[j];
        const b = row.b[j] ?? 0, s = row.s[j] ?? 0;
        for (const rule of enabled) {
          const zone = rule.zone ?? "all";
          if (bar && (zone === "body" || zone === "wick")) {
            const inBody = price >= Math.min(bar.o, bar.c) && price <= Math.max(bar.o, bar.c);
            if (zone === "body" && !inBody) continue;
            if (zone === "wick" && inBody) continue;
          }
          const value = clusterLevelValue(rule.dataType, b, s);
          if (value < rule.threshold) continue;
          const key = `${row.t}:${price}`;
          let set = this.fired.get(rule.id);
          if (!set) { set = new Set(); this.fired.set(rule.id, set); }
          if (rule.mode === "once" ? set.size > 0 : set.has(key)) continue;
          set.add(key);
          emit({ kind: "cluster", symbol, price, candleTime: row.t, dataType: rule.dataType, value, threshold: rule.threshold, sound: rule.sound, zone });
        }
      }
    }
  }
}
