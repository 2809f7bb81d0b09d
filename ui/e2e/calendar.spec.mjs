// The economic calendar against the real backend: the weekly feed scripted on the
// fake market-data server, a small range service on 127.0.0.1 that answers each
// asked week with events of that week, and the fake Bot API. A chart and a calendar
// tab sit side by side: the chart's markers and their card, a calendar alert's toast
// and Telegram message before a scripted event, the tab's weeks back and forth
// without and with the range key, its filters and bells, and the feed's titles and
// countries shown as text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { launchBrowser, startFakeZuv, startServe, until, seedConfig } from "./harness.mjs";

const TOKEN = "7654321:E2E-calendar-bot-token";
const CHAT = "-1009876543210";
const RANGE_KEY = "e2e-range-key";
const CHART = "cal-chart";
const HOSTILE = `<img src=x onerror="window.__pwned=1">NFP & more`;
const MIN = 60_000;

let fake;
let range;
let serve;
let browser;
let page;

const messages = async () => (await fetch(`${fake.origin}/__fake/telegram/messages`)).json();
const script = (body) =>
  fetch(`${fake.origin}/__fake/script`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
const invoke = async (command, args) => {
  const r = await fetch(`${serve.origin}/invoke/${command}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${serve.token}`, Origin: serve.origin, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  return { status: r.status, body: await r.text() };
};
const iso = (ms) => new Date(ms).toISOString().replace(/\.\d{3}Z$/, "Z");
const day = (ms) => new Date(ms).toISOString().slice(0, 10);
const DAY_MS = 86_400_000;

/**
 * The range service: each asked week gets two events of its own Wednesday; a wrong
 * key gets 401; the week starting at `slow.from` is held until the test calls
 * `slow.release()` (or 20 s pass), so the test decides what happens while it loads.
 */
function startRangeService() {
  const asked = [];
  let held = [];
  const slow = {
    from: "",
    release() {
      for (const r of held) r();
      held = [];
    },
  };
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    if (url.pathname !== "/news/api/forex-factory/calendar/range/") {
      res.writeHead(404).end();
      return;
    }
    const from = url.searchParams.get("from");
    const to = url.searchParams.get("to");
    asked.push({ from, to, authorization: req.headers.authorization });
    if (from === slow.from) await new Promise((r) => { held.push(r); setTimeout(r, 20000).unref(); });
    if (req.headers.authorization !== `Api-Key ${RANGE_KEY}`) {
      res.writeHead(401, { "Content-Type": "application/json" }).end('{"detail":"bad key"}');
      return;
    }
    const wednesday = day(Date.parse(`${from}T00:00:00Z`) + 2 * DAY_MS).replaceAll("-", ".");
    const events = [
      { Name: `Range week ${from}`, Currency: "EUR", Impact: "High", Date: `${wednesday} 10:00:00`, Forecast: "1.2%", Previous: null },
      { Name: `Range low ${from}`, Currency: "JPY", Impact: "Low", Date: `${wednesday} 11:00:00` },
    ];
    res.writeHead(200, { "Content-Type": "application/json" }).end(JSON.stringify(events));
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve({ origin: `http://127.0.0.1:${server.address().port}`, asked, slow, stop: () => { slow.release(); server.close(); } })),
  );
}

// ---- the week's feed, relative to the moment the test starts
const T0 = Date.now();
const bucket = Math.floor((T0 - 30 * MIN) / 300_000) * 300_000;
const mondayUtc = (() => {
  const d = new Date(T0);
  const back = (d.getUTCDay() + 6) % 7;
  return Date.UTC(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate() - back);
})();
// eight minutes ahead: outside the five minutes' lead until the test moves the page's clock
const ALERT_AT = T0 + 8 * MIN;
const nextMonday = day(mondayUtc + 7 * DAY_MS);
const FEED = [
  { title: "Past CPI", country: "EUR", date: iso(bucket), impact: "High", forecast: "2.1%", previous: "2.0%" },
  { title: "Past PPI", country: "EUR", date: iso(bucket + 60_000), impact: "Medium", forecast: "", previous: "0.4%" },
  { title: HOSTILE, country: "U<b>S</b>D", date: iso(ALERT_AT), impact: "High", forecast: "<1", previous: "" },
  { title: "Next week's GDP", country: "GBP", date: `${nextMonday}T10:00:00Z`, impact: "Low", forecast: "", previous: "" },
];

