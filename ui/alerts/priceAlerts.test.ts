import { describe, expect, it } from "vitest";
import { alertHubHarness, type RecordingHost } from "./hostFixture";
import { alertFires, barStartMs, checkPriceAlerts, type PriceAlert, type PriceMap } from "./priceAlerts";

const NOW = Date.UTC(2026, 0, 10, 12, 0, 0);
const alert = (over: Partial<PriceAlert> = {}): PriceAlert => ({ id: "a1", symbol: "BTCUSDT", condition: "above", price: 100, enabled: true, ...over });

describe("firing test", () => {
  it.each([
    // condition, mode, previous, current, fires
    ["above", "once", undefined, 105, true],
    ["above", "once", 99, 100, true],
    ["above", "once", 101, 99, false],
    ["below", undefined, undefined, 100, true],
    ["below", "once", 99, 101, false],
    ["above", "repeat", undefined, 105, false],
    ["above", "repeat", 99, 101, true],
    ["above", "repeat", 101, 102, false],
    ["above", "once_per_bar", 99, 100, true],
    ["below", "repeat", 101, 99, true],
    ["below", "repeat", 99, 98, false],
    ["crossing", "once", 99, 100, true],
    ["crossing", "once", 101, 100, true],
    ["crossing", "once", 100, 101, false],
    ["crossing", "once", undefined, 100, false],
    ["sideways", "once", 99, 101, false],
  ])("%s %s: %s -> %s fires %s", (condition, mode, q, p, fires) => {
    expect(alertFires(alert({ condition, mode }), p, q, NOW)).toBe(fires);
  });

  it("a disabled or expired alert does not fire", () => {
    expect(alertFires(alert({ enabled: false }), 105, 99, NOW)).toBe(false);
    expect(alertFires(alert({ expiresAt: NOW - 1 }), 105, 99, NOW)).toBe(false);
    expect(alertFires(alert({ expiresAt: NOW }), 105, 99, NOW)).toBe(true);
  });
});

describe("once per bar", () => {
  const MIN = 60_000;
  it.each([
    // interval, time of the last firing, now, fires again
    ["1m", NOW + 10_000, NOW + 50_000, false],
    ["1m", NOW + 50_000, NOW + MIN + 1, true],
    ["15m", NOW, NOW + 14 * MIN, false],
    ["15m", NOW - 1, NOW, true],
    ["4h", NOW + 3_600_000, NOW + 239 * MIN, false],
    ["4h", NOW - 1, NOW + 1, true],
    ["1d", NOW - 13 * 3_600_000, NOW, true],
  ] as const)("%s: fired at %d, crossed again at %d: %s", (interval, at, now, fires) => {
    expect(alertFires(alert({ mode: "once_per_bar", triggeredAt: at }), 101, 99, now, interval)).toBe(fires);
  });

  it("bar starts: weeks open on Monday 00:00 UTC, an unknown interval counts minutes", () => {
    const monday = Date.UTC(2026, 0, 5);
    expect(barStartMs(Date.UTC(2026, 0, 10, 12), "1w")).toBe(monday);
    expect(barStartMs(monday - 1, "1w")).toBe(monday - 604_800_000);
    expect(barStartMs(NOW + 61_000, "weird")).toBe(NOW + 60_000);
    expect(barStartMs(NOW + 1, "h")).toBe(NOW);
  });

  it("the check fires a once-per-bar alert at the first crossing of a bar only, and keeps it armed", () => {
    const env = alertHubHarness(NOW);
    const host = env.setup({ tabs: [{ id: "t1", symbol: "BTCUSDT", interval: "1m", alerts: [alert({ mode: "once_per_bar" })] }] });
    const prev: PriceMap = {};
    // within one minute bar: up, down, up again; then up once more in the next bar
    [99, 101, 99, 101].forEach((p, i) => checkPriceAlerts(host, { BTCUSDT: p }, prev, NOW + i * 500));
    expect(host.toasts).toHaveLength(1);
    checkPriceAlerts(host, { BTCUSDT: 99 }, prev, NOW + 60_000);
    checkPriceAlerts(host, { BTCUSDT: 101 }, prev, NOW + 60_500);
    expect(host.toasts).toHaveLength(2);
    expect((host.configRef.current.tabs[0] as unknown as { alerts: PriceAlert[] }).alerts[0]).toMatchObject({ enabled: true, triggeredAt: NOW + 60_500 });
  });
});

