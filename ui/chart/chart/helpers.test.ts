import { describe, expect, it } from "vitest";
import { exchangeDisplayName, exchangeNames } from "./exchanges";
import {
  alignBarTime,
  alignHeatmapToBars,
  bookImbalanceSeries,
  dedupeBarsByTime,
  formatPriceLabel,
  intervalSeconds,
  isLightColor,
  richerClusterRow,
  syntheticOhlc,
  withAlpha,
  type HeatmapRow,
} from "./helpers";

describe("the chart's bar length", () => {
  it.each([
    ["15m", 900],
    ["1m", 60],
    ["1h", 3600],
    ["4h", 14_400],
    ["h", 3600],
    ["1d", 86_400],
    ["3d", 259_200],
    ["d", 86_400],
    ["1w", 604_800],
    ["2w", 1_209_600],
    ["w", 604_800],
    ["xm", 900],
    ["30s", 900],
    ["1M", 900],
    ["1H", 900],
    ["", 900],
  ])("%j lasts %d s", (interval, want) => expect(intervalSeconds(interval)).toBe(want));
});

describe("bar alignment", () => {
  const THU = Date.UTC(2024, 0, 4, 15, 30) / 1000; // Thursday 4 January 2024
  it.each([
    ["1w", Date.UTC(2024, 0, 1) / 1000],
    ["1d", Date.UTC(2024, 0, 4) / 1000],
    ["4h", Date.UTC(2024, 0, 4, 12) / 1000],
    ["15m", Date.UTC(2024, 0, 4, 15, 30) / 1000],
    ["0m", THU],
  ])("%s", (interval, want) => expect(alignBarTime(THU, interval)).toBe(want));

  it("a Monday stays its own week", () => {
    const mon = Date.UTC(2024, 0, 8) / 1000;
    expect(alignBarTime(mon, "1w")).toBe(mon);
    expect(alignBarTime(mon - 1, "1w")).toBe(Date.UTC(2024, 0, 1) / 1000);
  });
});

describe("bars and rows", () => {
  it("dedupes bars by time, the later winning, ascending", () => {
    const one = [{ x: 5, o: 1, h: 1, l: 1, c: 1 }];
    expect(dedupeBarsByTime(one)).toBe(one);
    const bars = [
      { x: 3, o: 1, h: 1, l: 1, c: 1 },
      { x: 1, o: 1, h: 1, l: 1, c: 1 },
      { x: 3, o: 2, h: 2, l: 2, c: 2 },
    ];
    expect(dedupeBarsByTime(bars)).toEqual([bars[1], bars[2]]);
  });

  it("picks the richer cluster row, the second on equal totals", () => {
    const a = { t: 1, p: [1, 2], b: [1, 2], s: [3, 0], pg: 1 };
    const b = { t: 1, p: [1], b: [6], s: [0], pg: 1 };
    const c = { t: 1, p: [1], b: [5], s: [0], pg: 1 };
    expect(richerClusterRow(a, b)).toBe(b);
    expect(richerClusterRow(a, c)).toBe(a);
  });

  it("aligns heatmap records to bar buckets, the latest of a bucket winning", () => {
    const rows = [{ t: 60 }, { t: 899 }, { t: 900 }, { t: 1000 }, { t: 1000, n: 2 }, { t: 2700 }];
    expect(alignHeatmapToBars(rows, 900, [0, 900, 1800, 2700])).toEqual([{ t: 899 }, { t: 1000, n: 2 }, null, { t: 2700 }]);
    const mon = Date.UTC(2024, 0, 1) / 1000;
    expect(alignHeatmapToBars([{ t: mon + 86_400 }], 604_800, [mon])).toEqual([{ t: mon + 86_400 }]);
  });

  it("computes book imbalance within the depth around the last price", () => {
    const r: HeatmapRow = { t: 0, pg: 1, s: [5, 1, 1, 2, 2, 9], lp: 100, si: 3, minp: 97, maxp: 102 };
    // depth 2%: range 2 → levels 98..102 → bids s[1..2] = 2, asks s[3..5] = 13
    expect(bookImbalanceSeries([r, null, { ...r, pg: 0 }], 2, [10, 20, 30, 40])).toEqual({ x: [10, 20, 30], imbalance: [(2 - 13) / 15, 0, 0] });
    expect(bookImbalanceSeries([r], 2, [10, 20, 30]).x).toEqual([10]);
    expect(bookImbalanceSeries([], 2, [1])).toEqual({ x: [], imbalance: [] });
  });

  it("makes synthetic candles from values", () => {
    expect(syntheticOhlc([1, 2, 3], [5, 7, 6])).toEqual({ x: [1, 2, 3], o: [5, 5, 7], h: [5, 7, 7], l: [5, 5, 6], c: [5, 7, 6] });
  });
});

describe("colours and labels", () => {
  it.each([
    ["#ff8000", "rgba(255,128,0,0.5)"],
    ["ff8000", "rgba(255,128,0,0.5)"],
    ["rgb(1, 2, 3)", "rgba(1,2,3,0.5)"],
    ["rgba(10,20,30,0.9)", "rgba(10,20,30,0.5)"],
    ["#f80", "#f80"],
    ["red", "red"],
  ])("withAlpha(%j, 0.5) is %j", (c, want) => expect(withAlpha(c, 0.5)).toBe(want));

  it.each([
    ["#ffffff", true],
    ["#b4b4b4", false],
    ["#b5b5b5", true],
    ["#000000", false],
  ])("%s is light: %s", (c, want) => expect(isLightColor(c)).toBe(want));

  it("labels prices with the shell's price format", () => {
    expect([formatPriceLabel(0), formatPriceLabel(1.5), formatPriceLabel(25000), formatPriceLabel(0.0000123456)]).toEqual(["0", "1.5", "25000", "0.00001235"]);
  });
});

describe("exchange names", () => {
  it("holds 68 ids under 44 names", () => {
    expect(Object.keys(exchangeNames)).toHaveLength(68);
    expect(new Set(Object.values(exchangeNames)).size).toBe(44);
  });

  it.each([
    ["BINANCEF", "Binance Futures"],
    ["", "Binance Futures"],
    [undefined, "Binance Futures"],
    ["htx-inverse", "HTX Inverse"],
    ["crypto.com", "Crypto.com"],
    ["foo", "Foo"],
    ["toString", "ToString"],
  ])("%j is shown as %j", (id, want) => expect(exchangeDisplayName(id)).toBe(want));
});
