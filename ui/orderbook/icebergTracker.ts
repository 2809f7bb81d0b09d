// The iceberg tracker: it watches successive books of one market level by level and
// confirms an iceberg after a number of refills of similar size near the price. It
// reports confirmations (each level at most once per cooldown), the active
// icebergs for the ladder and an archive of confirmed ones for the chart. Sizes are
// quote values; the clock is injectable.

import { formatPrice } from "./ladder";
import type { OrderBookLevel, OrderBookSnapshot } from "./types";

export type BookSide = "bid" | "ask";
export type TrackState = "watching" | "consumed" | "confirmed";

export interface IcebergTrackerEntry {
  price: number;
  side: BookSide;
  prevQty: number;
  state: TrackState;
  refillSizes: number[];
  totalAbsorbed: number;
  refillCount: number;
  lastEventTime: number;
  firstSeenAt: number;
}

export interface IcebergInfo {
  price: number;
  side: BookSide;
  refillCount: number;
  totalAbsorbed: number;
  avgRefillSize: number;
  firstSeenAt: number;
  active: boolean;
}

export interface ChartIceberg extends IcebergInfo {
  confirmedAt: number;
}

export interface IcebergAlert {
  kind: "iceberg";
  symbol: string;
  side: BookSide;
  price: number;
  refillCount: number;
  totalAbsorbed: number;
  totalAbsorbedBase: number;
  showQuoteCurrency: boolean;
  sound: string;
}

const mean = (xs: readonly number[]) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0);

export class IcebergTracker {
  readonly trackerTimeoutMs = 30000;
  readonly alertCooldownMs = 30000;
  private readonly trackers = new Map<string, IcebergTrackerEntry>();
  private readonly lastAlertTime = new Map<string, number>();
  private readonly confirmedArchive = new Map<string, ChartIceberg>();

  constructor(
    private readonly tickSize: number,
    private minRefills = 3,
    private sizeTolerance = 0.15,
    private minTrackVolumeUsdt = 50000,
    private readonly clock: () => number = Date.now,
  ) {}

  getTickSize(): number {
    return this.tickSize;
  }

  updateParams(minRefills: number, sizeTolerance: number, minTrackVolumeUsdt?: number): void {
    this.minRefills = minRefills;
    this.sizeTolerance = sizeTolerance;
    if (minTrackVolumeUsdt !== undefined) this.minTrackVolumeUsdt = minTrackVolumeUsdt;
  }

  /** The entry under watch for a side and price, if any (a copy). */
  entry(side: BookSide, price: number): IcebergTrackerEntry | undefined {
    const e = this.trackers.get(this.key(side, price));
    return e ? { ...e, refillSizes: [...e.refillSizes] } : undefined;
  }

  private key(side: BookSide, price: number): string {
    return `${side}:${formatPrice(price, this.tickSize)}`;
  }

  /** The events of this book that passed the cooldown. */
  processSnapshot(snapshot: OrderBookSnapshot): IcebergInfo[] {
    const now = this.clock();
    const events: IcebergInfo[] = [];
    this.processSide("bid", snapshot.bids, snapshot.lastPrice, now, events);
    this.processSide("ask", snapshot.asks, snapshot.lastPrice, now, events);
    for (const [key, e] of this.trackers) {
      if (now - e.lastEventTime > this.trackerTimeoutMs) {
        this.trackers.delete(key);
        this.lastAlertTime.delete(key);
      }
    }
    return events;
  }

