import { describe, expect, it } from "vitest";
import { formatAlertPrice, formatClusterValue, formatQuantity } from "./alertFormat";
import { dispatchAlert, handleDrawingAlert, type IndicatorAlertEvent } from "./alertHub";
import { alertHubHarness, type RecordingHost } from "./hostFixture";

const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);
const env = alertHubHarness(NOW);
let host: RecordingHost;

function setup(config: Record<string, unknown> = {}) {
  host = env.setup(config);
}
/** Title and body of every message sent, without the sender's header and time lines. */
const messages = () => env.sentLines().map((lines) => ({ header: lines[0], title: lines[2], body: lines.slice(3, -2).join("\n") }));

describe("number texts", () => {
  it.each([
    [65000.5, "65,000.5"],
    [0.1234, "0.12"],
    [12, "12.00"],
    [999.999, "1000.00"],
    [1000, "1,000"],
    [-1234.567, "-1,234.57"],
    [Number.NaN, "-"],
    [Number.POSITIVE_INFINITY, "-"],
    [undefined, "-"],
  ])("formatAlertPrice(%s) = %s", (x, text) => {
    expect(formatAlertPrice(x)).toBe(text);
  });

  it.each([
    [1_260_000, "1.3M", "1.3M"],
    [12_345, "12.3K", "12.3K"],
    [3.25, "3.3", "3"],
    [0.1254, "0.125", "0.13"],
  ])("quantity %s gives %s, cluster value %s", (q, quantity, value) => {
    expect(formatQuantity(q)).toBe(quantity);
    expect(formatClusterValue(q)).toBe(value);
  });
});

