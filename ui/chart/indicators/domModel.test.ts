import { describe, expect, it } from "vitest";
import { blendHex, domAlerts, domColor, domRows, formatDomVolume, groupBookSide, pruneAlertTimes, rowHeight, type BookLevel } from "./domModel";

const lv = (price: number, quantity: number): BookLevel => ({ price, quantity, quantityUsdt: price * quantity });

describe("order book on the chart", () => {
  it("groups a side into buckets centred half a step above their start", () => {
    expect(groupBookSide([lv(87012.3, 1), lv(87010, 2), lv(87020, 4)], 10, "bid")).toEqual([
      { price: 87025, quantity: 4, quantityUsdt: 87020 * 4 },
      { price: 87015, quantity: 3, quantityUsdt: 87012.3 + 87010 * 2 },
    ]);
    expect(groupBookSide([lv(2, 1), lv(1, 1)], 0, "ask").map((l) => l.price)).toEqual([2, 1]);
    expect(groupBookSide([lv(105, 1), lv(99, 1)], 10, "ask").map((l) => l.price)).toEqual([95, 105]);
  });

  it.each([[1_500_000, "1.5M"], [12_345, "12.3K"], [1_234, "1.23K"], [123.4, "123"], [1.234, "1.23"], [0.1234, "0.123"], [0.00123, "0.0012"]])("volume %d reads %s", (v, s) => {
    expect(formatDomVolume(v)).toBe(s);
  });

  const snap = { bids: [lv(100, 5), lv(99.5, 9.99), lv(99, 20)], asks: [lv(101, 12), lv(150, 3)] };
  it("takes the visible range, the depth, the least volume and the currency", () => {
    const rows = domRows(snap, { filterMinVolume: 10 }, 0, 90, 120)!;
    expect(rows.bids.map((l) => l.price)).toEqual([99]);
    expect(rows.asks.map((l) => l.price)).toEqual([101]);
    expect(rows.max).toBe(20);
    expect(domRows(snap, { depthLevels: 1, cumulative: true }, 0, 0, 1000)!.max).toBe(12);
    expect(domRows(snap, { volumeCurrency: "USDT" }, 0, 0, 1000)!.max).toBe(1980);
    expect(domRows(snap, { showBids: false, showAsks: false }, 0, 0, 1000)).toBeUndefined();
  });

  it("groups by the chart's price step when the record sets none, and by its own step otherwise", () => {
    // a price step of 0.5 (exchange tick times the multiplier), not the multiplier itself
    expect(domRows(snap, {}, 0.5, 0, 1000)!.bids.map((l) => l.price)).toEqual([100.25, 99.75, 99.25]);
    expect(domRows(snap, { groupStep: 200 }, 0.5, 0, 1000)!.bids).toHaveLength(1);
  });

  it("row height from the step, else the first two levels, else 2; at most 28", () => {
    const y = (p: number) => -p * 4;
    expect(rowHeight(domRows(snap, {}, 0.5, 0, 1000)!, y, 90)).toBe(1.5);
    expect(rowHeight(domRows(snap, {}, 20, 0, 1000)!, y, 90)).toBe(28);
    expect(rowHeight(domRows({ bids: [lv(100, 1)], asks: [lv(101, 1)] }, {}, 0, 0, 1000)!, y, 90)).toBe(2);
  });

  it("blends the gradient colour into the main colour", () => {
    expect(blendHex("#000000", "#ff8000", 0.5)).toEqual([128, 64, 0]);
    expect(blendHex("bad", "#ffffff", 0)).toEqual([128, 128, 128]);
  });

  it.each([[undefined, "#3b82f6"], ["#12ab34", "#12ab34"], ["#abc", "#808080"], ["blue", "#808080"], ["", "#808080"]])("colour setting %s reads %s", (v, want) => {
    expect(domColor(v, "#3b82f6")).toBe(want);
  });

  describe("alerts", () => {
    const rules = [
      { enabled: true, eventType: "high_volume", mode: "repeat", sound: "bell" },
      { enabled: true, eventType: "volume_touched", mode: "once", sound: "chime" },
    ];
    const book = { bids: [lv(100, 25), lv(99, 5)], asks: [lv(100.4, 30), lv(105, 40)] };
    const run = (r: Record<string, unknown>, o: { lastPrice?: number; now?: number; fired?: Map<string, number>; symbol?: string; step?: number } = {}) =>
      domAlerts(domRows(book, r, o.step ?? 0, 0, 1000)!, r, { symbol: o.symbol ?? "BTCUSDT", lastPrice: o.lastPrice ?? 0, now: o.now ?? 100000, fired: o.fired ?? new Map(), hasCallback: true });
    const keys = (events: { eventType: string; price?: unknown; direction?: unknown }[]) => events.map((e) => `${e.eventType}:${e.price}:${e.direction}`);

    it.each([
      ["large levels of both sides", { filterHighlightVolume: 25, alertRules: rules }, {}, ["high_volume:100:bullish", "high_volume:100.4:bearish", "high_volume:105:bearish"]],
      ["no threshold, no alert", { filterHighlightVolume: 0, alertRules: rules }, {}, []],
      ["no enabled rule", { filterHighlightVolume: 25, alertRules: rules.map((x) => ({ ...x, enabled: false })) }, {}, []],
      ["area mode raises no high-volume alert", { filterHighlightVolume: 25, alertRules: rules.slice(0, 1), displayMode: "area" }, {}, []],
      ["touches within half a unit without a step, bids first", { filterHighlightVolume: 25, alertRules: rules.slice(1) }, { lastPrice: 100.2 }, ["volume_touched:100:bullish", "volume_touched:100.4:bearish"]],
      ["the touch distance is the grouping step", { filterHighlightVolume: 25, alertRules: rules.slice(1) }, { lastPrice: 98, step: 5 }, ["volume_touched:102.5:bullish", "volume_touched:102.5:bearish"]],
      ["no symbol", { filterHighlightVolume: 25, alertRules: rules }, { symbol: "" }, []],
    ])("%s", (_name, r, o, want) => {
      expect(keys(run(r, o))).toEqual(want);
    });

    it("fires a key again only after 10 s and forgets it after 30 s", () => {
      const fired = new Map<string, number>();
      const r = { filterHighlightVolume: 40, alertRules: rules };
      const first = run(r, { fired, now: 50000 });
      expect(first).toEqual([expect.objectContaining({ kind: "indicator", indicatorId: "domOnChart", symbol: "BTCUSDT", sound: "bell", mode: "repeat", detail: "ASK 40.00 @ 105" })]);
      expect(run(r, { fired, now: 60000 })).toEqual([]);
      expect(run(r, { fired, now: 60001 })).toHaveLength(1);
      pruneAlertTimes(fired, 90002);
      expect(fired.size).toBe(0);
    });
  });
});
