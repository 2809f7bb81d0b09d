// The chart view against the real backend and the fake market-data service, opened
// as the demo start opens it (demo=1: one Zuv chart tab, BTCUSDT 1m, candles):
// loading screen and candles, live bars, the range kept over a restart, the zoom
// lock, alert lines, and the error screen with its retry.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:net";
import { startServe, startFakeZuv, launchBrowser, until, homeWithKey, chartProbe } from "./harness.mjs";

const KEY = "e2e-chart-key";
const TAB = "demo-tab";
const VIEW = { width: 1400, height: 800 };
let fake;
let serve;
let browser;
let page;
let port;

const freePort = () =>
  new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const p = s.address().port;
      s.close(() => resolve(p));
    });
  });

const startApp = async () => (serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin }, { home: homeWithKey(KEY, "chart"), port }));

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  port = await freePort();
  await startApp();
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.setViewportSize(VIEW);
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const { chart, settled } = chartProbe(() => page, TAB);
const xRange = () => chart((h) => ({ min: h.surface.xAxes.get(0).visibleRange.min, max: h.surface.xAxes.get(0).visibleRange.max }));
const yRange = () => chart((h) => ({ min: h.surface.yAxes.get(0).visibleRange.min, max: h.surface.yAxes.get(0).visibleRange.max }));
/** The plot's box in page coordinates. */
const plotBox = () =>
  chart((h) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    return { left: b.left + r.left, top: b.top + r.top, width: r.width, height: r.height };
  });
const storedTab = () =>
  page.evaluate((id) => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig")).tabs.find((t) => t.id === id);
  }, TAB);

async function openDemo() {
  await page.goto(`${serve.url}&demo=1`);
  await settled();
}

test("the loading screen comes first, then candles: an up and a down body at their computed positions", async () => {
  // hold the candle answer back for a moment, so the loading screen is seen
  await page.route("**/invoke/fetch_candles", async (route) => {
    await new Promise((r) => setTimeout(r, 1500));
    await route.continue();
  });
  await page.goto(`${serve.url}&demo=1`);
  await page.locator(`[data-chart-screen=loading][aria-label]`).waitFor({ timeout: 15000 });
  await settled();
  // a held-back request may still be in its delay: wait for it, so its late answer cannot land in the next test
  await page.unrouteAll({ behavior: "wait" });
  await page.mouse.move(5, 5);
  const probes = await chart((h) => {
    const s = h.surface;
    const r = s.seriesViewRect;
    const xc = s.xAxes.get(0).getCurrentCoordinateCalculator();
    const yc = s.yAxes.get(0).getCurrentCoordinateCalculator();
    // the candles are painted on the overlay's candle canvas over the plot, the background on the kit's canvas below it
    const canvas = s.domCanvas2D;
    const dpr = canvas.width / s.domChartRoot.clientWidth;
    const ctx = canvas.getContext("2d");
    const layer = document.querySelector("canvas[data-overlay=candles]");
    const ls = layer.width / layer.clientWidth;
    const lctx = layer.getContext("2d");
    // x, y in the plot: the candle pixel laid over the background pixel
    const px = (x, y) => {
      const bg = Array.from(ctx.getImageData(Math.floor((r.left + x) * dpr), Math.floor((r.top + y) * dpr), 1, 1).data);
      const fg = Array.from(lctx.getImageData(Math.floor(x * ls), Math.floor(y * ls), 1, 1).data);
      const a = fg[3] / 255;
      return [0, 1, 2].map((i) => fg[i] * a + bg[i] * (1 - a));
    };
    const bars = h.bars;
    const out = [];
    for (let i = bars.length - 3; i >= 0 && out.length < 2; i--) {
      const b = bars[i];
      const x = xc.getCoordinate(b.x);
      const top = yc.getCoordinate(Math.max(b.o, b.c));
      const bottom = yc.getCoordinate(Math.min(b.o, b.c));
      if (bottom - top < 10 || x < 30 || x > r.width - 30) continue;
      const up = b.c >= b.o;
      if (out.some((p) => p.up === up)) continue;
      out.push({ up, got: px(x, (top + bottom) / 2) });
    }
    const c = h.themeColors;
    return { out, up: c.candleUpBg || "#22c55e", down: c.candleDownBg || "#ef4444", bg: h.surfaceColors.background };
  });
  assert.equal(probes.out.length, 2, "an up and a down candle with tall bodies are in view");
  const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
  const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
  // bodies are drawn at 88 % opacity over the background
  const blend = (c) => hex(c).map((v, i) => v * 0.88 + hex(probes.bg)[i] * 0.12);
  for (const p of probes.out) {
    const want = blend(p.up ? probes.up : probes.down);
    const other = blend(p.up ? probes.down : probes.up);
    assert.ok(dist(p.got, want) < 40, `${p.up ? "up" : "down"} body ${p.got} is near ${want.map(Math.round)}`);
    assert.ok(dist(p.got, want) < dist(p.got, other), `${p.up ? "up" : "down"} body is not the other colour`);
  }
});