describe("dispatchAlert", () => {
  const rsiRules = [
    { eventType: "newSignal", mode: "once", enabled: true },
    { eventType: "newSignal", mode: "repeat", enabled: true },
    { eventType: "levelTested", mode: "once", enabled: true },
  ];
  const tabs = [
    { id: "t0", symbol: "ETHUSDT", interval: "1h", indicatorSettings: { rsi: { alertRules: rsiRules } } },
    { id: "t1", symbol: "BTCUSDT", interval: "15m", indicatorSettings: { rsi: { enabled: true, alertRules: rsiRules } } },
  ];
  const rsi: IndicatorAlertEvent = {
    kind: "indicator",
    indicatorId: "rsi",
    eventType: "newSignal",
    direction: "bearish",
    detail: "RSI <75>",
    symbol: "BTCUSDT",
    price: 65000.5,
    sound: "bell",
    mode: "once",
    tabId: "t1",
    interval: "15m",
  };
  const defs = (key: string) => (key === "rsi" ? { label: "RSI", eventTypes: [{ id: "newSignal", label: "alertDef.newSignal" }] } : undefined);

  it("an indicator alert: sound, pane toast, log entry, Telegram, once-rule switched off and saved", () => {
    setup({ tabs });
    dispatchAlert(host, rsi, defs, NOW);
    const M = "BTCUSDT [15m]: RSI — New signal Bearish @ 65,000.5 (RSI <75>)";
    expect(host.sounds).toEqual(["bell"]);
    expect(host.toasts).toEqual([
      {
        id: `ind-rsi-newSignal-${NOW}`,
        toastId: expect.stringMatching(new RegExp(`^toast-ind-${NOW}-[0-9a-f]{4}$`)),
        condition: "above",
        title: "RSI",
        message: M,
        icon: "📊",
        symbol: "BTCUSDT",
        price: 65000.5,
        enabled: false,
        triggeredAt: NOW,
        tabId: "t1",
      },
    ]);
    expect(host.log).toEqual([
      {
        id: expect.stringMatching(new RegExp(`^notif-indicator-${NOW}-[0-9a-z]{6}$`)),
        timestamp: NOW,
        kind: "indicator",
        symbol: "BTCUSDT",
        title: "RSI",
        message: M,
        tabId: "t1",
        interval: "15m",
      },
    ]);
    expect(messages()).toEqual([
      { header: "📈 <b>INDICATOR</b>", title: "<b>BTCUSDT</b> [15m]", body: "📈 <b>RSI</b>\nBTCUSDT [15m]: RSI — New signal Bearish @ 65,000.5 (RSI &lt;75&gt;)" },
    ]);
    expect(host.writes).toHaveLength(1);
    const [t0, t1] = host.configRef.current.tabs as unknown as typeof tabs;
    expect(t1.indicatorSettings.rsi.alertRules.map((r) => r.enabled)).toEqual([false, true, true]);
    expect(t1.indicatorSettings.rsi).toMatchObject({ enabled: true });
    expect(t0).toBe(tabs[0]);
  });

  it("without a definition the raw ids are shown; without sound setting or with sounds off", () => {
    setup({ tabs, alertSounds: false });
    dispatchAlert(host, { ...rsi, indicatorId: "xyz", eventType: "evt", direction: undefined, detail: undefined, sound: undefined, mode: "repeat" }, defs, NOW);
    expect(host.sounds).toEqual([]);
    expect(host.toasts[0]).toMatchObject({ title: "xyz", message: "BTCUSDT [15m]: xyz — evt @ 65,000.5" });
    expect(host.log).toHaveLength(1);
    expect(messages()).toHaveLength(1);
    expect(host.writes).toHaveLength(0);
  });

  // kind-specific texts: event, sound, toast fields, log title, Telegram body
  it.each([
    [
      "fvg",
      { kind: "fvg", zoneId: "z1", timeframe: "4h", isBullish: true, symbol: "BTCUSDT", price: 100, interval: "5m" },
      "default",
      { id: `fvg-z1-${NOW}`, toastId: `toast-fvg-z1-${NOW}`, condition: "above", title: "FVG alert", icon: "🟦", message: "BTCUSDT [5m]: Bull FVG 4H @ 100.00" },
      "FVG",
      "📐 🟢 Bull FVG 4H\n💲 Price: <code>100.00</code>",
    ],
    [
      "stackedImbalance",
      { kind: "stackedImbalance", lineKey: "L", isBuy: false, volume: 12_600, symbol: "BTCUSDT", price: 64000, sound: "tick" },
      "tick",
      { id: `si-L-${NOW}`, condition: "above", title: "Stacked imbalance tested", icon: "📏", message: "BTCUSDT: Stacked SELL tested @ 64,000 (13k)" },
      "Stacked imbalance tested",
      "📊 Stacked 🔴 SELL\n💲 Price: <code>64,000</code>\n📦 Volume: <code>13K</code>",
    ],
    [
      "cluster",
      { kind: "cluster", dataType: "delta+", value: 1500, threshold: 1000, candleTime: 77, symbol: "BTCUSDT", price: 64000, interval: "1m" },
      "default",
      { id: `cluster-delta+-64000-77-${NOW}`, title: "Cluster: Delta+", icon: "🔷", message: `BTCUSDT [1m]: Delta+ 1.5K >= ${(1000).toLocaleString()} @ 64,000` },
      "Cluster: Delta+",
      `📈 <b>Delta+</b>\n📊 Value: <code>1.5K</code> ≥ <code>${(1000).toLocaleString()}</code>\n💲 Price: <code>64,000</code>`,
    ],
    [
      "dom",
      { kind: "dom", filterId: "f1", filterLabel: "Big & bold", side: "bid", quantityBase: 20, quantityUsdt: 1_260_000, showQuoteCurrency: true, symbol: "BTCUSDT", price: 63000, interval: "15m" },
      "default",
      { id: `dom-f1-bid-63000-${NOW}`, condition: "below", title: "DOM: Big & bold", icon: "🟢", message: "BTCUSDT [15m]: Big & bold BID @ 63,000 (1.3M USDT)" },
      "DOM: Big & bold",
      "📋 Big &amp; bold\n🟢 BID @ <code>63,000</code>\n📦 Volume: <code>1.3M USDT</code>",
    ],
    [
      "iceberg",
      { kind: "iceberg", side: "ask", refillCount: 4, totalAbsorbed: 50_000, totalAbsorbedBase: 0.5, showQuoteCurrency: false, symbol: "ETHUSDT", price: 3000 },
      "sonar",
      { id: `ice-ask-3000-${NOW}`, condition: "above", title: "Iceberg detected", icon: "🧊", message: "ETHUSDT: 🧊 Iceberg Ask @ 3,000 — absorbed 0.500 ETH (4 refills)" },
      "Iceberg detected",
      "🧊 Iceberg 🔴 Ask\n💲 Price: <code>3,000</code>\n📦 Absorbed: <code>0.500 ETH</code>\n🔄 Refills: <code>4</code>",
    ],
  ])("%s", (_kind, event, sound, toast, logTitle, body) => {
    setup();
    dispatchAlert(host, event as IndicatorAlertEvent, undefined, NOW);
    expect(host.sounds).toEqual([sound]);
    expect(host.toasts).toHaveLength(1);
    expect(host.toasts[0]).toMatchObject({ ...toast, enabled: false, triggeredAt: NOW, symbol: event.symbol });
    expect(host.toasts[0]).not.toHaveProperty("tabId");
    expect(host.log[0]).toMatchObject({ kind: event.kind, title: logTitle, message: toast.message });
    expect(messages()[0].body).toBe(body);
  });

  it("an event of another kind is ignored", () => {
    setup();
    dispatchAlert(host, { kind: "weather", symbol: "X", price: 1 }, undefined, NOW);
    expect([host.sounds, host.toasts, host.log, messages()]).toEqual([[], [], [], []]);
  });

  describe("once-rules", () => {
    const fvgTab = {
      id: "t1",
      symbol: "BTCUSDT",
      interval: "5m",
      indicatorSettings: {
        fvg: {
          alertRules: [
            { eventType: "zone_approached", mode: "once", enabled: true },
            { eventType: "zone_approached", mode: "repeat", enabled: true },
            { eventType: "zone_created", mode: "once", enabled: true },
          ],
        },
      },
      clusterAlerts: [
        { id: "c1", dataType: "volume", threshold: 500, mode: "once", enabled: true },
        { id: "c2", dataType: "volume", threshold: 900, mode: "once", enabled: true },
        { id: "c3", dataType: "volume", threshold: 500, mode: "repeat", enabled: true },
      ],
    };
    const fvg = { kind: "fvg", zoneId: "z", timeframe: "base", isBullish: false, symbol: "BTCUSDT", price: 1, mode: "once", tabId: "t1" };
    const cluster = { kind: "cluster", dataType: "volume", value: 600, threshold: 500, symbol: "BTCUSDT", price: 1, tabId: "t1" };

    it.each([
      ["fvg in once mode", fvg, [false, true, true], [true, true, true]],
      ["fvg in repeat mode", { ...fvg, mode: "repeat" }, null, null],
      ["fvg without tab", { ...fvg, tabId: undefined }, null, null],
      ["fvg for a tab that is gone", { ...fvg, tabId: "gone" }, null, null],
      ["cluster matching threshold and type", cluster, [true, true, true], [false, true, true]],
      ["cluster matching no rule", { ...cluster, threshold: 700 }, null, null],
    ])("%s", (_name, event, fvgEnabled, clusterEnabled) => {
      setup({ tabs: [fvgTab] });
      dispatchAlert(host, event as IndicatorAlertEvent, undefined, NOW);
      expect(host.writes).toHaveLength(fvgEnabled ? 1 : 0);
      if (!fvgEnabled || !clusterEnabled) return;
      const tab = host.configRef.current.tabs[0] as unknown as typeof fvgTab;
      expect(tab.indicatorSettings.fvg.alertRules.map((r) => r.enabled)).toEqual(fvgEnabled);
      expect(tab.clusterAlerts.map((r) => r.enabled)).toEqual(clusterEnabled);
    });
  });
});

