// The alerts against the real backend, with the fake market-data server standing in
// for the Telegram Bot API: the Telegram settings' connection test, an alert's
// message as the Bot API receives it, pane and corner toasts on a fake clock, the
// notifications tab, and the bot token kept out of the page's storage and console.
// The page is the whole application with the hub's entries reachable (alert test page).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, startFakeZuv, startServe, until, seedConfig } from "./harness.mjs";

const TOKEN = "7654321:E2E-alerts-bot-token";
const CHAT = "-1001234567890";
const SEND_PATH = `/bot${TOKEN}/sendMessage`;

let fake;
let serve;
let browser;
let page;
const consoleLines = [];

const messages = async () => (await fetch(`${fake.origin}/__fake/telegram/messages`)).json();
const script = (body) =>
  fetch(`${fake.origin}/__fake/script`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
const raise = (event) => page.evaluate((e) => window.__alertHub.onIndicatorAlert(e), event);
const pageNow = () => page.evaluate(() => Date.now());

function desk(origin) {
  const rule = (eventType) => ({ enabled: true, eventType, mode: "once", sound: "bell" });
  return {
    version: 2,
    language: "en",
    appTheme: "moderate-light",
    telegramEnabled: true,
    telegramChatId: CHAT,
    connectors: [
      { id: "zuv", enabled: false },
      { id: "streaming", enabled: true, endpoint: origin },
    ],
    tabs: [
      // no gap is that wide, so the chart's own zone condition leaves the once-rule armed
      { id: "tab-a", type: "chart", label: "A", symbol: "BTCUSDT", interval: "15m", indicatorSettings: { fvg: { enabled: true, minGapTicks: 1e12, alertRules: [rule("zone_approached")] } } },
      { id: "tab-b", type: "chart", label: "B", symbol: "ETHUSDT", interval: "1h" },
      { id: "tab-n", type: "notifications-tab", label: "N", symbol: "BTCUSDT" },
    ],
  };
}

before(async () => {
  fake = await startFakeZuv();
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ORDVANE_TELEGRAM_ORIGIN: fake.origin });
  // the token lives in the backend's secret store only
  const stored = await fetch(`${serve.origin}/invoke/set_secret`, {
    method: "POST",
    headers: { Authorization: `Bearer ${serve.token}`, Origin: serve.origin, "Content-Type": "application/json" },
    body: JSON.stringify({ name: "telegramBotToken", value: TOKEN }),
  });
  assert.equal(stored.status, 200);

  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  page.on("console", (m) => consoleLines.push(m.text()));
  const config = JSON.stringify(desk(fake.origin));
  await seedConfig(page, config, { when: "empty", workspace: { id: "ws_alerts", name: "Alerts desk" } });
  await page.clock.install();
  await page.goto(`${serve.origin}/shell/harness/alerts-harness.html?token=${serve.token}`);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 20000 });
  await page.locator("#startup-start").click();
  await page.locator("#working-area").waitFor({ timeout: 30000 });
  await page.waitForFunction(() => !!window.__alertHub);
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

