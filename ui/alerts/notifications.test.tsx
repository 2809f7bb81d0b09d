import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { tabWith } from "../config/fixtures";
import { I18nProvider } from "../platform/i18n/I18nProvider";
import { getChartTheme } from "../platform/themes/chartThemes";
import { NotificationsTab } from "./NotificationsTab";
import { collectActiveAlertRules, formatLogTime, type NotificationEntry } from "./notifications";
import { byClass, parseMarkup, textOf, type MarkupNode } from "./staticMarkup";

const rule = (eventType: string, fields: Record<string, unknown> = {}) => ({ enabled: true, eventType, mode: "once", sound: "bell", ...fields });

const tabs = [
  tabWith({ id: "n", type: "notifications-tab", symbol: "BTCUSDT" }),
  tabWith({
    id: "a",
    symbol: "BTCUSDT",
    indicatorSettings: {
      // the definitions' order puts fvg before rsi, whatever the record's key order
      rsi: { enabled: true, alertRules: [rule("overbought", { mode: "repeat", sound: "tick" }), rule("oversold", { enabled: false })] },
      fvg: { enabled: true, alertRules: [rule("zone_approached"), rule("no_such_event", { mode: "weekly" })] },
      macd: { enabled: false, alertRules: [rule("signal_cross_up")] },
      bb: { enabled: true },
      clouds: { enabled: true, alertRules: "not a list" },
      sma: { enabled: true, alertRules: [rule("anything")] },
    },
    alerts: [{ id: "p", enabled: true }],
    clusterAlerts: [{ id: "c", enabled: true }],
  }),
  tabWith({ id: "b", symbol: "ETHUSDT", indicatorSettings: { diamondAlerts: { enabled: true, alertRules: [rule("diamond_long", { sound: "trumpet" })] } } }),
];

describe("collectActiveAlertRules", () => {
  it("lists the enabled rules of enabled indicators that have definitions, tabs and definitions in order", () => {
    expect(collectActiveAlertRules(tabs)).toEqual([
      { tabId: "a", symbol: "BTCUSDT", indicatorLabel: "FVG", eventLabel: "alertDef.zoneApproached", mode: "once", sound: "bell" },
      { tabId: "a", symbol: "BTCUSDT", indicatorLabel: "FVG", eventLabel: "no_such_event", mode: "weekly", sound: "bell" },
      { tabId: "a", symbol: "BTCUSDT", indicatorLabel: "RSI", eventLabel: "alertDef.overbought", mode: "repeat", sound: "tick" },
      { tabId: "b", symbol: "ETHUSDT", indicatorLabel: "Diamond Alerts", eventLabel: "alertDef.diamondLong", mode: "once", sound: "trumpet" },
    ]);
  });

  it("a once-rule switched off leaves the list", () => {
    const fired = tabWith({ id: "a", symbol: "X", indicatorSettings: { fvg: { enabled: true, alertRules: [rule("zone_approached", { enabled: false })] } } });
    expect(collectActiveAlertRules([fired])).toEqual([]);
  });
});

describe("formatLogTime", () => {
  it.each([
    [new Date(2026, 0, 10, 9, 5, 3), "09:05:03"],
    [new Date(2026, 0, 10, 0, 0, 0), "00:00:00"],
    [new Date(2026, 0, 10, 23, 59, 59), "23:59:59"],
  ])("%s reads %s", (date, text) => {
    expect(formatLogTime(date.getTime())).toBe(text);
  });
});

const entry = (n: number, kind: string, fields: Partial<NotificationEntry> = {}): NotificationEntry => ({
  id: `notif-${kind}-${n}`,
  timestamp: new Date(2026, 0, 10, 9, 5, n).getTime(),
  kind,
  symbol: "BTCUSDT",
  title: `title ${n}`,
  message: `message ${n}`,
  ...fields,
});

