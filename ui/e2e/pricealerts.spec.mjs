// Price alerts and drawing line alerts on the real chart of a tab (demo=1, against the
// fake market-data service, which also stands in for the Telegram Bot API): an alert
// made from the crosshair button through the alerts panel, its line dragged across the
// live price, and the toast, the notification entry and the Bot API's message that
// follow; then armed trend lines laid just beside the live price, of which the one the
// fake's trade walk crosses fires once and is disarmed.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, startFakeZuv, launchBrowser, until, homeWithKey, chartProbe, seedConfig, nextConfig } from "./harness.mjs";

const KEY = "e2e-price-alerts-key";
const TOKEN = "1234567:E2E-price-alerts-token";
const CHAT = "-1009876543210";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

const BASE = {
  version: 2,
  language: "en",
  telegramEnabled: true,
  telegramChatId: CHAT,
  tabs: [{ id: "tab-n", type: "notifications-tab", label: "N", symbol: "BTCUSDT" }],
};

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  const home = homeWithKey(KEY, "pricealerts");
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ORDVANE_TELEGRAM_ORIGIN: fake.origin }, { home });
  const stored = await fetch(`${serve.origin}/invoke/set_secret`, {
    method: "POST",
    headers: { Authorization: `Bearer ${serve.token}`, Origin: serve.origin, "Content-Type": "application/json" },
    body: JSON.stringify({ name: "telegramBotToken", value: TOKEN }),
  });
  assert.equal(stored.status, 200);
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 800 });
  // the first start gets the base configuration; a configuration left in the session
  // storage replaces the stored one at the next load
  await seedConfig(page, BASE, { when: "empty" });
  // the page's clock, so that the Telegram start gate can be passed at once after a load
  await page.clock.install();
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const messages = async () => (await fetch(`${fake.origin}/__fake/telegram/messages`)).json();
const { chart, settled } = chartProbe(() => page, TAB);
const storedConfig = () =>
  page.evaluate(() => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig"));
  });
const storedTab = async () => (await storedConfig()).tabs.find((t) => t.id === TAB);
const lastBar = () => chart((h) => ({ x: h.bars[h.bars.length - 1].x, c: h.bars[h.bars.length - 1].c }));
/** The page's y of a price on the main price axis. */
const yOf = (price) =>
  chart((h, p) => h.surface.domChartRoot.getBoundingClientRect().top + h.surface.seriesViewRect.top + h.surface.yAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(p), price);
const plotBox = () =>
  chart((h) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    return { left: b.left + r.left, top: b.top + r.top, width: r.width, height: r.height };
  });

async function load() {
  await page.goto(`${serve.url}&demo=1`);
  const chip = page.locator(`[data-tab-chip=${TAB}]`);
  await chip.waitFor({ timeout: 30000 });
  await chip.click();
  await settled();
  // past the Telegram start gate, counted from the root's mount
  await page.clock.fastForward(16_000);
}


