import { describe, expect, it } from "vitest";
import { committedDays, nextHiddenSet, panelRows, switched, widgetChartSettings, widgetToggled, withRecord } from "./listModel";
import { initialRules, enabledRuleCount } from "./alertRules";
import { indicatorAlertDefsByKey } from "../alertDefs";
import { popoverPlacement } from "./placement";

const map = () => ({ rsi: { enabled: false }, rsiDivergence: { enabled: false }, cvd: { enabled: true }, macd: { enabled: false, inPanel: true }, netLongsShorts: { enabled: true }, bare: {} });

describe("list changes", () => {
  it("switches only records with an enabled field, copying the map and the one record", () => {
    const s = map();
    const next = switched(s, "rsi", true)!;
    expect(next.rsi).toEqual({ enabled: true });
    expect(next.cvd).toBe(s.cvd);
    expect(s.rsi.enabled).toBe(false);
    expect(switched(s, "bare", true)).toBeNull();
    expect(switched(s, "missing", true)).toBeNull();
  });

  it("the panel keeps hidden indicators listed and drops removed ones", () => {
    const s = map();
    const hidden = nextHiddenSet(new Set(), s);
    expect([...hidden]).toEqual(["macd"]);
    expect(panelRows(s, hidden).map((e) => e.key)).toEqual(["macd", "cvd", "netLongsShorts"]);
    const removed = withRecord(s, "macd", { enabled: false, inPanel: false })!;
    expect(panelRows(removed, nextHiddenSet(new Set(), removed)).map((e) => e.key)).toEqual(["cvd", "netLongsShorts"]);
    expect([...nextHiddenSet(hidden, withRecord(s, "macd", { enabled: true })!)]).toEqual([]);
  });

  it("the widget switches RSI with its divergence and never shows net longs/shorts", () => {
    const on = widgetToggled(map(), "rsi")!;
    expect([on.rsi, on.rsiDivergence]).toEqual([{ enabled: true }, { enabled: true }]);
    const chart = widgetChartSettings({ ...map(), rsi: { enabled: true } });
    expect([chart.netLongsShorts, chart.rsiDivergence]).toEqual([{ enabled: false }, { enabled: true }]);
  });

  it.each([
    ["", undefined],
    ["1000", 89],
    ["0", 1],
    ["abc", 1],
    ["12.4", 12],
  ])("days field %j stores %j", (text, out) => expect(committedDays(text, 89)).toBe(out));

  it("places the popover under its anchor, kept inside the window", () => {
    expect(popoverPlacement({ left: 990, bottom: 100 }, 1000, 800)).toEqual({ top: 106, left: 680, maxHeight: 686 });
    expect(popoverPlacement({ left: 10, bottom: 700 }, 1000, 800).maxHeight).toBe(220);
  });
});

describe("alert dialog rules", () => {
  it("one rule per event type: stored first ones kept, new ones disabled with the default sound", () => {
    const rsi = indicatorAlertDefsByKey("rsi")!;
    expect(initialRules(rsi, undefined)).toEqual([
      { enabled: false, eventType: "overbought", mode: "repeat", sound: "tick" },
      { enabled: false, eventType: "oversold", mode: "repeat", sound: "tick" },
    ]);
    const abs = indicatorAlertDefsByKey("absorptionAlpha")!;
    const stored = [
      { enabled: true, eventType: "new_signal", mode: "once", sound: "bell" },
      { enabled: false, eventType: "new_signal", mode: "repeat", sound: "tick" },
      { enabled: true, eventType: "unknown", mode: "repeat", sound: "tick" },
    ];
    expect(initialRules(abs, stored)).toEqual([stored[0], { enabled: false, eventType: "line_tested", mode: "repeat", sound: "chime" }]);
    expect(enabledRuleCount(stored)).toBe(2);
    expect(enabledRuleCount(undefined)).toBe(0);
  });
});
