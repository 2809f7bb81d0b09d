import { afterEach, describe, expect, it, vi } from "vitest";
import {
  barsFromCandles,
  candlesCurrent,
  dominantPriceStep,
  extendedEndMs,
  gapToRefresh,
  firstGap,
  formingBarRow,
  formingCurrent,
  formingWindow,
  heatmapCurrent,
  liveEndPeriodMs,
  mergeClusterRows,
  seriesWanted,
  spanCurrent,
  startLiveEndExtension,
  volumesCurrent,
  type ChartRequest,
} from "./dataAssembly";
import { nextViewWindow } from "./useChartData";
import type { CandleRecord, ClusterRow, FetchMeta } from "./types";

const req: ChartRequest = { symbol: "BTCUSDT", interval: "15m", startMs: 1_000_000, endMs: 9_000_000, sessionId: 2 };
const meta = (over: Partial<FetchMeta> = {}): FetchMeta => ({ reqId: 1, symbol: "BTCUSDT", interval: "15m", startMs: 1_000_000, endMs: 9_000_000, sessionId: 2, fetchedAtMs: 0, ...over });

describe("acceptance of answers", () => {
  it.each([
    ["the same request", {}, true],
    ["another symbol", { symbol: "ETHUSDT" }, false],
    ["another interval", { interval: "1h" }, false],
    ["another session", { sessionId: 1 }, false],
    ["another start", { startMs: 0 }, false],
    ["another end", { endMs: 8_999_999 }, false],
  ])("candles: %s", (_name, over, ok) => expect(candlesCurrent(meta(over), req, false)).toBe(ok));

  it("a TPO chart's candles must answer the window one day longer", () => {
    expect(candlesCurrent(meta(), req, true)).toBe(false);
    expect(candlesCurrent(meta({ endMs: 9_000_000 + 86_400_000 }), req, true)).toBe(true);
    expect(candlesCurrent(null, req, false)).toBe(false);
  });

  it.each([
    // 15m: four intervals is 3 600 000 ms
    [9_000_000, true],
    [9_000_000 - 3_600_000, true],
    [9_000_000 - 3_600_001, false],
    [99_000_000, true],
  ])("volumes ending at %d are current: %s", (endMs, ok) => expect(volumesCurrent(meta({ endMs }), req, 900)).toBe(ok));

  it.each([
    [60, 240_000],
    [10, 60_000],
  ])("volumes of a %d s chart may end %d ms early, not more", (iv, early) => {
    expect(volumesCurrent(meta({ endMs: 9_000_000 - early }), req, iv)).toBe(true);
    expect(volumesCurrent(meta({ endMs: 9_000_000 - early - 1 }), req, iv)).toBe(false);
  });

  it("the forming-bar answer is judged against its own 15-minute window", () => {
    const w = { startMs: 5_000_000, endMs: 20_000_000 };
    const m = meta({ interval: "15m", startMs: 5_000_000, endMs: 20_000_000 - 3_600_000 });
    expect(formingCurrent(m, "BTCUSDT", 2, w)).toBe(true);
    expect(formingCurrent({ ...m, endMs: m.endMs - 1 }, "BTCUSDT", 2, w)).toBe(false);
    expect(formingCurrent({ ...m, interval: "1h" }, "BTCUSDT", 2, w)).toBe(false);
  });

  it("the heatmap may end later; open interest and statistics need the exact window", () => {
    expect(heatmapCurrent(meta({ endMs: 9_500_000 }), req)).toBe(true);
    expect(heatmapCurrent(meta({ endMs: 8_500_000 }), req)).toBe(false);
    expect(spanCurrent(meta(), req)).toBe(true);
    expect(spanCurrent(meta({ endMs: 9_500_000 }), req)).toBe(false);
  });
});

const candle = (t: number, o: number, c: number, extra: Partial<CandleRecord> = {}): CandleRecord => ({
  open_time: t,
  open: o,
  high: Math.max(o, c) + 1,
  low: Math.min(o, c) - 1,
  close: c,
  close_time: t + 59,
  ...extra,
});

