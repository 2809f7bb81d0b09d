// Session volume profiles over the fake market-data service's bars, against the real
// backend (demo start: one Zuv chart tab, BTCUSDT 1m): hourly profiles computed and
// drawn (one pixel probe of a POC row, the chart's POC label), and edits in the
// settings form changing the overlay at once.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startServe, startFakeZuv, launchBrowser, seedConfig } from "./harness.mjs";

const KEY = "e2e-vprofile-key";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

function homeWithKey() {
  const home = mkdtempSync(join(tmpdir(), "ordvane-e2e-vp-"));
  mkdirSync(join(home, "data"));
  writeFileSync(join(home, "data", "zuv_config.json"), JSON.stringify({ zuv_api_key: KEY }), { mode: 0o600 });
  return home;
}

// Hourly profiles drawn in one solid colour at full opacity, so that a row's pixel is known.
const PROFILE = {
  enabled: true, periodType: "H1", colorScheme: "solid", profileColor: "#00ff00", profileOpacity: 100, valueAreaOutsideOpacity: 100,
  barCornerRadius: 0, showPattern: false, autoWidth: true, autoWidthPercent: 30,
};
const stored = () => ({
  version: 2,
  language: "en",
  connectors: [{ id: "zuv", enabled: true }, { id: "streaming", enabled: false }],
  tabs: [{
    id: TAB, type: "chart", label: "BTCUSDT 1m", symbol: "BTCUSDT", interval: "1m", connectorId: "zuv", exchange: "binancef",
    presetId: "delta", presetConfig: {}, historyDays: 2, indicatorSettings: { volumeProfile: PROFILE },
  }],
});

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin }, { home: homeWithKey() });
  browser = await launchBrowser({ localOnly: true });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const chart = (fn, arg) => page.evaluate(([f, a]) => new Function("h", "a", `return (${f})(h, a)`)(window.__ordvane_charts?.["demo-tab"], a), [fn.toString(), arg]);

async function open() {
  await page?.close();
  page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 1000 });
  await seedConfig(page, JSON.stringify(stored()));
  await page.goto(`${serve.url}&demo=1`);
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, TAB, { timeout: 30000 });
  await page.waitForSelector("canvas.volume-profile-overlay", { timeout: 20000 });
  await page.mouse.move(2, 2);
  await page.waitForTimeout(300);
}

/**
 * The POC row of the newest session whose box starts inside the plot: its expected
 * place on the overlay canvas and the canvas pixel there (device pixels).
 */
const probePoc = () => chart((h) => {
  const s = h.surface;
  const canvas = document.querySelector("#scichart-main-demo-tab")?.parentElement?.querySelector("canvas.volume-profile-overlay");
  const xc = s.xAxes.get(0).getCurrentCoordinateCalculator();
  const yc = s.yAxes.get(0).getCurrentCoordinateCalculator();
  const r = s.seriesViewRect;
  const sessions = h.indicatorResults?.volumeProfileLines ?? [];
  const inView = sessions.filter((x) => {
    const left = xc.getCoordinate(x.sessionStartX);
    const y = yc.getCoordinate(x.poc);
    return left >= 0 && left < r.width - 30 && y > 5 && y < r.height - 5;
  });
  const ses = inView[inView.length - 1];
  if (!canvas || !ses) return { canvas: !!canvas, sessions: sessions.map((x) => [x.sessionStartX, x.sessionEndX]) };
  const dpr = canvas.width / canvas.clientWidth;
  const x = xc.getCoordinate(ses.sessionStartX) + 3;
  const y = yc.getCoordinate(ses.poc);
  const d = canvas.getContext("2d").getImageData(Math.floor(x * dpr), Math.floor(y * dpr), 1, 1).data;
  const labels = s.annotations.asArray().map((a) => a.text).filter((t) => typeof t === "string" && t.startsWith("POC"));
  return { canvas: true, sessions: sessions.map((x) => [x.sessionStartX, x.sessionEndX]), pixel: [...d], labels };
});

test("hourly profiles are computed from the bars and drawn with their POC rows and labels", { timeout: 90000 }, async () => {
  await open();
  const got = await probePoc();
  assert.ok(got.sessions.length >= 2, `at least two hourly sessions: ${JSON.stringify(got.sessions)}`);
  for (const [start, end] of got.sessions) assert.ok(start % 3600 === 0 && end - start === 3600, `an hour on the hour: ${start}..${end}`);
  assert.ok(got.pixel, "a session's POC row lies in view");
  // the solid scheme at the largest row: 95 % of the way from the base colour to #00ff00
  const [r, g, b, a] = got.pixel;
  assert.ok(a > 240 && Math.hypot(r - 1, g - 243, b - 2) < 30, `the POC row is drawn in the profile colour: ${got.pixel}`);
  assert.ok(got.labels.length > 0 && got.labels.every((t) => /^POC \d/.test(t)), `POC labels with their prices: ${got.labels}`);
});

test("edits in the settings form change the overlay at once and are stored", { timeout: 90000 }, async () => {
  await open();
  // the form opens in the indicator popover from the chart's panel list
  await page.locator('[data-indicator-panel] button[aria-label="Expand"]').click();
  const row = page.locator('[data-panel-row="volumeProfile"]');
  await row.hover();
  await row.getByRole("button", { name: /^Settings / }).click();
  const form = page.locator(".vp-settings-form");
  await form.waitFor();

  const opacity = form.locator('input[name="profileOpacity"]');
  await opacity.fill("0");
  await opacity.press("Enter");
  await page.waitForFunction(() => {
    const c = document.querySelector("canvas.volume-profile-overlay");
    if (!c) return false;
    const d = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) return false;
    return true;
  }, null, { timeout: 5000 });

  await form.locator('input[name="hideProfile"]').check();
  await page.waitForFunction(() => !document.querySelector("canvas.volume-profile-overlay"), null, { timeout: 5000 });
  const labels = await chart((h) => h.surface.annotations.asArray().filter((a) => typeof a.text === "string" && a.text.startsWith("POC")).length);
  assert.ok(labels > 0, "with the profile hidden the POC labels stay");

  await page.waitForFunction(() => {
    const cfg = JSON.parse(localStorage.getItem("ordvaneConfig") ?? "{}");
    const vp = cfg.tabs?.find((t) => t.id === "demo-tab")?.indicatorSettings?.volumeProfile;
    return vp?.profileOpacity === 0 && vp?.hideProfile === true && vp?.periodType === "H1";
  }, null, { timeout: 5000 });
});