function desk(origin) {
  return {
    version: 2,
    language: "en",
    appTheme: "dark",
    telegramEnabled: true,
    telegramChatId: CHAT,
    calendarSettings: { enabled: true, showOnChart: true, minImpact: "Low", countries: [], alertMinutesBefore: 5, subscribedEvents: [] },
    connectors: [
      { id: "zuv", enabled: false },
      { id: "streaming", enabled: true, endpoint: origin },
    ],
    tabs: [
      { id: CHART, type: "chart", label: "Chart", symbol: "BTCUSDT", interval: "15m" },
      { id: "cal-tab", type: "economic-calendar-tab", label: "Calendar", symbol: "BTCUSDT" },
    ],
    layoutMode: "dockable",
    dockRoot: {
      id: "split-root",
      type: "split",
      direction: "horizontal",
      sizes: [0.6, 0.4],
      children: [
        { id: "pane-chart", type: "pane", tabIds: [CHART], activeTabId: CHART },
        { id: "pane-cal", type: "pane", tabIds: ["cal-tab"], activeTabId: "cal-tab" },
      ],
    },
  };
}

before(async () => {
  fake = await startFakeZuv();
  range = await startRangeService();
  serve = await startServe({
    ORDVANE_ZUV_ORIGIN: fake.origin,
    ORDVANE_TELEGRAM_ORIGIN: fake.origin,
    ORDVANE_CALENDAR_FEED_ORIGIN: fake.origin,
    ORDVANE_CALENDAR_RANGE_ORIGIN: range.origin,
  });
  assert.equal((await script({ path: "/ff_calendar_thisweek.json", status: 200, body: JSON.stringify(FEED), times: 50 })).status, 200);
  assert.equal((await invoke("set_secret", { name: "telegramBotToken", value: TOKEN })).status, 200);

  browser = await launchBrowser({ localOnly: true, timezoneId: "UTC", viewport: { width: 1600, height: 900 } });
  page = await browser.newPage();
  const config = JSON.stringify(desk(fake.origin));
  await seedConfig(page, config, { when: "empty", workspace: { id: "ws_cal", name: "Calendar desk" } });
  await page.clock.install();
  await page.goto(serve.url);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 20000 });
  await page.locator("#startup-start").click();
  await page.locator("#working-area").waitFor({ timeout: 30000 });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  range?.stop();
  fake?.stop();
});

const tab = () => page.locator(".economic-calendar-tab");
const titles = () => tab().locator(".calendar-event-title").allTextContents();
const weekOffset = async () => Number(await tab().getAttribute("data-week-offset"));
const idle = () => page.waitForFunction(() => document.querySelector(".economic-calendar-tab")?.getAttribute("data-loading") === "false");

/** The page position of a bucket's marker on the chart. */
const markerAt = (ms) =>
  page.evaluate(
    ([id, sec]) => {
      const s = window.__ordvane_charts[id].surface;
      const root = s.domChartRoot.getBoundingClientRect();
      const r = s.seriesViewRect;
      const x = s.xAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(sec);
      return { x: root.left + r.left + x, y: root.top + r.top + r.height - 14 };
    },
    [CHART, ms / 1000],
  );