function render(props: Partial<Parameters<typeof NotificationsTab>[0]>): MarkupNode {
  const html = renderToStaticMarkup(
    <I18nProvider lang="en">
      <NotificationsTab tab={tabs[0]} appTheme="moderate-dark" {...props} />
    </I18nProvider>,
  );
  return parseMarkup(html);
}

describe("NotificationsTab", () => {
  const all = (doc: MarkupNode, className: string) => byClass(doc, className).map(textOf);
  const one = (doc: MarkupNode, className: string) => all(doc, className)[0];

  it.each([
    ["nothing at all", {}, { empty: true, rules: 0, entries: 0 }],
    ["rules only", { allTabs: tabs }, { empty: false, rules: 4, entries: 0 }],
    ["log only", { notificationLog: [entry(1, "price")] }, { empty: false, rules: 0, entries: 1 }],
  ])("%s", (_name, props, shown) => {
    const doc = render(props);
    expect(all(doc, "notif-empty")).toEqual(shown.empty ? ["No notifications"] : []);
    expect(byClass(doc, "notif-rule")).toHaveLength(shown.rules);
    expect(byClass(doc, "notif-entry")).toHaveLength(shown.entries);
  });

  it("the header counts the log; rules and entries read as laid out, newest entry first", () => {
    const log = [entry(1, "stackedImbalance"), entry(2, "dom"), entry(3, "weather", { symbol: "ETHUSDT" })];
    const doc = render({ allTabs: tabs, notificationLog: log });
    expect(one(doc, "notif-count")).toBe("(3)");
    expect(one(doc, "notif-rules-toggle")).toBe("▼Active Rules(4)");
    expect(all(doc, "notif-rule")).toEqual([
      "BTCUSDT | FVG | Price approached zoneOnceBell",
      "BTCUSDT | FVG | no_such_eventweeklyBell",
      "BTCUSDT | RSI | OverboughtEvery timeTick",
      "ETHUSDT | Diamond Alerts | Diamond longOnceTrumpet",
    ]);
    expect(all(doc, "notif-title")).toEqual(["title 3", "title 2", "title 1"]);
    expect(all(doc, "notif-time")).toEqual(["09:05:03", "09:05:02", "09:05:01"]);
    expect(all(doc, "notif-symbol")).toEqual(["ETHUSDT", "BTCUSDT", "BTCUSDT"]);
    expect(all(doc, "notif-message")).toEqual(["message 3", "message 2", "message 1"]);
    const icons = byClass(doc, "notif-icon").map((e) => [textOf(e), e.attrs.title]);
    expect(icons).toEqual([
      ["", undefined],
      ["📦", "DOM"],
      ["⚡", "Stacked Imbalance"],
    ]);
  });

  it("texts from outside are shown as text, never as markup", () => {
    const doc = render({ notificationLog: [entry(1, "dom", { title: "DOM: <img src=x>", message: "<b>&" })] });
    expect(one(doc, "notif-title")).toBe("DOM: <img src=x>");
    expect(one(doc, "notif-message")).toBe("<b>&");
    expect(byClass(doc, "notif-title")[0].children).toEqual(["DOM: <img src=x>"]);
  });

  it("a chart theme paints the tab; without one it takes the surrounding colours", () => {
    const theme = getChartTheme("mod-dark-game-cyberpunk")!;
    const view = (themeId?: string) => render({ themeId, notificationLog: [entry(1, "price")] });
    const style = (doc: MarkupNode, className: string) => (byClass(doc, className)[0].attrs.style ?? "").toLowerCase();
    const themed = view(theme.id);
    expect(style(themed, "notifications-tab")).toContain(`background:${theme.colors.background.toLowerCase()}`);
    expect(style(themed, "notifications-tab")).toContain(`color:${theme.colors.text.toLowerCase()}`);
    expect(style(themed, "notif-message")).toContain(`color:${theme.colors.text.toLowerCase()}99`);
    for (const plain of [view(), view("no-such-theme")]) {
      expect(style(plain, "notifications-tab")).toBe("");
      expect(style(plain, "notif-message")).toContain("var(--text-dim)");
    }
  });
});
