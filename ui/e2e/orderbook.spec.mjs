// The order-book panel against the real backend and the fake market-data service,
// whose order-book replies follow a scripted sequence: the ladder beside a chart
// tab on its own exchange, the large level highlighted by a filter, a "dom" alert
// when the price comes down onto that level, the last book kept with an error line
// while the server fails, and an iceberg confirmed in the ladder and on the chart
// and alerted once per cooldown (the page's clock moved on, not waited for).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, startFakeZuv, startServe, until, seedConfig, recordToastTitles } from "./harness.mjs";

const TAB = "t1";
let fake;
let serve;
let browser;
let page;
const bookCalls = [];

// the tick of BTCUSDT is 0.1 and the tab's tick multiplier 5: the panel's step is 0.5
const WALL = { id: "wall", enabled: true, label: "Wall", minVolume: 1_000_000, maxVolume: null, bgColor: "#ff00ff80", textColor: "#00ff00", sound: "default", soundEnabled: true, cooldownMs: 1000, volumeCurrency: "USDT", alertMode: "touch" };
const DOM = { visible: true, panelWidth: 300, groupStep: "tick", visibleRows: 20, pollIntervalMs: 500, icebergAlertEnabled: true, showIcebergsOnChart: true, filters: [WALL] };

/** One order-book reply: small levels around 60000, the wall at 59990 and, when `q` > 0, a bid of `q` BTC at 60000. */
const book = (q, lp = 60000.2) => ({
  b: [[59999.5, 0.5], ...(q > 0 ? [[60000, q]] : []), [59999, 0.5], [59990, 20]],
  a: [[60001, 0.5], [60000.5, 0.5]],
  exchange: "bybitf",
  t: 1,
  lp,
  seq: 1,
});