test("the Telegram settings' test button answers ok, then the Bot API's refusal as an error", async () => {
  await page.locator("#open-settings").click();
  const token = page.locator("input[name=telegramBotToken]");
  await until(async () => (await token.inputValue()) === TOKEN, { what: "the token from the secret store" });
  assert.equal(await token.getAttribute("type"), "password");
  assert.equal(await page.locator("input[name=telegramChatId]").inputValue(), CHAT);

  const before = (await messages()).length;
  await page.locator("#telegram-test").click();
  await page.locator("#telegram-test-ok").waitFor();
  assert.equal(await page.locator("#telegram-test-ok").textContent(), "Success");
  const sent = (await messages()).slice(before);
  assert.deepEqual(sent, [
    {
      path: SEND_PATH,
      contentType: "application/json",
      body: JSON.stringify({ chat_id: CHAT, disable_web_page_preview: true, parse_mode: "HTML", text: "✅ <b>Ordvane</b> подключён к Telegram!" }),
    },
  ]);

  const refusal = '{"ok":false,"error_code":401,"description":"Unauthorized"}';
  await script({ path: SEND_PATH, status: 401, body: refusal });
  await page.locator("#telegram-test").click();
  const error = page.locator("#telegram-test-error");
  await error.waitFor();
  assert.equal(await error.textContent(), "Error");
  assert.equal(await error.getAttribute("title"), `Telegram API error 401 Unauthorized: ${refusal}`);
  assert.equal(await page.locator("#telegram-test-ok").count(), 0);

  // an empty chat id disables the button
  await page.locator("input[name=telegramChatId]").fill("");
  assert.equal(await page.locator("#telegram-test").isDisabled(), true);
  await page.locator("input[name=telegramChatId]").fill(CHAT);
  await page.keyboard.press("Escape");
  await page.locator("#settings-panel").waitFor({ state: "detached" });
});

const domAlert = (fields = {}) => ({
  kind: "dom",
  symbol: "BTCUSDT",
  filterId: "f1",
  filterLabel: "Walls & <b>",
  side: "bid",
  price: 63000,
  quantityBase: 20,
  quantityUsdt: 1_260_000,
  showQuoteCurrency: true,
  ...fields,
});

