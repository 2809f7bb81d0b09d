// The chart's data hooks against the real backend and the fake market-data
// service: the rows of every series for a span, fetched through the point cache,
// and the progress caption of a progressive cluster load.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, startFakeZuv, launchBrowser, until } from "./harness.mjs";

const DAY = 86_400_000;
const COMMANDS = { candles: "fetch_candles", volumes: "fetch_volumes", heatmap: "fetch_heatmap", oi: "fetch_oi", stats: "fetch_stats" };

let fake;
let serve;
let browser;
let page;

before(async () => {
  fake = await startFakeZuv();
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin });
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.goto(`${serve.origin}/chart/data/harness.html?token=${serve.token}`);
  await page.waitForFunction(() => document.title === "chart data ready");
  await page.evaluate((endpoint) => window.__ordvane_bridge.invoke("register_streaming_provider", { endpoint }), fake.origin);
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

/** The span's rows of every series as the backend gives them, asked directly. */
const directCounts = (span) =>
  page.evaluate(
    async ({ span, commands }) => {
      const out = {};
      for (const [kind, cmd] of Object.entries(commands)) {
        const rows = await window.__ordvane_bridge.invoke(cmd, { ...span, cacheBust: null });
        out[kind] = rows.length;
      }
      return out;
    },
    { span, commands: COMMANDS },
  );

const shownCounts = () =>
  page.evaluate(() => {
    const out = {};
    for (const el of document.querySelectorAll("[data-series]")) {
      if (el.dataset.ready !== "1") return null;
      if (el.dataset.error) throw new Error(`${el.dataset.series}: ${el.dataset.error}`);
      out[el.dataset.series] = Number(el.dataset.count);
    }
    return Object.keys(out).length === 5 ? out : null;
  });

test("the hooks show the span's rows of every series", async () => {
  const now = Date.now();
  const span = { connector: "streaming", symbol: "BTCUSDT", exchange: "binancef", interval: "15m", startMs: now - 3 * DAY, endMs: now };
  const want = await directCounts(span);
  for (const n of Object.values(want)) assert.ok(n > 200, `the fake serves rows: ${JSON.stringify(want)}`);
  await page.evaluate((span) => window.chartData.set(span), span);
  await until(async () => {
    const shown = await shownCounts();
    return shown && (await page.locator("#progress[data-running='0']").count()) === 1 && shown.volumes === want.volumes ? shown : null;
  }, { timeout: 30000, what: "the rows of every series" });
  assert.deepEqual(await shownCounts(), want);

  // a wider span: the hooks fetch what is missing and show the whole span again
  const wider = { ...span, startMs: span.startMs - DAY };
  const wantWider = await directCounts(wider);
  await page.evaluate((span) => window.chartData.set(span), wider);
  await until(async () => {
    const shown = await shownCounts();
    return shown && shown.candles === wantWider.candles && shown.oi === wantWider.oi && shown.stats === wantWider.stats && shown.heatmap === wantWider.heatmap;
  }, { timeout: 30000, what: "the rows of the wider span" });
});

test("a progressive cluster load shows its chunks in the progress caption", async () => {
  await page.evaluate(() => window.chartData.set(null));
  await page.evaluate(() => (window.chartData.captions.length = 0));
  const now = Date.now();
  const span = { connector: "streaming", symbol: "ETHUSDT", exchange: "binancef", interval: "15m", startMs: now - 10 * DAY, endMs: now };
  const [want] = await page.evaluate(
    (span) => Promise.all([window.__ordvane_bridge.invoke("fetch_volumes", { ...span, cacheBust: null })]).then((r) => r.map((x) => x.length)),
    span,
  );
  await page.evaluate((span) => window.chartData.set(span), span);
  await until(
    async () =>
      (await page.locator("#progress[data-running='0']").count()) === 1 &&
      Number(await page.locator("[data-series=volumes]").getAttribute("data-count")) === want,
    { timeout: 30000, what: "the progressive load's end" },
  );
  const captions = await page.evaluate(() => [...window.chartData.captions]);
  assert.ok(captions.length > 0, "a caption was shown");
  // one-day chunks of the streaming server (the span's end second makes an eleventh)
  const loaded = captions.map((c) => {
    const m = /^ETHUSDT: (\d+)\/(\d+) дн\.$/.exec(c);
    assert.ok(m && Number(m[2]) >= 10 && Number(m[2]) <= 11 && Number(m[1]) < Number(m[2]), `caption ${c}`);
    return Number(m[1]);
  });
  assert.deepEqual([...loaded].sort((a, b) => a - b), loaded, "the chunk count only grows");
  assert.equal(await page.locator("#progress").textContent(), "");
});