const post = (path, body) => fetch(`${fake.origin}${path}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
const sequence = (books) => post("/__fake/orderbook", { books });
const served = async () => (await fetch(`${fake.origin}/__fake/orderbook`)).json();
/** Plays `books` and waits until the last one has been served. */
async function play(books) {
  await sequence(books);
  await until(async () => (await served()).served > books.length, { what: "the book sequence to be served" });
}

const row = (price) => page.locator(`.order-book-panel .dom-row[data-price="${price}"]`);
const toastTitles = () => page.evaluate(() => window.__toastTitles.slice());
const chartMarks = () =>
  page.evaluate((id) => {
    const s = window.__ordvane_charts?.[id]?.surface;
    return s ? s.annotations.asArray().filter((a) => a.labelValue === "🧊").map((a) => ({ y1: a.y1, stroke: a.stroke })) : null;
  }, TAB);

before(async () => {
  fake = await startFakeZuv();
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin });
  await sequence([book(0)]);
  browser = await launchBrowser({ localOnly: true, viewport: { width: 1600, height: 1000 } });
  page = await browser.newPage();
  const config = JSON.stringify({
    version: 2,
    language: "en",
    connectors: [
      { id: "zuv", enabled: false },
      { id: "streaming", enabled: true, endpoint: fake.origin },
    ],
    tabs: [
      { id: TAB, type: "chart", label: "", symbol: "BTCUSDT", interval: "1m", connectorId: "streaming", exchange: "bybitf", presetId: "candles", presetConfig: { tickSize: 5 }, domSettings: DOM },
    ],
  });
  await seedConfig(page, config, { workspace: { id: "ws_book", name: "Book desk" } });
  await recordToastTitles(page);
  await page.route("**/invoke/fetch_orderbook", async (route) => {
    bookCalls.push(JSON.parse(route.request().postData() ?? "{}"));
    await route.continue();
  });
  await page.clock.install();
  await page.goto(serve.url);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 20000 });
  await page.locator("#startup-start").click();
  await page.locator(".order-book-panel").waitFor({ timeout: 30000 });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

test("the ladder stands beside the chart, on the tab's exchange, at the chart's price step, with the wall highlighted", async () => {
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceReady === true, TAB, { timeout: 30000 });
  await row(59990).waitFor({ timeout: 15000 });
  assert.equal(await page.locator(".order-book-panel").getAttribute("data-order-book"), "bybitf:BTCUSDT");
  assert.deepEqual(bookCalls[0], { connector: "streaming", symbol: "BTCUSDT", exchange: "bybitf", levels: 5000 });

  const chartBox = await page.locator(`.chart-tab-host[data-tab-id=${TAB}]`).boundingBox();
  const panelBox = await page.locator(".order-book-panel").boundingBox();
  assert.ok(panelBox.x >= chartBox.x + chartBox.width - 1, "the panel is right of the chart");
  assert.equal(Math.round(panelBox.width), 300);

  // 41 rows 0.5 apart around the current one at 60000.0 (60000.2 rounds to it)
  const prices = await page.locator(".order-book-panel .dom-row").evaluateAll((rows) => rows.map((r) => Number(r.dataset.price)));
  assert.equal(prices.length, 41);
  assert.deepEqual([prices[0], prices[20], prices[40]], [60010, 60000, 59990]);
  assert.equal(await row(60000).getAttribute("data-current"), "true");
  assert.equal(await row(60000).locator(".dom-price").textContent(), "60000.0");
  assert.equal(await row(59999.5).locator(".dom-bid").textContent(), "30.0K");
  assert.equal(await row(60000.5).locator(".dom-ask").textContent(), "30.0K");
  assert.equal(await row(60000).locator(".dom-bid").textContent(), "");
  assert.match(await page.locator(".dom-spread").textContent(), /Spread: 1\.0 • Price: 60000\.2/);

  // the wall takes the filter's colours; other cells do not
  const look = (cell) => cell.evaluate((el) => ({ bg: getComputedStyle(el).backgroundColor, color: getComputedStyle(el).color }));
  const wall = await look(row(59990).locator(".dom-bid"));
  assert.match(wall.bg, /^rgba\(255, 0, 255, 0\.5\d*\)$/);
  assert.equal(wall.color, "rgb(0, 255, 0)");
  assert.equal(await row(59990).locator(".dom-bid").textContent(), "1.2M");
  assert.notEqual((await look(row(59999.5).locator(".dom-bid"))).color, "rgb(0, 255, 0)");
});

test("the price coming down onto the wall raises one dom alert toast", async () => {
  await play([book(0), book(0)]);
  assert.deepEqual((await toastTitles()).filter((t) => t.startsWith("DOM")), [], "no alert while the price stays above");
  await play([book(0, 59995), book(0, 59990)]);
  await until(async () => (await toastTitles()).includes("DOM: Wall"), { what: "the dom toast" });
  const card = page.locator("[data-toast-id]", { hasText: "DOM: Wall" }).first();
  assert.match(await card.locator(".toast-message").textContent(), /^BTCUSDT \[1m\]: Wall BID @ 59,990 \(1\.2M USDT\)$/);
  // the price stays on the wall: a touch needs another crossing
  await play([book(0, 59990), book(0, 59990), book(0, 60000.2)]);
  assert.equal((await toastTitles()).filter((t) => t === "DOM: Wall").length, 1);
});

test("a failing server leaves the last book in the ladder beside an error line, which the next answer clears", async () => {
  await play([book(0)]);
  await post("/__fake/script", { path: "/api/v1/orderbook", status: 500, body: '{"error":"book store down"}', times: 3 });
  const status = page.locator('.order-book-panel [data-dom-status="error"]');
  await status.waitFor({ timeout: 15000 });
  assert.match(await status.textContent(), /^Order book failed to load: .*500/);
  assert.equal(await row(59990).locator(".dom-bid").textContent(), "1.2M");
  await status.waitFor({ state: "detached", timeout: 15000 });
  assert.equal(await row(59990).locator(".dom-bid").textContent(), "1.2M");
});

test("an iceberg refilled three times is marked in the ladder and on the chart and alerted once per cooldown", async () => {
  const icebergToasts = async () => (await toastTitles()).filter((t) => t === "Iceberg detected").length;
  const marker = () => row(60000).locator('.dom-bid [data-iceberg-side="bid"]');
  assert.equal(await marker().count(), 0);
  assert.deepEqual(await chartMarks(), []);

  // 60000 → 20000 → 60000 → 25000 → 57000 → 20000 → 62000 USDT at 60000 with the price 0.2 away
  await play([1, 1 / 3, 1, 25 / 60, 0.95, 1 / 3, 62 / 60].map((q) => book(q)));
  await marker().waitFor({ timeout: 15000 });
  assert.equal(await marker().getAttribute("title"), "Iceberg: 3 refills");
  await until(async () => (await chartMarks())?.length === 1, { what: "the chart's iceberg line" });
  assert.deepEqual(await chartMarks(), [{ y1: 60000, stroke: "rgba(34,197,94,0.5)" }]);
  await until(async () => (await icebergToasts()) === 1, { what: "the iceberg toast" });

  // another cycle right away: counted, but within the cooldown
  await play([book(1 / 3), book(1)]);
  await until(async () => (await marker().getAttribute("title")) === "Iceberg: 4 refills", { what: "the fourth refill" });
  // 20 s on: still within the 30 s after the first alert
  await page.clock.fastForward(20_000);
  await play([book(1 / 3), book(1)]);
  await until(async () => (await marker().getAttribute("title")) === "Iceberg: 5 refills", { what: "the fifth refill" });
  assert.equal(await icebergToasts(), 1);
  // 12 s more: the cooldown has passed, the next cycle alerts again
  await page.clock.fastForward(12_000);
  await play([book(1 / 3), book(1)]);
  await until(async () => (await icebergToasts()) === 2, { what: "the second iceberg toast" });
  assert.equal(await marker().getAttribute("title"), "Iceberg: 6 refills");
  assert.equal((await chartMarks()).length, 1);
});

test("a wheel turn stops following the price without scrolling; To price centres the current row again", async () => {
  const ladder = page.locator(".order-book-panel .dom-ladder");
  const top = () => ladder.evaluate((el) => el.scrollTop);
  assert.equal(await ladder.getAttribute("data-follow"), "true");
  const centred = await top();
  assert.ok(centred > 0, "the current row is scrolled to the middle");
  await ladder.hover();
  await page.mouse.wheel(0, 300);
  await until(async () => (await ladder.getAttribute("data-follow")) === "false", { what: "follow to stop" });
  assert.equal(await top(), centred);
  await page.mouse.wheel(0, 300);
  await until(async () => (await top()) > centred, { what: "the free ladder to scroll" });
  await page.locator(".order-book-panel .dom-to-price").click();
  await until(async () => (await ladder.getAttribute("data-follow")) === "true" && (await top()) === centred, { what: "the recentred ladder" });
});

test("the toolbar button hides and shows the panel, and the tab keeps the choice", async () => {
  const toggle = page.locator(`[data-pane-id] .toggle-dom`);
  assert.equal(await toggle.getAttribute("title"), "Hide Order Book");
  await toggle.click();
  await page.locator(".order-book-panel").waitFor({ state: "detached" });
  assert.equal(await toggle.getAttribute("title"), "Show Order Book");
  const stored = await page.evaluate((id) => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig")).tabs.find((t) => t.id === id).domSettings;
  }, TAB);
  assert.equal(stored.visible, false);
  assert.equal(stored.filters[0].id, "wall");
  await toggle.click();
  await page.locator(".order-book-panel").waitFor();
  assert.deepEqual(await chartMarks(), [{ y1: 60000, stroke: "rgba(34,197,94,0.5)" }], "the reused tracker's icebergs come back");
});