test("the chart shows a marker per bucket; a click on it opens the card and does not reach the chart", async () => {
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, CHART, { timeout: 30000 });
  // the first poll comes 5 s after the root mounted
  await page.waitForFunction(() => Number(document.querySelector(".chart-calendar-markers")?.dataset.markers) >= 2, null, { timeout: 15000 });
  await page.evaluate(() => {
    window.__chartClicks = 0;
    document.querySelector(".chart-surface").addEventListener("click", () => window.__chartClicks++);
  });
  const at = await markerAt(bucket);
  await page.mouse.click(at.x + 10, at.y - 8);
  const card = page.locator(".chart-calendar-card");
  await card.waitFor();
  assert.equal(await page.evaluate(() => window.__chartClicks), 0);
  assert.deepEqual(await card.locator(".chart-calendar-card-title").allTextContents(), ["Past CPI", "Past PPI"]);
  assert.deepEqual(await card.locator(".chart-calendar-card-impact").allTextContents(), ["High", "Medium"]);
  assert.match(await card.textContent(), /Forecast: 2\.1% \| Prev: 2\.0%/);
  assert.match(await card.textContent(), /Economic Event/);

  // a click beside the marker goes to the chart, and the press closes the card
  await page.mouse.click(at.x + 60, at.y - 120);
  await card.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => window.__chartClicks), 1);

  // the feed's title opens as text in the card of its own marker
  const hostile = await markerAt(ALERT_AT);
  await page.mouse.click(hostile.x, hostile.y);
  await card.waitFor();
  assert.equal(await card.locator(".chart-calendar-card-title").textContent(), HOSTILE);
  assert.equal(await card.locator(".chart-calendar-card-country").textContent(), "U<b>S</b>D");
  assert.equal(await card.locator("img").count(), 0);
  await card.locator(".chart-calendar-card-close").click();
  await card.waitFor({ state: "detached" });
});

test("a calendar alert shows its toast and sends its Telegram message before the event", async () => {
  const sent = (await messages()).length;
  // more than five minutes ahead: no alert yet; the next minute's pass finds it 4.5 minutes ahead
  assert.equal(await page.locator("#alert-toast-stack [data-toast-id]").count(), 0);
  const now = await page.evaluate(() => Date.now());
  assert.ok(ALERT_AT - now > 5 * MIN + 10_000, "the test reached this point within three minutes");
  await page.clock.fastForward(ALERT_AT - 4.5 * MIN - now);
  const toast = page.locator("#alert-toast-stack [data-toast-id]");
  await toast.first().waitFor({ timeout: 10000 });
  assert.equal(await toast.count(), 1);
  assert.equal(await toast.locator(".toast-title").textContent(), "📅 U<b>S</b>D");
  assert.equal(await toast.locator(".toast-message").textContent(), `U<b>S</b>D ${HOSTILE} in 5 min`);
  await until(async () => (await messages()).length > sent, { what: "the calendar alert's message" });
  const [message] = (await messages()).slice(sent);
  const body = JSON.parse(message.body);
  assert.equal(body.chat_id, CHAT);
  assert.equal(body.parse_mode, "HTML");
  const text = body.text;
  for (const line of [
    "🔴 <b>U&lt;b&gt;S&lt;/b&gt;D</b> — High",
    "⚡ <b>&lt;img src=x onerror=\"window.__pwned=1\"&gt;NFP &amp; more</b>",
    "⏰ In <b>5 min</b>",
    "📊 Forecast: <code>&lt;1</code>",
  ])
    assert.ok(text.includes(line), `the message holds ${line}:\n${text}`);
  assert.ok(!text.includes("📉"), "no previous value, no line for it");
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
});