test("an alert made from the crosshair button fires when its dragged line crosses the live price: toast, notification, Bot API message", async () => {
  await load();
  const box = await plotBox();
  const { c } = await lastBar();
  const x = box.left + box.width * 0.4;
  // above the last close: the prefill's condition is "above"
  const above = Math.max(box.top + 10, (await yOf(c)) - 80);
  await page.mouse.move(x, above);
  await page.locator(".chart-create-alert").click();
  const panel = page.locator(".price-alerts-panel");
  await panel.waitFor();
  assert.equal(await panel.locator("select[name=condition]").inputValue(), "above");
  const prefill = Number(await panel.locator("input[name=price]").inputValue());
  assert.ok(prefill > c, `the crosshair's price ${prefill} lies above the last close ${c}`);
  await panel.locator("input[name=message]").fill("  e2e <line>  ");
  await panel.locator("select[name=lineStyle]").selectOption("solid");
  await panel.locator(".price-alert-submit").click();
  await panel.locator(".price-alert-row").waitFor();
  assert.equal(await panel.locator(".price-alert-state").textContent(), "Waiting");
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });

  const [made] = (await storedTab()).alerts;
  assert.deepEqual(
    { condition: made.condition, price: made.price, enabled: made.enabled, message: made.message, mode: made.mode, lineDash: made.lineDash, symbol: made.symbol },
    { condition: "above", price: prefill, enabled: true, message: "e2e <line>", mode: "once", lineDash: [], symbol: "BTCUSDT" },
  );
  assert.match(made.id, /^a-\d+-[0-9a-f]+$/);

  // drag the line from above the price to below it
  const before = (await messages()).length;
  const from = await yOf(made.price);
  const to = (await yOf((await lastBar()).c)) + 60;
  const lx = box.left + box.width * 0.3;
  await page.mouse.move(lx, from);
  await page.mouse.down();
  await page.mouse.move(lx, to, { steps: 8 });
  await page.mouse.up();

  await until(async () => (await storedTab()).alerts[0]?.enabled === false, { timeout: 10000, what: "the fired once-alert switched off" });
  const fired = (await storedTab()).alerts[0];
  assert.ok(fired.price < made.price, "the dragged price is stored");
  assert.equal(typeof fired.triggeredAt, "number");

  const toast = page.locator("[data-pane-id] [data-toast-id]").first();
  await toast.waitFor({ timeout: 5000 });
  assert.match(await toast.textContent(), /e2e <line>/);

  await until(async () => (await messages()).length > before, { what: "the alert's message at the Bot API" });
  const text = JSON.parse((await messages()).slice(before)[0].body).text;
  assert.match(text, /<b>BTCUSDT<\/b> \[1m\]/);
  assert.match(text, /💬 e2e &lt;line&gt;/);

  await page.locator("[data-tab-chip=tab-n]").click();
  const log = page.locator("[data-pane-id] .notifications-tab");
  await log.waitFor();
  assert.match(await log.locator(".notif-title").first().textContent(), /BTCUSDT \[1m\]/);
  assert.match(await log.locator(".notif-message").first().textContent(), /e2e <line>/);
});

test("of two armed trend lines beside the live price, the one the trade walk crosses fires once and is disarmed", async () => {
  // lay the lines around the price the chart shows, and load again until the price the
  // chart opens with is still that price (the walk moves a few times a minute)
  let level = null;
  let before = 0;
  for (let attempt = 0; attempt < 4 && level === null; attempt++) {
    const { x, c } = await lastBar();
    const config = await storedConfig();
    const tab = config.tabs.find((t) => t.id === TAB);
    // two points an hour apart, both in the past: the level at the last bar is extrapolated
    const line = (id, at, condition) => ({
      id,
      type: "trendline",
      p1: { x: x - 7200, y: at - 0.002 },
      p2: { x: x - 3600, y: at - 0.001 },
      style: { stroke: "#f59e0b", lineWidth: 2, alertEnabled: true, alertCondition: condition },
    });
    tab.drawingShapes = [line("d-up", c + 0.001, "above"), line("d-down", c - 0.001, "below")];
    tab.alerts = [];
    await nextConfig(page, config);
    before = (await messages()).length;
    await load();
    if ((await lastBar()).c === c) level = c;
  }
  assert.notEqual(level, null, "the chart opened at the price the lines were laid around");

  const disarmed = async () => (await storedTab()).drawingShapes.filter((s) => s.style.alertEnabled === false);
  await until(async () => (await disarmed()).length > 0, { timeout: 150_000, what: "a trend line crossed by the live price" });
  const [shape] = await disarmed();
  assert.equal(typeof shape.style.alertTriggeredAt, "number");
  const moved = (await lastBar()).c;
  assert.equal(shape.id, moved > level ? "d-up" : "d-down");
  const arrow = shape.id === "d-up" ? "↑" : "↓";

  await until(async () => (await page.locator("[data-pane-id] [data-toast-id] .toast-title").allTextContents()).includes(`Alert on drawing ${arrow}`), {
    what: "the drawing alert's toast",
  });
  await until(async () => (await messages()).length > before, { what: "the drawing alert at the Bot API" });
  const texts = (await messages()).slice(before).map((m) => JSON.parse(m.body).text);
  assert.equal(texts.filter((t) => t.includes(`: ${arrow}\n📐 trendline (trendline)`)).length, 1);
  // disarmed: the same line fires no more, whatever the price does next
  const after = (await storedTab()).drawingShapes.find((s) => s.id === shape.id);
  assert.equal(after.style.alertEnabled, false);
  assert.equal(after.style.alertTriggeredAt, shape.style.alertTriggeredAt);
});