describe("handleDrawingAlert", () => {
  it.each([
    [
      { id: "d1", type: "hline-shape", y: 65000.25, style: { alertSound: "chime", alertCondition: "above" } },
      "chime",
      { title: "Alert on drawing ↑", message: "Price crossed hline-shape @ 65,000.25" },
      "✏️ Alert: ↑\n📐 hline-shape @ 65,000.25",
    ],
    [
      { id: "d2", type: "trendline", p1: { x: 1, y: 2 }, style: { alertCondition: "below" } },
      "default",
      { title: "Alert on drawing ↓", message: "Price crossed trendline (trendline)" },
      "✏️ Alert: ↓\n📐 trendline (trendline)",
    ],
    [{ id: "d3", type: "ray", style: { alertSound: "" } }, "default", { title: "Alert on drawing ↕", message: "Price crossed ray" }, "✏️ Alert: ↕\n📐 ray"],
  ])("%o", (shape, sound, texts, body) => {
    setup();
    handleDrawingAlert(host, shape, "tab-7", NOW);
    expect(host.sounds).toEqual([sound]);
    expect(host.toasts).toEqual([
      {
        id: `draw-${shape.id}-${NOW}`,
        toastId: `toast-draw-${shape.id}-${NOW}`,
        symbol: "",
        condition: "above",
        price: 0,
        enabled: false,
        triggeredAt: NOW,
        icon: "🔔",
        tabId: "tab-7",
        ...texts,
      },
    ]);
    expect(host.log).toEqual([]);
    expect(messages()).toEqual([{ header: "🎯 <b>PRICE ALERT</b>", title: "<b>Drawing</b>", body }]);
  });

  it("is held back from Telegram by the price filter and silent with sounds off", () => {
    setup({ telegramFilter: { priceAlerts: false }, alertSounds: false });
    handleDrawingAlert(host, { id: "d", type: "ray" }, "t", NOW);
    expect(host.toasts).toHaveLength(1);
    expect(host.sounds).toEqual([]);
    expect(messages()).toEqual([]);
  });
});

