import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { configWith } from "../config/fixtures";
import type { AppConfig } from "../config/schema";
import { MemoryStore, setStore } from "../platform/storage";
import {
  TG_DEDUP_KEY,
  escapeTelegramHtml,
  markAlertHubMounted,
  markAlertHubUnmounted,
  sendTelegramAlert,
  telegramMessage,
  withTelegramFilterKey,
} from "./telegramAlerts";
import { enText } from "./hostFixture";

const T0 = Date.UTC(2026, 0, 10, 12, 0, 0);
const S = 1000;
const H = 3600 * S;
const t = enText;
const on = { version: 2, tabs: [], telegramEnabled: true, telegramBotToken: "123456:ABC-secret", telegramChatId: "-1001234567890" } as unknown as AppConfig;

let fake: FakeBridge;
let mem: MemoryStore;
let config: AppConfig;

function mount(at = T0) {
  vi.setSystemTime(at);
  markAlertHubMounted({ config: () => config, t }, at);
}
function sendAt(ms: number, kind = "price", title = "<b>BTCUSDT</b>", body = "body") {
  vi.setSystemTime(ms);
  sendTelegramAlert(kind, title, body);
}
const sent = () => fake.calls("send_telegram_message");

beforeEach(() => {
  vi.useFakeTimers();
  mem = new MemoryStore();
  setStore(mem);
  fake = installFakeBridge().answer("send_telegram_message", null);
  config = on;
});
afterEach(() => {
  markAlertHubUnmounted();
  setStore(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("sendTelegramAlert gates", () => {
  // Each row: configuration override, send times after mount (ms), kind, expected sends.
  it.each([
    ["Telegram off", { telegramEnabled: false }, [20 * S], "price", 0],
    ["no bot token", { telegramBotToken: "" }, [20 * S], "price", 0],
    ["token absent", { telegramBotToken: undefined }, [20 * S], "price", 0],
    ["no chat id", { telegramChatId: "" }, [20 * S], "price", 0],
    ["before the 15 s gate", {}, [14_999], "price", 0],
    ["at the gate", {}, [15 * S], "price", 1],
    ["indicator kinds filtered", { telegramFilter: { indicatorAlerts: false } }, [20 * S], "dom", 0],
    ["other member off does not hold price back", { telegramFilter: { indicatorAlerts: false } }, [20 * S], "price", 1],
    ["drawing / price alerts filtered", { telegramFilter: { priceAlerts: false } }, [20 * S], "price", 0],
    ["calendar filtered", { telegramFilter: { calendarAlerts: false } }, [20 * S], "calendar", 0],
    ["unknown kind never filtered", { telegramFilter: { priceAlerts: false, indicatorAlerts: false, calendarAlerts: false } }, [20 * S], "custom", 1],
    ["duplicate within 4 h", {}, [20 * S, 20 * S + 3 * H], "price", 1],
    ["again after 4 h", {}, [20 * S, 20 * S + 5 * H], "price", 2],
  ] as const)("%s", (_name, override, times, kind, expected) => {
    config = { ...on, ...override } as AppConfig;
    mount();
    for (const ms of times) sendAt(T0 + ms, kind);
    expect(sent()).toHaveLength(expected);
  });

  it("a held-back alert records nothing: it goes out once the gate opens or the filter allows it", () => {
    mount();
    sendAt(T0 + 5 * S);
    expect(mem.getItem(TG_DEDUP_KEY)).toBeNull();
    sendAt(T0 + 16 * S);
    expect(sent()).toHaveLength(1);

    config = { ...on, telegramFilter: { indicatorAlerts: false } } as AppConfig;
    sendAt(T0 + 17 * S, "dom");
    config = { ...on, telegramFilter: { indicatorAlerts: true } } as AppConfig;
    sendAt(T0 + 18 * S, "dom");
    expect(sent()).toHaveLength(2);
  });

  it("bodies differing only after the 120th character count as one message", () => {
    mount();
    const head = "x".repeat(120);
    sendAt(T0 + 20 * S, "fvg", "t", head + "A");
    sendAt(T0 + 21 * S, "fvg", "t", head + "B");
    sendAt(T0 + 22 * S, "fvg", "t2", head + "B");
    expect(sent()).toHaveLength(2);
  });

  it("the duplicate map survives a restart through local storage, old pairs and junk dropped", () => {
    mount();
    sendAt(T0 + 20 * S);
    const stored = JSON.parse(mem.getItem(TG_DEDUP_KEY) as string);
    expect(stored).toEqual([["price::<b>BTCUSDT</b>::body", T0 + 20 * S]]);

    markAlertHubUnmounted();
    mount(T0 + H);
    sendAt(T0 + H + 20 * S);
    expect(sent()).toHaveLength(1);

    markAlertHubUnmounted();
    mem.setItem(TG_DEDUP_KEY, JSON.stringify([["price::<b>BTCUSDT</b>::body", T0 - 5 * H], "junk", [1, 2]]));
    mount(T0 + 2 * H);
    sendAt(T0 + 2 * H + 20 * S);
    expect(sent()).toHaveLength(2);

    for (const junk of ["{not json", '{"a":1}']) {
      markAlertHubUnmounted();
      mem.setItem(TG_DEDUP_KEY, junk);
      mount(T0 + 10 * H);
      sendAt(T0 + 10 * H + 20 * S, "price", junk);
    }
    expect(sent()).toHaveLength(4);
  });

  it("nothing is sent while no hub is mounted", () => {
    sendAt(T0 + 20 * S);
    expect(sent()).toHaveLength(0);
  });

  it("sends token, chat id and text; a failure is logged without the token", async () => {
    fake.fail("send_telegram_message", "Telegram API error: Bad Request: chat not found");
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    mount();
    sendAt(T0 + 20 * S);
    const args = sent()[0].args as Record<string, string>;
    expect(args.token).toBe("123456:ABC-secret");
    expect(args.chatId).toBe("-1001234567890");
    expect(args.text.split("\n")[0]).toBe("🎯 <b>PRICE ALERT</b>");
    await vi.runAllTimersAsync();
    expect(log).toHaveBeenCalledWith("Telegram send failed:", "Telegram API error: Bad Request: chat not found");
    expect(JSON.stringify(log.mock.calls)).not.toContain("ABC-secret");
    // the key stays recorded: no second attempt within 4 hours
    sendAt(T0 + 30 * S);
    expect(sent()).toHaveLength(1);
  });
});

describe("message layout", () => {
  const at = new Date(2026, 0, 10, 14, 3, 12);
  const clock = at.toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit" });

  it("six lines: icon and header, rule, title, body, empty, time", () => {
    const text = telegramMessage("fvg", "<b>BTCUSDT</b> [15m]", "line 1\nline 2", t, at);
    expect(text).toBe(
      ["📐 <b>FVG</b>", "━━━━━━━━━━━━━━━━", "<b>BTCUSDT</b> [15m]", "line 1\nline 2", "", `🕐 <i>${escapeTelegramHtml(clock)}</i>`].join("\n"),
    );
  });

  it.each([
    ["price", "🎯"],
    ["stackedImbalance", "📊"],
    ["cluster", "🧱"],
    ["dom", "📋"],
    ["iceberg", "🧊"],
    ["indicator", "📈"],
    ["calendar", "📅"],
  ])("kind %s has icon %s", (kind, icon) => {
    expect(telegramMessage(kind, "a", "b", t, at).startsWith(`${icon} <b>`)).toBe(true);
  });

  it("an unknown kind gets the bell and its own name in upper case, escaped", () => {
    expect(telegramMessage("my<kind>", "a", "b", t, at).split("\n")[0]).toBe("🔔 <b>MY&lt;KIND&gt;</b>");
  });

  it("escapes & before < and >", () => {
    expect(escapeTelegramHtml("a & <b> &lt;")).toBe("a &amp; &lt;b&gt; &amp;lt;");
  });
});

describe("filter settings", () => {
  it("replaces one Telegram filter key and keeps the others", () => {
    const config = configWith({ telegramFilter: { priceAlerts: true, calendarAlerts: false } });
    expect(withTelegramFilterKey(config, "priceAlerts", false).telegramFilter).toEqual({ priceAlerts: false, calendarAlerts: false });
  });
});