test("an alert reaches the Bot API laid out and escaped, and only once in four hours", async () => {
  await page.clock.pauseAt((await pageNow()) + 1000);
  const count = (await messages()).length;
  // past the 15 s after the root mounted
  await page.clock.fastForward(16_000);
  await raise(domAlert({ tabId: "tab-a", interval: "15m" }));
  await raise(domAlert({ tabId: "tab-a", interval: "15m" }));
  await until(async () => (await messages()).length > count, { what: "the alert's message" });
  const clock = await page.evaluate(() => new Date().toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit", second: "2-digit" }));
  const text = [
    "📋 <b>DOM</b>",
    "━━━━━━━━━━━━━━━━",
    "<b>BTCUSDT</b> [15m]",
    "📋 Walls &amp; &lt;b&gt;",
    "🟢 BID @ <code>63,000</code>",
    "📦 Volume: <code>1.3M USDT</code>",
    "",
    `🕐 <i>${clock}</i>`,
  ].join("\n");
  await new Promise((r) => setTimeout(r, 300));
  assert.deepEqual((await messages()).slice(count), [
    {
      path: SEND_PATH,
      contentType: "application/json",
      body: JSON.stringify({ chat_id: CHAT, disable_web_page_preview: true, parse_mode: "HTML", text }),
    },
  ]);
  await page.clock.resume();
});

test("toasts of a pane's tabs show in its stack, on top or not; others in the window's corner; each lives six seconds", async () => {
  // clear what earlier alerts left
  await page.evaluate(() => document.querySelectorAll(".toast-close").forEach((b) => b.click()));
  await until(async () => (await page.locator("[data-toast-id]").count()) === 0, { what: "no toasts" });
  assert.equal(await page.locator("#alert-toast-stack").count(), 0);
  assert.equal(await page.locator(".pane-toast-stack").count(), 0);

  await page.clock.pauseAt((await pageNow()) + 1000);
  await page.locator("[data-tab-chip=tab-a]").click();
  await raise(domAlert({ tabId: "tab-b", interval: "1h", filterLabel: "Pane", symbol: "ETHUSDT", price: 3000 }));
  await raise(domAlert({ filterLabel: "Corner", side: "ask" }));
  await page.clock.runFor(100);

  const pane = page.locator("[data-pane-id] .pane-toast-stack [data-toast-id]");
  const corner = page.locator("#alert-toast-stack [data-toast-id]");
  assert.equal(await pane.count(), 1);
  assert.equal(await corner.count(), 1);
  assert.equal(await pane.locator(".toast-title").textContent(), "DOM: Pane");
  assert.equal(await pane.locator(".toast-message").textContent(), "ETHUSDT [1h]: Pane BID @ 3,000 (1.3M USDT)");
  assert.equal(await corner.locator(".toast-title").textContent(), "DOM: Corner");
  assert.equal(await pane.getAttribute("data-state"), "shown");

  // white on the dark card, whatever the application theme
  const look = await pane.evaluate((card) => {
    const c = (sel) => getComputedStyle(card.querySelector(sel)).color;
    return { title: c(".toast-title"), message: c(".toast-message"), time: c(".toast-time"), transition: getComputedStyle(card).transition };
  });
  assert.deepEqual(
    { title: look.title, message: look.message, time: look.time },
    { title: "rgb(255, 255, 255)", message: "rgba(255, 255, 255, 0.85)", time: "rgba(255, 255, 255, 0.5)" },
  );
  assert.match(look.transition, /transform 0\.5s ease-out/);

  await page.clock.runFor(5250);
  assert.equal(await pane.getAttribute("data-state"), "shown");
  await page.clock.runFor(100);
  assert.equal(await pane.getAttribute("data-state"), "fading");
  assert.equal(await corner.getAttribute("data-state"), "fading");
  await page.clock.runFor(600);
  assert.equal(await page.locator("[data-toast-id]").count(), 0);
  assert.equal(await page.locator("#alert-toast-stack").count(), 0);

  // the close button removes its card at once and its click goes no further
  await raise(domAlert({ tabId: "tab-a", interval: "15m", filterLabel: "Closed" }));
  await page.clock.runFor(100);
  await page.evaluate(() => {
    window.__clicksBehind = 0;
    document.addEventListener("click", () => window.__clicksBehind++);
  });
  await page.locator("[data-pane-id] [data-toast-id] .toast-close").dispatchEvent("click");
  assert.equal(await page.locator("[data-toast-id]").count(), 0);
  assert.equal(await page.evaluate(() => window.__clicksBehind), 0);
  await page.clock.resume();
});

test("the notifications tab lists the armed rules and the log newest first; a fired once-rule leaves the list", async () => {
  await page.locator("[data-tab-chip=tab-n]").click();
  const view = page.locator("[data-pane-id] .notifications-tab");
  await view.waitFor();
  assert.deepEqual(await view.locator(".notif-rule").allTextContents(), ["BTCUSDT | FVG | Price approached zoneOnceBell"]);
  const titles = await view.locator(".notif-title").allTextContents();
  assert.equal(titles[0], "DOM: Closed");

  await raise({ kind: "fvg", symbol: "BTCUSDT", zoneId: "z1", timeframe: "1h", isBullish: true, price: 64000, mode: "once", tabId: "tab-a", interval: "15m" });
  await until(async () => (await view.locator(".notif-title").first().textContent()) === "FVG", { what: "the new entry on top" });
  assert.equal(await view.locator(".notif-message").first().textContent(), "BTCUSDT [15m]: Bull FVG 1H @ 64,000");
  assert.equal(await view.locator(".notif-icon").first().getAttribute("title"), "FVG");
  assert.deepEqual((await view.locator(".notif-title").allTextContents()).slice(1), titles);
  assert.equal(await view.locator(".notif-count").textContent(), `(${titles.length + 1})`);
  // the once-rule fired and was switched off
  await until(async () => (await view.locator(".notif-rule").count()) === 0, { what: "the rule list without the fired rule" });
});

test("the bot token stays out of local storage, the workspace entries and the console", async () => {
  await page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
  const storage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  assert.ok(storage.includes("telegramChatId"));
  assert.ok(!storage.includes(TOKEN), "local storage must not hold the bot token");
  assert.ok(!storage.includes("E2E-alerts-bot-token"));
  assert.ok(!consoleLines.some((l) => l.includes("E2E-alerts-bot-token")), "the console must not show the bot token");
});