describe("Telegram values are escaped", () => {
  const X = "<b>&";
  const defs = () => ({ label: X, eventTypes: [{ id: "e", label: X }] });
  // Markup the layouts add themselves; every other "<", ">" and "&" must come from escaping.
  const TAGS = /<\/?(b|i|code)>/g;
  const raw = (text: string) => text.replace(TAGS, "").replace(/&(amp|lt|gt);/g, "");

  it.each([
    ["fvg", { kind: "fvg", zoneId: X, timeframe: X, isBullish: true }],
    ["stackedImbalance", { kind: "stackedImbalance", lineKey: X, isBuy: true, volume: 5000 }],
    ["cluster", { kind: "cluster", dataType: X, value: 5, threshold: 1, candleTime: 1 }],
    ["indicator", { kind: "indicator", indicatorId: X, eventType: "e", detail: X, direction: "bullish" }],
    ["dom", { kind: "dom", filterId: X, filterLabel: X, side: "ask", quantityUsdt: 5, showQuoteCurrency: true }],
    ["iceberg", { kind: "iceberg", side: "bid", refillCount: X, totalAbsorbed: 5, showQuoteCurrency: false }],
  ])("%s", (_kind, fields) => {
    setup();
    dispatchAlert(host, { symbol: `BTC${X}USDT`, interval: X, price: 1, ...fields } as IndicatorAlertEvent, defs, NOW);
    const [text] = env.fake.calls("send_telegram_message").map((c) => (c.args as { text: string }).text);
    expect(raw(text)).not.toMatch(/[<>&]/);
    expect(text).toContain("&lt;b&gt;&amp;");
    // the toast and the log keep the plain value
    expect(host.toasts[0].message).toContain(X);
    expect(host.log[0].message).toContain(X);
  });

  it("drawing", () => {
    setup();
    handleDrawingAlert(host, { id: X, type: X, p1: {} }, "t", NOW);
    const [text] = env.fake.calls("send_telegram_message").map((c) => (c.args as { text: string }).text);
    expect(raw(text)).not.toMatch(/[<>&]/);
    expect(text).toContain("📐 &lt;b&gt;&amp; (&lt;b&gt;&amp;)");
  });
});

describe("once-rules are switched off in the newest configuration", () => {
  const tab = {
    id: "t1",
    symbol: "BTCUSDT",
    indicatorSettings: {
      fvg: { enabled: true, alertRules: [{ eventType: "zone_approached", mode: "once", enabled: true }] },
      rsi: { enabled: true, alertRules: [{ eventType: "overbought", mode: "once", enabled: true }] },
      macd: { enabled: true, alertRules: { eventType: "signal_cross_up", mode: "once", enabled: true } },
    },
    clusterAlerts: [{ id: "c1", dataType: "volume", threshold: 500, mode: "once", enabled: true }],
  };
  const events = [
    { kind: "fvg", zoneId: "z", timeframe: "base", isBullish: true, mode: "once" },
    { kind: "indicator", indicatorId: "rsi", eventType: "overbought", mode: "once" },
    { kind: "cluster", dataType: "volume", value: 600, threshold: 500 },
  ].map((e) => ({ ...e, symbol: "BTCUSDT", price: 1, tabId: "t1" }) as IndicatorAlertEvent);

  it("several alerts in a row all land, and an edit made between them is kept", () => {
    setup({ tabs: [tab], themeId: "a" });
    dispatchAlert(host, events[0], undefined, NOW);
    // someone else changes the record between two alerts
    host.configRef.current = { ...host.configRef.current, themeId: "b" };
    dispatchAlert(host, events[1], undefined, NOW);
    dispatchAlert(host, events[2], undefined, NOW);
    const now = host.configRef.current as unknown as { themeId: string; tabs: (typeof tab)[] };
    expect(now.themeId).toBe("b");
    const t1 = now.tabs[0];
    expect(t1.indicatorSettings.fvg.alertRules[0].enabled).toBe(false);
    expect(t1.indicatorSettings.rsi.alertRules[0].enabled).toBe(false);
    expect(t1.clusterAlerts[0].enabled).toBe(false);
    expect(host.writes).toHaveLength(3);
  });

  it("rules that are not a list, and tabs without the named settings, are left alone", () => {
    setup({ tabs: [tab, { id: "t2", symbol: "X" }] });
    dispatchAlert(host, { kind: "indicator", indicatorId: "macd", eventType: "signal_cross_up", mode: "once", symbol: "X", price: 1, tabId: "t1" }, undefined, NOW);
    dispatchAlert(host, { ...events[0], tabId: "t2" }, undefined, NOW);
    expect(host.writes).toHaveLength(0);
  });
});
