// The live layer against the real backend and the fake service's live stream:
// candles of several series reach the provider's state in batches, and a dropped
// stream shows the status overlay after its grace time, which goes once the
// stream is back.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, startFakeZuv, startServe, until, homeWithKey } from "./harness.mjs";

const KEY = "e2e-stream-key-4d1e";
let fake;
let serve;
let browser;
let page;

const control = async (body) => {
  const r = await fetch(`${fake.origin}/__fake/stream`, { method: "POST", body: JSON.stringify(body) });
  assert.ok(r.ok, `/__fake/stream answered ${r.status}`);
  return r.json();
};
const harness = (fn, arg) => page.evaluate(fn, arg);

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  // the stream task starts with the backend when a key is stored
  const home = homeWithKey(KEY, "stream");
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin }, { home });
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.goto(`${serve.origin}/chart/stream/harness/stream-harness.html?token=${serve.token}&mode=stream`);
  await page.waitForFunction(() => window.__streamHarness?.ready === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

test("live candles of the open tabs reach the state in batches", async () => {
  // A bar sends nothing until its first trade. These are long bars, which have mostly had
  // theirs; but when the test starts just after a quarter hour, the 15-minute and hourly bars
  // have only just opened. The fake trades at least once a minute, so each series has sent a
  // candle a minute after its bar opened at the latest.
  await harness(() =>
    window.__streamHarness.setTabs([
      { symbol: "BTCUSDT", interval: "1h", exchange: "binancef", connectorId: "zuv", presetId: "volume-trade" },
      { symbol: "BTCUSDT", interval: "15m", exchange: "binancef", connectorId: "zuv", presetId: "candles" },
      { symbol: "ETHUSDT", interval: "4h", exchange: "", connectorId: "zuv", presetId: "volume-trade" },
      { symbol: "SOLUSDT", interval: "1d", exchange: "binancef", connectorId: "", presetId: "candles" },
    ]),
  );
  await page.locator("#live-candles[data-connected=true]").waitFor({ timeout: 15000 });
  await page.locator("#live-candles", { hasText: "4" }).waitFor({ timeout: 75000 });
  // a few more ticks (one burst of frames per second)
  await until(() => harness(() => window.__streamHarness.candleEvents.length >= 16), { timeout: 20000, what: "16 candle events" });
  const { commits, events, state } = await harness(() => ({
    commits: window.__streamHarness.commits.filter((c) => c.candleKeys > 0),
    events: window.__streamHarness.candleEvents.length,
    state: window.__streamHarness.state,
  }));
  // the first update already held several series: their events were batched
  assert.ok(commits[0].candleKeys >= 2, `first batch held ${commits[0].candleKeys} series`);
  assert.ok(commits.length * 2 < events, `${commits.length} state updates for ${events} candle events`);
  assert.deepEqual(Object.keys(state.candles).sort(), [
    "zuv:binancef:BTCUSDT:15m",
    "zuv:binancef:BTCUSDT:1h",
    "zuv:binancef:ETHUSDT:4h",
    "zuv:binancef:SOLUSDT:1d",
  ]);
  // the live bar is the forming one, in milliseconds
  const btc = state.candles["zuv:binancef:BTCUSDT:1h"];
  assert.ok(Date.now() - btc.open_time < 3_600_000 && btc.volume > 0, JSON.stringify(btc));
  // cluster rows only for the tabs whose preset shows them
  assert.equal(state.wsVolumesActive, true);
  assert.deepEqual(Object.keys(state.rows).sort(), ["zuv:binancef:BTCUSDT:1h", "zuv:binancef:ETHUSDT:4h"]);
});

test("a dropped stream shows the overlay after its grace time and hides it when the stream is back", async () => {
  const overlay = page.locator("#stream-status-overlay");
  await control({ drop: true, refuse: true });
  // the backend reports the loss and its attempts; the overlay waits 3 s after the latest
  await until(() => harness(() => window.__streamHarness.state.reconnectAttempt >= 1), { what: "the first attempt" });
  assert.equal(await overlay.count(), 0);
  await overlay.waitFor({ timeout: 20000 });
  assert.equal(await overlay.getAttribute("data-view"), "reconnecting");
  await page.getByText("Reconnecting...").waitFor();
  await page.getByText("Attempt 1...").waitFor();
  const lines = await overlay.locator(".stream-attempt").count();
  assert.ok(lines >= 1);
  await control({ refuse: false });
  await overlay.waitFor({ state: "detached", timeout: 30000 });
  await page.locator("#live-candles[data-connected=true]").waitFor();
});