describe("checkPriceAlerts", () => {
  const env = alertHubHarness(NOW);
  let host: RecordingHost;
  const setup = (tabs: unknown[], extra: Record<string, unknown> = {}) => {
    host = env.setup({ tabs, ...extra });
  };
  const tabAlerts = (i = 0) => (host.configRef.current.tabs[i] as unknown as { alerts: PriceAlert[] }).alerts;
  const sent = () => env.sentLines();

  it("a once-alert above fires at once, is switched off and saved, with toast, log entry, sound and message", () => {
    setup([{ id: "t1", symbol: "BTCUSDT", interval: "15m", alerts: [alert({ sound: "bell", message: "take <profit>" })] }]);
    const prev: PriceMap = {};
    checkPriceAlerts(host, { BTCUSDT: 105 }, prev, NOW);
    expect(tabAlerts()[0]).toMatchObject({ enabled: false, triggeredAt: NOW });
    expect(host.writes).toHaveLength(1);
    expect(host.sounds).toEqual(["bell"]);
    expect(host.toasts).toEqual([{ ...alert({ sound: "bell", message: "take <profit>" }), enabled: false, triggeredAt: NOW, toastId: `toast-a1-${NOW}`, tabId: "t1" }]);
    expect(host.log).toEqual([
      {
        id: `notif-price-a1-${NOW}`,
        timestamp: NOW,
        kind: "price",
        symbol: "BTCUSDT",
        title: "Alert BTCUSDT [15m]",
        message: "Price crossed ≥ 100 — take <profit>",
        tabId: "t1",
        interval: "15m",
      },
    ]);
    const [lines] = sent();
    expect(lines[0]).toBe("🎯 <b>PRICE ALERT</b>");
    expect(lines.slice(2, 6)).toEqual(["<b>BTCUSDT</b> [15m]", "📈 <b>BTCUSDT</b> [15m]", "💲 Price above <code>100</code>", "💬 take &lt;profit&gt;"]);
    expect(prev).toEqual({ BTCUSDT: 105 });

    checkPriceAlerts(host, { BTCUSDT: 106 }, prev, NOW + 500);
    expect(host.toasts).toHaveLength(1);
  });

  it("a repeat-alert fires on each upward crossing and stays enabled", () => {
    setup([{ id: "t1", symbol: "BTCUSDT", interval: "1m", alerts: [alert({ mode: "repeat" })] }]);
    const prev: PriceMap = {};
    [99, 101, 99, 101].forEach((p, i) => checkPriceAlerts(host, { BTCUSDT: p }, prev, NOW + i * 500));
    expect(host.toasts).toHaveLength(2);
    expect(tabAlerts()[0]).toMatchObject({ enabled: true, triggeredAt: NOW + 1500 });

    setup([{ id: "t1", symbol: "BTCUSDT", interval: "1m", alerts: [alert({ mode: "repeat" })] }]);
    const prev2: PriceMap = {};
    [101, 102].forEach((p, i) => checkPriceAlerts(host, { BTCUSDT: p }, prev2, NOW + i * 500));
    expect(host.toasts).toHaveLength(0);
    expect(host.writes).toHaveLength(0);
  });

  it("two alerts in one check: two toasts, entries and messages, one sound (the first one's)", () => {
    setup([
      { id: "t1", symbol: "BTCUSDT", interval: "1m", alerts: [alert({ id: "a", sound: "tick" }), alert({ id: "b", condition: "below", price: 200, sound: "bell" })] },
    ]);
    checkPriceAlerts(host, { BTCUSDT: 150 }, {}, NOW);
    expect(host.toasts.map((t) => t.id)).toEqual(["a", "b"]);
    expect(host.log).toHaveLength(2);
    expect(sent()).toHaveLength(2);
    expect(host.sounds).toEqual(["tick"]);
  });

  it("an expired alert is switched off silently, also in a tab without a price", () => {
    setup([
      { id: "t1", symbol: "BTCUSDT", interval: "1m", alerts: [alert({ expiresAt: NOW - 1 })] },
      { id: "t2", symbol: "SOLUSDT", interval: "1m", alerts: [alert({ id: "s", symbol: "SOLUSDT", expiresAt: NOW - 1 })] },
    ]);
    checkPriceAlerts(host, { BTCUSDT: 150 }, {}, NOW);
    expect(tabAlerts(0)[0].enabled).toBe(false);
    expect(tabAlerts(1)[0].enabled).toBe(false);
    expect(host.writes).toHaveLength(1);
    expect([host.toasts, host.log, host.sounds, sent()]).toEqual([[], [], [], []]);
  });

  it("an alert for another symbol than its tab's is neither evaluated nor changed; sounds off stays silent", () => {
    setup([{ id: "t1", symbol: "ETHUSDT", interval: "1m", alerts: [alert(), alert({ id: "e", symbol: "ETHUSDT", condition: "below", price: 4000 })] }], {
      alertSounds: false,
    });
    checkPriceAlerts(host, { BTCUSDT: 150, ETHUSDT: 3000 }, {}, NOW);
    expect(host.toasts.map((t) => t.id)).toEqual(["e"]);
    expect(tabAlerts()[0]).toEqual(alert());
    expect(host.sounds).toEqual([]);
  });

  it("the same alert id in two tabs fires and is written per tab", () => {
    setup([
      { id: "t1", symbol: "BTCUSDT", interval: "1m", alerts: [alert()] },
      { id: "t2", symbol: "ETHUSDT", interval: "1m", alerts: [alert({ symbol: "ETHUSDT", price: 5000 })] },
    ]);
    checkPriceAlerts(host, { BTCUSDT: 150, ETHUSDT: 3000 }, {}, NOW);
    expect(tabAlerts(0)[0].enabled).toBe(false);
    expect(tabAlerts(1)[0]).toEqual(alert({ symbol: "ETHUSDT", price: 5000 }));
  });
});