describe("bars from candles", () => {
  it("keeps the list when only volumes changed, and a live bar one interval past the fetched ones", () => {
    const first = barsFromCandles([], [candle(60, 1, 2), candle(120, 2, 3)], 60);
    expect(first.map((b) => b.x)).toEqual([60, 120]);
    expect(barsFromCandles(first, [candle(60, 1, 2, { vb: 5 }), candle(120, 2, 3, { ts: 9 })], 60)).toBe(first);
    const live = [...first, { x: 180, o: 3, h: 4, l: 2, c: 3.5 }];
    expect(barsFromCandles(live, [candle(60, 1, 2), candle(120, 2, 3)], 60)).toBe(live);
    const moved = barsFromCandles(live, [candle(60, 1, 2), candle(120, 2, 3.2)], 60);
    expect(moved.map((b) => [b.x, b.c])).toEqual([
      [60, 2],
      [120, 3.2],
      [180, 3.5],
    ]);
  });

  it("an empty answer leaves the bars; millisecond times become seconds", () => {
    const bars = [{ x: 60, o: 1, h: 2, l: 0, c: 1 }];
    expect(barsFromCandles(bars, [], 60)).toBe(bars);
    expect(barsFromCandles([], [candle(1_700_000_000_123, 1, 2)], 60)[0].x).toBe(1_700_000_000);
  });

  it("finds the first gap of more than half an interval, in the unit the candles carry", () => {
    expect(firstGap([candle(0, 1, 1), candle(60, 1, 1), candle(120, 1, 1)], 60)).toBeNull();
    expect(firstGap([candle(0, 1, 1), candle(60, 1, 1), candle(240, 1, 1), candle(600, 1, 1)], 60)).toBe(240);
    const ms = [candle(0, 1, 1, { close_time: 59_999 }), candle(120_000, 1, 1)];
    expect(firstGap(ms, 60)).toBe(120_000);
  });
});

describe("refresh for a gap", () => {
  it("asks once per symbol, interval and first gap, also when the same gap comes back after the refresh", () => {
    const asked = new Set<string>();
    const gapped = [candle(0, 1, 1), candle(60, 1, 1), candle(240, 1, 1)];
    expect(gapToRefresh(asked, "BTCUSDT", "1m", gapped, 60)).toBe(240);
    expect(gapToRefresh(asked, "BTCUSDT", "1m", gapped, 60)).toBeNull();
    expect(gapToRefresh(asked, "BTCUSDT", "5m", gapped, 60)).toBe(240);
    expect(gapToRefresh(asked, "ETHUSDT", "1m", gapped, 60)).toBe(240);
    const later = [...gapped, candle(300, 1, 1), candle(600, 1, 1)];
    expect(gapToRefresh(asked, "BTCUSDT", "1m", later, 60)).toBeNull();
    expect(gapToRefresh(asked, "BTCUSDT", "1m", [candle(0, 1, 1), candle(180, 1, 1)], 60)).toBe(180);
    expect(gapToRefresh(asked, "BTCUSDT", "1m", [candle(0, 1, 1)], 60)).toBeNull();
  });
});

describe("forming bar and price step", () => {
  it("asks for the 15-minute rows only for hourly or longer charts with a bar", () => {
    expect(formingWindow(0, 10_000_000, 3600, 900)).toBeNull();
    expect(formingWindow(0, 10_000_000, -1, 3600)).toBeNull();
    expect(formingWindow(0, 100_000_000, 7200, 3600)).toEqual({ startMs: 7200_000 - 900_000, endMs: 10_800_000 + 900_000 });
  });

  it("sums the 15-minute rows of the last bar by price rounded to 8 decimals", () => {
    const rows: ClusterRow[] = [
      { t: 3600, p: [10.000000001, 11], b: [1, 2], s: [3, 4], pg: 1 },
      { t: 4500, p: [10, NaN, 12], b: [5, 9, NaN], s: [1, 9, 2], pg: 1 },
      { t: 7200, p: [10], b: [100], s: [100], pg: 1 },
    ];
    expect(formingBarRow(rows, 3600, 3600)).toEqual({ t: 3600, p: [10, 11, 12], b: [6, 2, 0], s: [4, 4, 2], pg: 0 });
    expect(formingBarRow(rows, 10_800, 3600)).toBeNull();
  });

  it("takes the most frequent step, ties to the one met first", () => {
    const r = (pg: number): ClusterRow => ({ t: 0, p: [], b: [], s: [], pg });
    expect(dominantPriceStep([r(0.5), r(1), r(1), r(0.5), r(0)])).toBe(0.5);
    expect(dominantPriceStep([r(2), r(1), r(1)])).toBe(1);
    expect(dominantPriceStep([r(0)])).toBe(0);
  });
});

