import { describe, expect, it } from "vitest";
import { tabWith } from "../config/fixtures";
import type { TabConfig } from "../config/schema";
import { makeTranslate } from "../platform/i18n/translate";
import { copyOfTab, historySpan, isDefaultTabLabel, renamedLabel, SpanCache, tabDisplayLabel, tabHistoryDays } from "./tabModel";

const en = makeTranslate("en");
const tab = (id: string, type: string, label?: string, extra: Record<string, unknown> = {}) =>
  tabWith({ id, type, label, symbol: "BTCUSDT", interval: "15m", presetId: "bid-ask-delta-profile", ...extra });
const labels = (tabs: TabConfig[]) => tabs.map((t) => tabDisplayLabel(t, tabs, en));

describe("tab labels", () => {
  it.each<[string, string, boolean]>([
    ["", "empty", true],
    ["  Notifications ", "notifications word", true],
    ["Уведомления 2", "notifications word with a number", false],
    ["Эконом. календарь", "calendar, short form", true],
    ["economic   calendar", "calendar in any case", true],
    ["DOM", "order book", true],
    ["Карты ликвидаций 3", "liquidation maps numbered", true],
    ["Profiles 12", "profiles numbered", true],
    ["Indicator Widget", "indicator widget", true],
    ["Heatmap лимитных ордеров 2", "heatmap numbered", true],
    ["График7", "chart word glued to its number", true],
    ["BTC scalping", "own label", false],
    ["Chart of BTC", "own label beginning with a default word", false],
  ])("%j (%s) is default: %s", (label, _, want) => expect(isDefaultTabLabel(label)).toBe(want));

  it("shows own labels as stored and numbers default ones by position among tabs of the kind", () => {
    const tabs = [tab("a", "chart", "BTC scalping"), tab("b", "chart", "График 1"), tab("c", "chart", "График 2")];
    expect(labels(tabs)).toEqual(["BTC scalping", "Chart 2", "Chart 3"]);
    expect(labels([tabs[1], tabs[2], tabs[0]])).toEqual(["Chart 1", "Chart 2", "BTC scalping"]);
  });

  it("counts kinds apart (heatmaps apart from charts) and leaves a single tab unnumbered", () => {
    const tabs = [
      tab("n", "notifications-tab", "График 3"),
      tab("h", "chart", "", { presetId: "heatmap" }),
      tab("c", "chart", ""),
      tab("w", "indicator-widget-tab", ""),
      tab("w2", "indicator-widget-tab", "Виджет индикаторов 5"),
    ];
    expect(labels(tabs)).toEqual(["Notifications", "Limit Orders Heatmap", "Chart", "Indicator Widget 1", "Indicator Widget 2"]);
    expect(tabDisplayLabel(undefined, tabs, en)).toBe("Chart");
    expect(tabDisplayLabel(tabs[2], tabs, makeTranslate("ru"))).toBe("График");
  });

  it("a rename to blanks stores symbol and interval", () => {
    expect(renamedLabel("   ", { symbol: "BTCUSDT", interval: "15m" })).toBe("BTCUSDT 15m");
    expect(renamedLabel("  Mine ", { symbol: "BTCUSDT", interval: "15m" })).toBe("Mine");
  });

  it("a copy gets a new id, the copy word and no saved view; the source is untouched", () => {
    const source = tab("s", "chart", "ETH", { chartVisibleRange: { x: { min: 1, max: 2 }, y: { min: 3, max: 4 } }, presetConfig: { f: [Infinity] } });
    const copy = copyOfTab(source, "(copy)", 1700000000000);
    expect(copy.id).toMatch(/^tab-1700000000000-[0-9a-z]{4}$/);
    expect(copy.label).toBe("ETH (copy)");
    expect(copy).not.toHaveProperty("chartVisibleRange");
    expect(copy.presetConfig).toEqual({ f: [Infinity] });
    expect(copy.presetConfig).not.toBe(source.presetConfig);
    expect(source.chartVisibleRange).toBeDefined();
    expect(copyOfTab(tab("u", "chart", ""), "(copy)").label).toBe("BTCUSDT (copy)");
    expect(copyOfTab(tab("v", "chart", "", { symbol: "" }), "(копия)").label).toBe("Chart (копия)");
  });
});

describe("history span", () => {
  const NOW = Date.UTC(2026, 0, 5, 9, 31, 10);
  const TODAY = Date.UTC(2026, 0, 5);
  const DAY = 86_400_000;

  it.each<[string, number | undefined, number, number]>([
    ["1d", undefined, TODAY - 89 * DAY, Date.UTC(2026, 0, 6)],
    ["1m", undefined, TODAY - DAY, Date.UTC(2026, 0, 5, 9, 32)],
    ["15m", undefined, TODAY - 2 * DAY, Date.UTC(2026, 0, 5, 9, 45)],
    ["4h", undefined, TODAY - 2 * DAY, Date.UTC(2026, 0, 5, 12)],
    ["1w", 10, TODAY - 9 * DAY, Math.ceil(NOW / (7 * DAY)) * 7 * DAY],
    ["tick", undefined, TODAY - 2 * DAY, Date.UTC(2026, 0, 5, 9, 32)],
  ])("%s with history days %s", (interval, historyDays, start, end) => {
    const days = tabHistoryDays({ interval, historyDays });
    expect(historySpan(days, interval, NOW)).toEqual({ startMs: start, endMs: end });
  });

  it("is made once per tab and again only when the interval or the days change", () => {
    let now = NOW;
    const cache = new SpanCache(() => now);
    const t = { id: "a", interval: "15m" };
    const first = cache.spanOf(t);
    now += 3_600_000;
    expect(cache.spanOf(t)).toBe(first);
    const longer = cache.spanOf({ ...t, historyDays: 10 });
    expect(longer.endMs).toBe(Date.UTC(2026, 0, 5, 10, 45));
    expect(longer.startMs).toBe(TODAY - 9 * DAY);
    expect(cache.spanOf({ ...t, historyDays: 10, interval: "1h" }).endMs).toBe(Date.UTC(2026, 0, 5, 11));
  });
});