test("a live bar updates, repainting only the live layer, and a new bar is appended while the view follows it", { timeout: 420000 }, async () => {
  await openDemo();
  await page.mouse.move(2, 2);
  // a mark on the static layer, outside the plot, that only a full paint covers
  const mark = () =>
    chart((h) => {
      const g = h.surface.domCanvas2D.getContext("2d");
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.fillStyle = "#ff00ff";
      g.fillRect(0, 0, 3, 3);
    });
  const marked = () => chart((h) => Array.from(h.surface.domCanvas2D.getContext("2d").getImageData(1, 1, 1, 1).data).join(",") === "255,0,255,255");
  const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  const state = () => chart((h) => ({ n: h.bars.length, last: h.bars[h.bars.length - 1] }));
  await page.waitForTimeout(300);
  let base = await state();
  await mark();
  // The fake trades one to four times a minute, so the forming bar may not change
  // again in the minute the page loaded: a new bar coming first is watched instead.
  await until(
    async () => {
      const s = await state();
      if (s.n !== base.n || s.last.x !== base.last.x) {
        await frames();
        base = await state();
        await mark();
        return false;
      }
      return s.last.c !== base.last.c || s.last.vb !== base.last.vb || s.last.vs !== base.last.vs;
    },
    { timeout: 200000, what: "a live update of the last bar" },
  );
  await frames();
  const now = await state();
  if (now.n === base.n && now.last.x === base.last.x) assert.equal(await marked(), true, "a live tick leaves the static layer alone");
  const before = await xRange();
  // the next minute brings a new bar with its first trade, which the fake may place as late as
  // that minute's last second: up to two minutes after an update early in this minute
  await until(() => chart((h, n) => h.bars.length > n, now.n), { timeout: 135000, what: "a new bar" });
  const after = await xRange();
  const last = await chart((h) => h.bars[h.bars.length - 1].x);
  assert.ok(after.max >= last + 60 - 1e-6, `the view ends after the new bar (${after.max} against ${last})`);
  assert.equal(after.min, before.min, "the left edge stays");
});

test("the visible range survives a restart of the program", { timeout: 60000 }, async () => {
  await openDemo();
  const box = await plotBox();
  // zoom in and pan a little, so that the view lies inside the last bars (a saved range is
  // only reused as far as it overlaps them)
  await page.mouse.move(box.left + box.width * 0.6, box.top + box.height / 2);
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -300);
  await page.mouse.move(box.left + box.width * 0.5, box.top + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.left + box.width * 0.55, box.top + box.height / 2, { steps: 4 });
  await page.mouse.up();
  await page.waitForTimeout(400);
  const moved = await xRange();
  const saved = await storedTab();
  assert.ok(saved.chartVisibleRange, "the tab keeps its range");
  assert.ok(Math.abs(saved.chartVisibleRange.x.min - moved.min) < 1e-6);
  serve.stop();
  await startApp();
  await openDemo();
  const restored = await xRange();
  assert.ok(Math.abs(restored.min - moved.min) < 1e-6 && Math.abs(restored.max - moved.max) < 1e-6, `restored ${JSON.stringify(restored)} against ${JSON.stringify(moved)}`);
});

test("the zoom lock holds against the wheel and a pinch, and the plot still pans", async () => {
  await page.addInitScript((id) => {
    const text = localStorage.getItem("ordvaneConfig");
    if (!text) return;
    const c = JSON.parse(text);
    for (const t of c.tabs) if (t.id === id) t.zoomLock = true;
    localStorage.setItem("ordvaneConfig", JSON.stringify(c));
  }, TAB);
  await openDemo();
  const box = await plotBox();
  const span = (r) => r.max - r.min;
  const x0 = await xRange();
  const y0 = await yRange();
  await page.mouse.move(box.left + box.width / 2, box.top + box.height / 2);
  for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -300);
  await page.waitForTimeout(200);
  assert.ok(Math.abs(span(await xRange()) - span(x0)) < 1e-6, "the wheel does not zoom the time axis");
  assert.ok(Math.abs(span(await yRange()) - span(y0)) < 1e-6, "the wheel does not zoom the price axis");
  // two touching pointers moving apart
  await page.evaluate((b) => {
    const el = document.getElementById("scichart-main-demo-tab");
    const y = b.top + b.height / 2;
    const fire = (type, id, x) => el.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, pointerId: id, pointerType: "touch", isPrimary: id === 11, button: 0, bubbles: true }));
    const cx = b.left + b.width / 2;
    fire("pointerdown", 11, cx - 40);
    fire("pointerdown", 12, cx + 40);
    for (let k = 1; k <= 10; k++) {
      fire("pointermove", 11, cx - 40 - k * 15);
      fire("pointermove", 12, cx + 40 + k * 15);
    }
    fire("pointerup", 11, cx - 190);
    fire("pointerup", 12, cx + 190);
  }, box);
  await page.waitForTimeout(200);
  assert.ok(Math.abs(span(await xRange()) - span(x0)) < 1e-6, "a pinch does not zoom");
  const before = await xRange();
  await page.mouse.move(box.left + box.width * 0.5, box.top + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.left + box.width * 0.7, box.top + box.height / 2, { steps: 5 });
  await page.mouse.up();
  const panned = await xRange();
  assert.ok(panned.min < before.min, "dragging pans");
  assert.ok(Math.abs(span(panned) - span(x0)) < 1e-6, "a pan keeps the span");
  await page.evaluate(() => localStorage.clear());
});

