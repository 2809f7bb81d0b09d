// The chart's own integrity check against the real backend and the fake
// streaming server: the digest comes through the backend, and a digest that
// holds more bars than the chart triggers one refetch.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startKeyedApp } from "./harness.mjs";

const KEY = "e2e-integrity-key-77a2";
let fake;
let serve;
let browser;
let page;

before(async () => {
  ({ fake, serve, browser, page } = await startKeyedApp(KEY, { label: "integrity", view: null }));
  await page.clock.install();
  const url = new URL(`${serve.origin}/chart/stream/harness/stream-harness.html`);
  url.searchParams.set("token", serve.token);
  url.searchParams.set("mode", "integrity");
  url.searchParams.set("serverUrl", `${fake.origin}/`);
  await page.goto(url.toString());
  await page.waitForFunction(() => window.__streamHarness?.ready === true, null, { timeout: 15000 });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const refetches = () => page.evaluate(() => [...window.__streamHarness.refetches]);

test("a digest with more bars than the chart holds triggers one refetch", async () => {
  const bars = Number(await page.locator("#integrity-host").getAttribute("data-bars"));
  assert.ok(bars > 60, `the chart holds ${bars} bars`);
  // the real digest agrees with the chart: the first run refetches nothing
  await page.clock.runFor(45_000);
  await page.waitForTimeout(1500);
  assert.deepEqual(await refetches(), []);

  // from now on the server claims far more bars, for candles and volumes alike
  const claim = JSON.stringify({ count: 100, first_ts: 0, last_ts: 0, hash: "e2e", tf: "1m" });
  const r = await fetch(`${fake.origin}/__fake/script`, {
    method: "POST",
    body: JSON.stringify({ path: "/api/v1/digest", status: 200, body: claim, times: 6 }),
  });
  assert.ok(r.ok);
  await page.clock.runFor(15_000); // the run at 60 s
  await page.waitForFunction(() => window.__streamHarness.refetches.length > 0, null, { timeout: 10000 });
  // candles and volumes behind in one run, and again 30 s later: still one finding within 60 s
  await page.clock.runFor(30_000); // the run at 90 s
  await page.waitForTimeout(1500);
  assert.deepEqual(await refetches(), ["candles"]);
});