  private processSide(side: BookSide, levels: readonly OrderBookLevel[], lastPrice: number, now: number, events: IcebergInfo[]): void {
    const merged = new Map<string, { price: number; value: number }>();
    for (const l of levels) {
      const key = this.key(side, l.price);
      const m = merged.get(key);
      if (m) m.value += l.quantityUsdt;
      else merged.set(key, { price: l.price, value: l.quantityUsdt });
    }
    const keys = new Set<string>();
    for (const [key, e] of this.trackers) if (e.side === side) keys.add(key);
    for (const [key, m] of merged) if (m.value >= this.minTrackVolumeUsdt) keys.add(key);

    for (const key of keys) {
      const level = merged.get(key);
      const n = level?.value ?? 0;
      const e = this.trackers.get(key);
      if (!e) {
        if (level && n >= this.minTrackVolumeUsdt) {
          this.trackers.set(key, {
            price: level.price,
            side,
            prevQty: n,
            state: "watching",
            refillSizes: [],
            totalAbsorbed: 0,
            refillCount: 0,
            lastEventTime: now,
            firstSeenAt: now,
          });
        }
        continue;
      }
      if (now - e.lastEventTime > this.trackerTimeoutMs) {
        this.trackers.delete(key);
        continue;
      }
      const p = e.prevQty;
      const near = Math.abs(lastPrice - e.price) <= 5 * this.tickSize;
      if (e.state === "watching") {
        if (p > 0 && n < 0.5 * p) {
          if (!near) {
            // pulled away from the price, not traded
            this.trackers.delete(key);
            continue;
          }
          e.state = "consumed";
          e.totalAbsorbed += p - n;
          e.lastEventTime = now;
        }
      } else if (e.state === "consumed") {
        if (n > 0.5 * p) {
          const avg = e.refillSizes.length ? mean(e.refillSizes) : n;
          e.state = "watching";
          e.lastEventTime = now;
          if (e.refillSizes.length === 0 || Math.abs(n - avg) / avg <= this.sizeTolerance) {
            e.refillSizes.push(n);
            e.refillCount += 1;
            if (e.refillCount >= this.minRefills) this.confirm(key, e, now, events);
          }
        } else if (n === 0) {
          e.lastEventTime = now;
        }
      } else if (p > 0 && n < 0.5 * p) {
        if (near) {
          e.totalAbsorbed += p - n;
          e.lastEventTime = now;
          e.state = "consumed";
        }
      } else if (p > 0 && n > 1.3 * p) {
        e.refillCount += 1;
        e.refillSizes.push(n);
        e.lastEventTime = now;
        const info = this.info(e, true);
        const archived = this.confirmedArchive.get(key);
        if (archived) Object.assign(archived, info);
        this.emit(key, info, now, events);
      }
      e.prevQty = n;
    }
  }

  private info(e: IcebergTrackerEntry, active: boolean): IcebergInfo {
    return {
      price: e.price,
      side: e.side,
      refillCount: e.refillCount,
      totalAbsorbed: e.totalAbsorbed,
      avgRefillSize: mean(e.refillSizes),
      firstSeenAt: e.firstSeenAt,
      active,
    };
  }

  private confirm(key: string, e: IcebergTrackerEntry, now: number, events: IcebergInfo[]): void {
    e.state = "confirmed";
    const info = this.info(e, true);
    const archived = this.confirmedArchive.get(key);
    if (archived) Object.assign(archived, info);
    else this.confirmedArchive.set(key, { ...info, confirmedAt: now });
    this.emit(key, info, now, events);
  }

  private emit(key: string, info: IcebergInfo, now: number, events: IcebergInfo[]): void {
    if (now - (this.lastAlertTime.get(key) ?? 0) < this.alertCooldownMs) return;
    this.lastAlertTime.set(key, now);
    events.push(info);
  }

  /** Confirmed levels idle for at most the timeout. */
  getActiveIcebergs(): IcebergInfo[] {
    const now = this.clock();
    const out: IcebergInfo[] = [];
    for (const e of this.trackers.values()) {
      const idle = now - e.lastEventTime;
      if (e.state === "confirmed" && idle <= this.trackerTimeoutMs) out.push(this.info(e, idle < this.trackerTimeoutMs));
    }
    return out;
  }

  /** The archive in insertion order; with a duration only records confirmed within it. */
  getChartIcebergs(durationSec = 0): ChartIceberg[] {
    const all = [...this.confirmedArchive.values()].map((r) => ({ ...r }));
    if (!(durationSec > 0)) return all;
    const now = this.clock();
    return all.filter((r) => now - r.confirmedAt <= durationSec * 1000);
  }

  removeChartIceberg(side: BookSide, price: number): boolean {
    return this.confirmedArchive.delete(this.key(side, price));
  }

  clearChartIcebergs(): void {
    this.confirmedArchive.clear();
  }
}

/** Trackers by market, shared by the panels of one exchange and symbol and outliving them. */
const trackers = new Map<string, IcebergTracker>();

/**
 * The tracker of `exchange`:`symbol` when its tick is `tick`, else a new one put in
 * its place; the second value tells whether it was reused.
 */
export function takeTracker(exchange: string, symbol: string, tick: number, clock?: () => number): { tracker: IcebergTracker; reused: boolean } {
  const key = `${exchange}:${symbol}`;
  const had = trackers.get(key);
  if (had && had.getTickSize() === tick) return { tracker: had, reused: true };
  const tracker = new IcebergTracker(tick, undefined, undefined, undefined, clock);
  trackers.set(key, tracker);
  return { tracker, reused: false };
}

/** Forgets every tracker (tests). */
export function resetTrackers(): void {
  trackers.clear();
}