test("an alert made at the crosshair is drawn as a line; dragging it writes its price into the tab", async () => {
  await openDemo();
  const box = await plotBox();
  await page.mouse.move(box.left + box.width * 0.4, box.top + box.height * 0.4);
  await page.locator(".chart-create-alert").click();
  // the button opens the alerts panel with the crosshair's price; its form makes the alert
  const panel = page.locator(".price-alerts-panel");
  await panel.locator(".price-alert-submit").click();
  await page.keyboard.press("Escape");
  await panel.waitFor({ state: "detached" });
  const alerts = async () => (await storedTab()).alerts ?? [];
  await until(async () => (await alerts()).length === 1, { what: "the alert in the tab" });
  const [alert] = await alerts();
  const y = await chart((h, price) => h.surface.seriesViewRect.top + h.surface.domChartRoot.getBoundingClientRect().top + h.surface.yAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(price), alert.price);
  const x = box.left + box.width * 0.3;
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x, y + 60, { steps: 6 });
  await page.mouse.up();
  const target = await chart((h, py) => h.surface.yAxes.get(0).getCurrentCoordinateCalculator().getDataValue(py - h.surface.seriesViewRect.top - h.surface.domChartRoot.getBoundingClientRect().top), y + 60);
  await until(async () => {
    const [a] = await alerts();
    return a && Math.abs(a.price - target) < (alert.price * 1e-4);
  }, { what: "the dragged price in the tab" });
  const [moved] = await alerts();
  assert.equal(moved.id, alert.id);
  assert.ok(moved.price < alert.price, "dragging down lowers the price");
  // Delete removes the selected line, but not while the user types in a field
  await page.evaluate(() => {
    const input = document.createElement("input");
    input.id = "e2e-typing";
    input.style.cssText = "position:fixed;left:0;top:0;width:40px;z-index:99999";
    document.body.appendChild(input);
  });
  await page.mouse.click(x, y + 60);
  await page.focus("#e2e-typing");
  await page.keyboard.press("Backspace");
  assert.equal((await alerts()).length, 1, "typing in a field keeps the alert");
  await page.evaluate(() => document.activeElement?.blur());
  await page.mouse.click(x, y + 60);
  await page.keyboard.press("Delete");
  await until(async () => (await alerts()).length === 0, { what: "the alert removed by Delete" });
});

test("a failed candle request shows the error screen; its retry brings the chart", async () => {
  await page.route("**/invoke/fetch_candles", (route) => route.fulfill({ status: 400, contentType: "text/plain; charset=utf-8", body: "Rate limited (candles). Retry after 3s" }));
  await page.goto(`${serve.url}&demo=1`);
  await page.evaluate(() => new Promise((r) => { const q = indexedDB.deleteDatabase("zuv-cache"); q.onsuccess = q.onerror = q.onblocked = () => r(); }));
  await page.reload();
  const screen = page.locator("[data-chart-screen=error]");
  await screen.waitFor({ timeout: 15000 });
  assert.ok((await screen.textContent()).includes("Rate limited (candles)"));
  await page.unroute("**/invoke/fetch_candles");
  await screen.locator(".chart-refresh-btn").click();
  await settled();
  assert.equal(await page.locator("[data-chart-screen=error]").count(), 0);
});

test("a failed refetch while bars are shown keeps the chart under an error banner, whose retry clears it", async () => {
  await openDemo();
  await page.route("**/invoke/fetch_candles", (route) => route.fulfill({ status: 400, contentType: "text/plain; charset=utf-8", body: "timeout" }));
  await page.evaluate(() => window.dispatchEvent(new Event("ordvane-cache-cleared")));
  const banner = page.locator(".chart-error-banner");
  await banner.waitFor({ timeout: 15000 });
  assert.equal(await page.locator("[data-chart-screen=error]").count(), 0, "no error screen over the bars");
  assert.ok(await chart((h) => h.bars.length > 0 && h.published.surfaceSettled), "the chart stays");
  await page.unroute("**/invoke/fetch_candles");
  await banner.locator(".chart-refresh-btn").click();
  await banner.waitFor({ state: "detached", timeout: 15000 });
  assert.ok(await chart((h) => h.bars.length > 0 && h.published.surfaceSettled));
});
