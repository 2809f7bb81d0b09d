// Order-book level filters: the filter record and its defaults, the matching rule,
// the range texts, and the alert pass that the panel runs on every ladder rebuild
// (appearance or touch of a matching level, each key at most once per cooldown).

import { isObject } from "../platform/values";
import type { DomLadderRow, OrderBookSnapshot } from "./types";

export type VolumeCurrency = "USDT" | "BASE";
export type AlertMode = "appearance" | "touch";

export interface DomFilter {
  id: string;
  enabled: boolean;
  label: string;
  minVolume: number;
  maxVolume: number | null;
  bgColor: string;
  textColor: string;
  sound: string;
  soundEnabled: boolean;
  cooldownMs: number;
  volumeCurrency: VolumeCurrency;
  alertMode: AlertMode;
}

export const COOLDOWN_OPTIONS_MS = [1000, 3000, 5000, 10000, 30000] as const;

let filterCounter = 0;

/** A new filter with the defaults; `label` is the default label in the active language. */
export function createDomFilter(label: string, now: number = Date.now()): DomFilter {
  filterCounter += 1;
  return {
    id: `dom-filter-${now}-${filterCounter}`,
    enabled: true,
    label,
    minVolume: 500000,
    maxVolume: null,
    bgColor: "#f59e0b33",
    textColor: "#fbbf24",
    sound: "default",
    soundEnabled: false,
    cooldownMs: 5000,
    volumeCurrency: "USDT",
    alertMode: "appearance",
  };
}

/** A stored filter as the panel reads it: missing currency and mode take their defaults. */
export function readFilter(v: unknown): DomFilter | null {
  if (!isObject(v) || typeof v.id !== "string") return null;
  const num = (x: unknown, fallback: number) => (typeof x === "number" && Number.isFinite(x) ? x : fallback);
  return {
    id: v.id,
    enabled: v.enabled !== false,
    label: typeof v.label === "string" ? v.label : "",
    minVolume: num(v.minVolume, 0),
    maxVolume: typeof v.maxVolume === "number" && Number.isFinite(v.maxVolume) ? v.maxVolume : null,
    bgColor: typeof v.bgColor === "string" ? v.bgColor : "#f59e0b33",
    textColor: typeof v.textColor === "string" ? v.textColor : "#fbbf24",
    sound: typeof v.sound === "string" && v.sound !== "" ? v.sound : "default",
    soundEnabled: v.soundEnabled === true,
    cooldownMs: num(v.cooldownMs, 5000),
    volumeCurrency: v.volumeCurrency === "BASE" ? "BASE" : "USDT",
    alertMode: v.alertMode === "touch" ? "touch" : "appearance",
  };
}

/** The ids of the enabled filters whose range holds the side's size, in list order. */
export function matchFilters(quoteValue: number, baseQuantity: number, filters: readonly DomFilter[]): string[] {
  const ids: string[] = [];
  for (const f of filters) {
    if (!f.enabled) continue;
    const v = f.volumeCurrency === "BASE" ? baseQuantity : quoteValue;
    if (v >= f.minVolume && (f.maxVolume === null || v <= f.maxVolume)) ids.push(f.id);
  }
  return ids;
}

/** A bound as the filter list shows it: 500K, 2.0M; in base units 12.5K, 10.0, 0.250. */
export function formatFilterVolume(v: number, currency: VolumeCurrency): string {
  if (currency === "BASE") {
    if (v >= 1000) return `${(v / 1000).toFixed(1)}K`;
    if (v >= 1) return v.toFixed(1);
    return v.toFixed(3);
  }
  if (v >= 1_000_000) return `${(v / 1_000_000).toFixed(1)}M`;
  return `${(v / 1000).toFixed(0)}K`;
}

/** The range of a filter: "500K–2.0M", or "500K+" without a maximum. */
export function filterRangeText(f: DomFilter): string {
  const min = formatFilterVolume(f.minVolume, f.volumeCurrency);
  return f.maxVolume === null ? `${min}+` : `${min}–${formatFilterVolume(f.maxVolume, f.volumeCurrency)}`;
}

export interface DomLevelAlert {
  kind: "dom";
  symbol: string;
  filterId: string;
  filterLabel: string;
  side: "bid" | "ask";
  price: number;
  quantity: number;
  quantityUsdt: number;
  quantityBase: number;
  volumeCurrency: VolumeCurrency;
  showQuoteCurrency: boolean;
  sound: string;
}

const LONGEST_COOLDOWN_OPTION_MS = COOLDOWN_OPTIONS_MS[COOLDOWN_OPTIONS_MS.length - 1];

/**
 * The filter alerts of one panel. It remembers the last price of the previous pass
 * and when each key (filter, mode, side, price) last fired; keys older than the
 * longest cooldown in force can no longer hold anything back and are dropped.
 */
export class FilterAlertPass {
  private previousPrice: number | undefined;
  private readonly fired = new Map<string, number>();

  constructor(private readonly clock: () => number = Date.now) {}

  /** How many keys the cooldown memory holds. */
  get memorySize(): number {
    return this.fired.size;
  }

  run(
    rows: readonly DomLadderRow[],
    snapshot: OrderBookSnapshot,
    filters: readonly DomFilter[],
    symbol: string,
    showQuoteCurrency: boolean,
    onAlert: (alert: DomLevelAlert) => void,
  ): void {
    const now = this.clock();
    const previous = this.previousPrice;
    const current = snapshot.lastPrice;
    this.previousPrice = current;
    const byId = new Map(filters.map((f) => [f.id, f]));
    const side = (row: DomLadderRow, s: "bid" | "ask", ids: readonly string[]) => {
      for (const id of ids) {
        const f = byId.get(id);
        if (!f || !f.soundEnabled) continue;
        const mode = f.alertMode;
        if (mode === "touch") {
          if (previous === undefined) continue;
          const crossed = s === "bid" ? previous > row.price && current <= row.price : previous < row.price && current >= row.price;
          if (!crossed) continue;
        }
        const key = `${f.id}:${mode}:${s}:${row.price}`;
        const last = this.fired.get(key);
        if (last !== undefined && now - last < f.cooldownMs) continue;
        this.fired.set(key, now);
        const quantity = s === "bid" ? row.bidQty : row.askQty;
        onAlert({
          kind: "dom",
          symbol,
          filterId: f.id,
          filterLabel: f.label,
          side: s,
          price: row.price,
          quantity,
          quantityUsdt: s === "bid" ? row.bidQtyUsdt : row.askQtyUsdt,
          quantityBase: quantity,
          volumeCurrency: f.volumeCurrency,
          showQuoteCurrency,
          sound: f.sound,
        });
      }
    };
    for (const row of rows) {
      side(row, "bid", row.bidFilterIds);
      side(row, "ask", row.askFilterIds);
    }
    this.forgetOld(now, filters);
  }

  private forgetOld(now: number, filters: readonly DomFilter[]): void {
    const longest = Math.max(LONGEST_COOLDOWN_OPTION_MS, ...filters.map((f) => f.cooldownMs));
    for (const [key, at] of this.fired) if (now - at >= longest) this.fired.delete(key);
  }
}