test("without a key the tab reaches this and next week only; its filters and bells write the settings", async () => {
  await idle();
  assert.equal(await weekOffset(), 0);
  assert.deepEqual(await titles(), ["Past CPI", "Past PPI", HOSTILE, "Next week's GDP"]);
  assert.equal(await tab().locator(".calendar-event-country").nth(2).textContent(), "U<b>S</b>D");
  assert.equal(await tab().locator("img").count(), 0);
  const prev = tab().locator(".calendar-prev");
  const next = tab().locator(".calendar-next");
  assert.equal(await prev.isDisabled(), true);
  assert.equal(await prev.getAttribute("title"), "JBlanked API key required (Settings → Calendar)");
  assert.equal(await tab().locator(".calendar-week").isDisabled(), true);

  await next.click();
  await until(async () => (await weekOffset()) === 1 && (await titles()).join() === "Next week's GDP", { what: "next week's list" });
  assert.equal(await next.isDisabled(), true);
  assert.equal(await next.getAttribute("title"), "JBlanked API key required (Settings → Calendar)");
  await tab().locator(".calendar-week").click();
  await until(async () => (await weekOffset()) === 0 && (await titles()).length === 4, { what: "this week again" });
  assert.equal(range.asked.length, 0);

  // importance High leaves the Medium and Low events out
  await tab().locator(".calendar-impact").click();
  await page.getByRole("option", { name: "High", exact: true }).click();
  assert.deepEqual(await titles(), ["Past CPI", HOSTILE]);
  // a bell on a future event subscribes to it
  const bell = tab().locator(".calendar-event").nth(1).locator("button.calendar-bell");
  assert.equal(await bell.getAttribute("title"), "Enable notification");
  await bell.click();
  await until(async () => (await bell.getAttribute("data-on")) === "true", { what: "the bell to ring" });
  assert.equal(await bell.getAttribute("title"), "Notification enabled");
  // the started event's bell is muted and cannot be rung
  assert.equal(await tab().locator(".calendar-event").nth(0).locator("button.calendar-bell").count(), 0);
  const stored = await page.evaluate(() => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig")).calendarSettings;
  });
  assert.equal(stored.minImpact, "High");
  assert.deepEqual(stored.subscribedEvents, [`${FEED[2].date}|${HOSTILE}`]);
  await tab().locator(".calendar-impact").click();
  await page.getByRole("option", { name: "Low", exact: true }).click();
  assert.equal((await titles()).length, 4);
});

test("a range key entered in the settings is kept once it is committed; with it the tab walks weeks back and forth", async () => {
  await page.locator("#open-settings").click();
  const field = page.locator("input[name=jblankedApiKey]");
  await field.fill(RANGE_KEY);
  // typing alone writes nothing to the secret store
  assert.equal((await invoke("get_secret", { name: "jblankedApiKey" })).body, "null");
  await field.press("Enter");
  await until(async () => (await invoke("get_secret", { name: "jblankedApiKey" })).body === JSON.stringify(RANGE_KEY), { what: "the key in the secret store" });
  await page.keyboard.press("Escape");
  await page.locator("#settings-panel").waitFor({ state: "detached" });
  const storage = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  assert.ok(!storage.includes(RANGE_KEY), "the key stays out of the page's storage");

  const prev = tab().locator(".calendar-prev");
  const next = tab().locator(".calendar-next");
  await idle();
  assert.equal(await prev.isDisabled(), false);
  assert.equal(await prev.getAttribute("title"), "Previous week");

  const weekOf = (n) => day(mondayUtc + 7 * n * DAY_MS);
  const showsWeek = async (n) =>
    (await weekOffset()) === n && (await titles()).join("\n") === `Range week ${weekOf(n)}\nRange low ${weekOf(n)}`;
  await prev.click();
  await until(() => showsWeek(-1), { what: "last week from the range service" });
  await idle();
  await prev.click();
  await until(() => showsWeek(-2), { what: "the week before" });
  assert.deepEqual(
    range.asked.filter((a) => a.from === weekOf(-2)).map((a) => [a.from, a.to, a.authorization]),
    [[weekOf(-2), day(mondayUtc - 8 * DAY_MS), `Api-Key ${RANGE_KEY}`]],
  );
  assert.equal(await tab().locator(".calendar-event-values").first().textContent(), "Forecast: 1.2%");
  await idle();

  // back to this week while an older week still loads: the list ends on this week, not the older one
  range.slow.from = weekOf(-3);
  await prev.click();
  await until(() => range.asked.some((a) => a.from === weekOf(-3)), { what: "the slow week's request" });
  assert.equal(await tab().getAttribute("data-loading"), "true");
  await tab().locator(".calendar-week").click();
  range.slow.release();
  await idle();
  assert.equal(await weekOffset(), 0);
  assert.deepEqual(await titles(), ["Past CPI", "Past PPI", HOSTILE, "Next week's GDP"]);
  await idle();
  await next.click();
  await until(() => showsWeek(1), { what: "next week from the range service" });
  await idle();
  await next.click();
  await until(() => showsWeek(2), { what: "the week after" });
});