describe("merged cluster rows", () => {
  const row = (t: number, p: number[], b = p.map(() => 1), s = p.map(() => 1)): ClusterRow => ({ t, p, b, s, pg: 1 });
  const base = { range: { min: 0, max: 1000 }, lastBarTime: 900, interval: "15m", trades: [], liveCandle: undefined, formingRow: null, wsRows: [] };

  it("is empty without a visible range", () => {
    expect(mergeClusterRows({ ...base, range: null, rows: [row(0, [1])] })).toEqual([]);
  });

  it("takes live rows with more prices, the richer one for the last bar, and appends new ones", () => {
    const fetched = [row(0, [1, 2]), row(900, [1, 2, 3], [9, 9, 9])];
    const ws = [row(0, [1, 2, 3]), row(900, [1, 2, 3, 4]), row(1800, [1])];
    const out = mergeClusterRows({ ...base, range: { min: 0, max: 2000 }, rows: fetched, wsRows: ws });
    expect(out.map((r) => [r.t, r.p.length])).toEqual([
      [0, 3],
      [900, 3],
      [1800, 1],
    ]);
  });

  it("fills an empty last bar from the live candle while few trades arrived", () => {
    const liveCandle = { open_time: 900_000, open: 1, high: 2, low: 1, close: 1.5, volume: 3, close_time: 900_000, is_closed: false, vb: 1, vs: 2 };
    const out = mergeClusterRows({ ...base, rows: [row(0, [1])], liveCandle });
    expect(out[out.length - 1]).toEqual({ t: 900, p: [1.5], b: [1], s: [2], pg: 0 });
    const forming = row(900, [7]);
    expect(mergeClusterRows({ ...base, rows: [row(900, [])], liveCandle, formingRow: forming }).map((r) => r.p)).toEqual([[7]]);
  });
});

describe("live end extension", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    // 1m: I = 60 000
    [600_000, 600_000, 600_000],
    [600_000, 600_001, 660_000],
    [630_000, 631_000, 630_000],
    [629_999, 631_000, 660_000],
    [600_000, 660_001, 720_000],
    [700_000, 600_000, 700_000],
  ])("end %d at %d becomes %d", (end, now, next) => expect(extendedEndMs(end, now, 60)).toBe(next));

  it.each([
    [60, 120_000],
    [15, 60_000],
    [900, 120_000],
  ])("repeats every %d s interval's period %d", (iv, ms) => expect(liveEndPeriodMs(iv)).toBe(ms));

  it("tests at once and then on its timer, moving the end forward only", () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    let end = 60_000;
    const seen: number[] = [];
    const stop = startLiveEndExtension(() => end, (v) => seen.push((end = v)), 60);
    expect(seen).toEqual([]);
    vi.setSystemTime(100_000);
    vi.advanceTimersByTime(120_000);
    expect(seen).toEqual([240_000]);
    vi.advanceTimersByTime(120_000);
    expect(seen).toEqual([240_000, 360_000]);
    stop();
    vi.advanceTimersByTime(600_000);
    expect(seen).toHaveLength(2);
  });
});

describe("series wanted", () => {
  const caps = { heatmap: true, openInterest: true, stats: true };
  it("asks for nothing optional without indicators, and follows the indicators otherwise", () => {
    const none = seriesWanted(undefined, caps, false, "binancef");
    expect(Object.values(none).every((v) => v === false)).toBe(true);
    const s = { obImbalance: { enabled: true, depths: [] }, openInterest: { enabled: true }, diamondAlerts: { enabled: true } };
    const w = seriesWanted(s, caps, false, "bybitf");
    expect([w.heatmap, w.openInterest, w.spotBook]).toEqual([false, true, false]);
    expect(seriesWanted(s, caps, false, "binancef").spotBook).toBe(true);
    expect(seriesWanted({}, { ...caps, heatmap: false }, true, undefined).heatmap).toBe(false);
  });
});

describe("view window", () => {
  it("stays the same object while the view pans inside it and renews when it leaves or zooms in", () => {
    const w = nextViewWindow(null, { min: 100, max: 200 })!;
    expect(w).toEqual({ min: 50, max: 250 });
    expect(nextViewWindow(w, { min: 120, max: 220 })).toBe(w);
    expect(nextViewWindow(w, { min: 160, max: 260 })).not.toBe(w);
    expect(nextViewWindow(w, { min: 140, max: 150 })).not.toBe(w);
    expect(nextViewWindow(w, null)).toBeNull();
  });
});
