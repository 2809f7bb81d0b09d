// Indicator panes under the price pane, against the real backend and the fake
// market-data service (demo start: one Zuv chart tab, BTCUSDT 1m): panes in their
// fixed order with captions, each kind of drawing pixel-probed once, and the time
// axes of the panes following the price pane and leading it.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, startFakeZuv, launchBrowser, until, homeWithKey, chartProbe, seedConfig } from "./harness.mjs";

const KEY = "e2e-indicators-key";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

/** The demo tab as an earlier demo start stored it, with four pane indicators on (enabled in another order than shown). */
const storedDemo = (zoomLock, more = {}) => ({
  version: 2,
  language: "en",
  connectors: [{ id: "zuv", enabled: true }, { id: "streaming", enabled: false }],
  tabs: [{
    id: TAB, type: "chart", label: "BTCUSDT 1m", symbol: "BTCUSDT", interval: "1m", connectorId: "zuv", exchange: "binancef",
    presetId: more.presetId ?? "candles", presetConfig: {}, historyDays: more.historyDays ?? 1, zoomLock,
    indicatorSettings: {
      activeBuySellVolume: { enabled: true, displayMode: "candles" },
      rsi: { enabled: true, color: "#ff00ff", lineWidth: 3, enableGlow: false },
      deltaVolume: { enabled: true, displayMode: "columns", gradientIntensity: false, positiveColor: "#00ff00", negativeColor: "#ff0000" },
      cvd: { enabled: true },
      sma: { enabled: true, period: 5, color: "#00ffff", lineWidth: 3 },
      ...more.indicators,
    },
  }],
});

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin }, { home: homeWithKey(KEY, "ind") });
  browser = await launchBrowser({ localOnly: true });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const { chart } = chartProbe(() => page, "demo-tab");

async function open(zoomLock = false, more = {}, panes = 4) {
  // a fresh page, whose first load finds the stored tab (an earlier page's save on unload comes before)
  await page?.close();
  page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 1000 });
  await seedConfig(page, JSON.stringify(storedDemo(zoomLock, more)));
  await page.goto(`${serve.url}&demo=1`);
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, TAB, { timeout: 30000 });
  await page.waitForFunction((n) => {
    const h = window.__ordvane_charts?.["demo-tab"];
    return h && h.panes.size === n && [...h.panes.values()].every((p) => p.sciChartSurface.seriesViewRect.width > 0);
  }, panes, { timeout: 20000 });
  await page.mouse.move(2, 2);
  await page.waitForTimeout(300);
}

const paneRange = (id) => chart((h, pid) => {
  const r = h.panes.get(pid).sciChartSurface.xAxes.get(0).visibleRange;
  return { min: r.min, max: r.max };
}, id);
const priceRange = () => chart((h) => ({ min: h.surface.xAxes.get(0).visibleRange.min, max: h.surface.xAxes.get(0).visibleRange.max }));

test("panes stand in their fixed order with captions and draw lines, columns and candles", { timeout: 90000 }, async () => {
  await open();
  const captions = await page.locator(".indicator-pane").evaluateAll((els) => els.map((e) => [e.dataset.paneType, e.textContent.trim(), e.getBoundingClientRect().height]));
  assert.deepEqual(captions.map((c) => c[0]), ["cvd", "deltaVolume", "rsi", "activebuysell"]);
  assert.deepEqual(captions.map((c) => c[1].replace("No real flow data", "").trim()), ["CVD", "Delta Volume", "RSI", "Active Buy/Sell Volume"]);
  for (const c of captions) assert.ok(Math.abs(c[2] - 120) <= 1, `pane height ${c[2]}`);

  const read = () => chart((h) => {
    const look = (pid, fn) => {
      const s = h.panes.get(pid).sciChartSurface;
      const r = s.seriesViewRect;
      // the panes share one canvas, each painting in its own band of it
      const canvas = s.domCanvas2D;
      const dpr = canvas.width / s.domChartRoot.clientWidth;
      const ctx = canvas.getContext("2d");
      const xc = s.xAxes.get(0).getCurrentCoordinateCalculator();
      const yc = s.yAxes.get(0).getCurrentCoordinateCalculator();
      /** Every colour in a small square around (x, y) of the plot. */
      const around = (x, y, d = 3) => {
        const out = [];
        const data = ctx.getImageData(Math.floor((r.left + x - d) * dpr), s.domCanvas2DTop + Math.floor((r.top + y - d) * dpr), Math.ceil(2 * d * dpr), Math.ceil(2 * d * dpr)).data;
        for (let i = 0; i < data.length; i += 4) out.push([data[i], data[i + 1], data[i + 2]]);
        return out;
      };
      return fn({ r, xc, yc, around });
    };
    const res = h.indicatorResults;
    const inView = (xs, xc, r) => xs.map((x, i) => [i, xc.getCoordinate(x)]).filter(([, px]) => px > 20 && px < r.width - 20).map(([i]) => i);
    // RSI: the line passes through its value at a bar in view
    const rsi = look("rsi", ({ r, xc, yc, around }) => {
      const idx = inView(res.rsi.x, xc, r).filter((i) => Number.isFinite(res.rsi.y[i]));
      const i = idx[Math.floor(idx.length / 2)];
      return around(xc.getCoordinate(res.rsi.x[i]), yc.getCoordinate(res.rsi.y[i]));
    });
    // Delta volume: the tallest column in view, halfway up its height
    const delta = look("deltaVolume", ({ r, xc, yc, around }) => {
      const idx = inView(res.deltaVolume.x, xc, r);
      let best = idx[0];
      for (const i of idx) if (Math.abs(res.deltaVolume.y[i]) > Math.abs(res.deltaVolume.y[best])) best = i;
      const v = res.deltaVolume.y[best];
      return { up: v > 0, px: around(xc.getCoordinate(res.deltaVolume.x[best]), (yc.getCoordinate(v) + yc.getCoordinate(0)) / 2, 1) };
    });
    // Active buy/sell as candles: the body of the candle with the largest move in view
    const abs = look("activebuysell", ({ r, xc, yc, around }) => {
      const s = res.activeBuySellSubchart;
      const net = s.buy.map((b, i) => b - s.sell[i]);
      const idx = inView(s.x, xc, r).filter((i) => i > 0);
      let best = idx[0];
      for (const i of idx) if (Math.abs(net[i] - net[i - 1]) > Math.abs(net[best] - net[best - 1])) best = i;
      return { up: net[best] >= net[best - 1], px: around(xc.getCoordinate(s.x[best]), (yc.getCoordinate(net[best]) + yc.getCoordinate(net[best - 1])) / 2, 1) };
    });
    return { rsi, delta, abs };
  });
  const near = (list, rgb, tol) => list.some((c) => Math.hypot(c[0] - rgb[0], c[1] - rgb[1], c[2] - rgb[2]) < tol);
  const wantAbs = (p) => (p.abs.up ? [0x22, 0xc5, 0x5e] : [0xef, 0x44, 0x44]);
  const absDrawn = (p) => p.abs.px.some((c) => Math.hypot(...c.map((v, i) => v - wantAbs(p)[i] * 0.56)) < 70);
  const drawn = (p) => near(p.rsi, [255, 0, 255], 90) && near(p.delta.px, p.delta.up ? [0, 255, 0] : [255, 0, 0], 60) && absDrawn(p);
  // live data moves the values between a paint and the read, so the probe is read until a paint matches it
  let probe = await read();
  await until(async () => drawn((probe = await read())), { timeout: 15000, what: "the panes painted at their values" }).catch(() => {});
  assert.ok(near(probe.rsi, [255, 0, 255], 90), "the RSI line is drawn in its colour at its value");
  assert.ok(near(probe.delta.px, probe.delta.up ? [0, 255, 0] : [255, 0, 0], 60), "the delta column is drawn in its side's colour");
  // candle bodies: the up colour or the down colour (drawn translucent over the background)
  assert.ok(absDrawn(probe), `the candle body is in its side's colour: ${JSON.stringify(probe.abs.px[0])}`);
});

test("an overlay indicator is drawn on the price pane at its values", { timeout: 90000 }, async () => {
  await open();
  const got = await chart((h) => {
    const s = h.surface;
    const r = s.seriesViewRect;
    const sma = h.indicatorResults.sma;
    const xc = s.xAxes.get(0).getCurrentCoordinateCalculator();
    const yc = s.yAxes.get(0).getCurrentCoordinateCalculator();
    const canvas = s.domCanvas2D;
    const dpr = canvas.width / s.domChartRoot.clientWidth;
    const ctx = canvas.getContext("2d");
    const idx = sma.x.map((x, i) => [i, xc.getCoordinate(x)]).filter(([, px]) => px > 40 && px < r.width - 40).map(([i]) => i);
    const i = idx[Math.floor(idx.length / 2)];
    const x = r.left + xc.getCoordinate(sma.x[i]);
    const y = r.top + yc.getCoordinate(sma.y[i]);
    const d = ctx.getImageData(Math.floor((x - 2) * dpr), Math.floor((y - 2) * dpr), Math.ceil(4 * dpr), Math.ceil(4 * dpr)).data;
    const out = [];
    for (let k = 0; k < d.length; k += 4) out.push([d[k], d[k + 1], d[k + 2]]);
    return out;
  });
  assert.ok(got.some((c) => Math.hypot(c[0], c[1] - 255, c[2] - 255) < 80), "the SMA line passes through its value in its colour");
});

test("the panes follow the price pane's time range, and a drag on a pane pans them all", { timeout: 90000 }, async () => {
  await open();
  const box = await chart((h) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    return { left: b.left + r.left, top: b.top + r.top, width: r.width, height: r.height };
  });
  await page.mouse.move(box.left + box.width / 2, box.top + box.height / 2);
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -200);
  await page.waitForTimeout(300);
  const zoomed = await priceRange();
  for (const id of ["cvd", "rsi", "activebuysell"]) assert.deepEqual(await paneRange(id), zoomed, `${id} follows the price pane's zoom`);

  const pane = await page.locator("#scichart-subchart-demo-tab-rsi").boundingBox();
  await page.mouse.move(pane.x + pane.width * 0.5, pane.y + pane.height / 2);
  await page.mouse.down();
  await page.mouse.move(pane.x + pane.width * 0.7, pane.y + pane.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForTimeout(200);
  const panned = await priceRange();
  assert.ok(panned.min < zoomed.min, "dragging a pane pans the price pane");
  assert.ok(Math.abs(panned.max - panned.min - (zoomed.max - zoomed.min)) < 1e-6, "the pan keeps the span");
  assert.deepEqual(await paneRange("cvd"), panned, "the other panes follow");
});

test("under the zoom lock a pane pans the chart but its wheel does not zoom", { timeout: 90000 }, async () => {
  await open(true);
  const before = await priceRange();
  const pane = await page.locator("#scichart-subchart-demo-tab-cvd").boundingBox();
  await page.mouse.move(pane.x + pane.width * 0.5, pane.y + pane.height / 2);
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -200);
  await page.waitForTimeout(300);
  const after = await priceRange();
  assert.ok(Math.abs(after.max - after.min - (before.max - before.min)) < 1e-6, "the wheel on a pane does not change the span");
  assert.deepEqual(await paneRange("cvd"), after);
  await page.mouse.down();
  await page.mouse.move(pane.x + pane.width * 0.7, pane.y + pane.height / 2, { steps: 5 });
  await page.mouse.up();
  await page.waitForTimeout(200);
  const panned = await priceRange();
  assert.ok(panned.min < after.min, "dragging a locked pane still pans");
  assert.ok(Math.abs(panned.max - panned.min - (before.max - before.min)) < 1e-6, "and keeps the locked span");
});

test("panes of loaded series fill from the statistics, and stacked-imbalance lines glow on the overlay canvas", { timeout: 150000 }, async () => {
  // two days of history: just after midnight UTC one day holds only a few bars, and whether any
  // of them makes a stacked-imbalance line of some length depends on the minute-seeded data
  await open(false, { presetId: "delta", historyDays: 2, indicators: { liquidations: { enabled: true }, netLongs: { enabled: true }, stackedImbalance: { enabled: true, imbalanceRatio: 110, consecutiveLevels: 2 } } }, 6);
  await page.waitForFunction(() => {
    const h = window.__ordvane_charts?.["demo-tab"];
    // a line opened on the forming bar has no length yet: one that does comes with the next bar at the latest
    return (h?.panes.get("liquidations")?.buySeries?.ds.count() ?? 0) > 0 && (h?.indicatorResults?.stackedImbalanceLines ?? []).some((l) => l.endX > l.startX);
  }, null, { timeout: 75000 });
  // Which lines fall in the default view depends on the fake's minute-seeded data: bring
  // the longest line's start into view (its start bar holds its price, so the price
  // range covers it too), then wait until the overlay's canvas shows lit pixels.
  const shown = await chart((h) => {
    const line = h.indicatorResults.stackedImbalanceLines.reduce((a, b) => (b.endX - b.startX > a.endX - a.startX ? b : a));
    const xa = h.surface.xAxes.get(0);
    const ya = h.surface.yAxes.get(0);
    const xr = xa.visibleRange;
    const yr = ya.visibleRange;
    const span = xr.max - xr.min;
    xa.visibleRange = new xr.constructor(line.startX - span / 4, line.startX + (3 * span) / 4);
    const ys = yr.max - yr.min;
    if (line.price < yr.min || line.price > yr.max) ya.visibleRange = new yr.constructor(line.price - ys / 2, line.price + ys / 2);
    return { line, bars: h.bars.length, lines: h.indicatorResults.stackedImbalanceLines.length };
  });
  const litPixels = () => {
    const canvas = document.querySelector("#scichart-main-demo-tab")?.parentElement?.querySelector("canvas[data-overlay=level-lines]");
    if (!canvas) return -1;
    const d = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    let lit = 0;
    for (let i = 3; i < d.length; i += 4) if (d[i] > 0) lit++;
    return lit;
  };
  await page.waitForFunction(`(${litPixels})() > 50`, null, { timeout: 30000, polling: 100 }).catch(() => {});
  const got = await chart((h, count) => {
    const liq = h.panes.get("liquidations");
    const net = h.panes.get("netlongs");
    const lit = new Function(`return (${count})()`)();
    return { liq: liq.buySeries.ds.count(), liqDown: liq.sellSeries.ds.count(), net: net.ratioSeries.ds.count(), canvas: lit >= 0, lit };
  }, litPixels.toString());
  assert.ok(got.liq > 0 && got.liq === got.liqDown, `liquidations: ${got.liq} long and ${got.liqDown} short points, one per statistics record`);
  assert.ok(got.net > 0, "net longs has points");
  assert.ok(got.canvas, "the level-line canvas is placed for neon lines");
  assert.ok(got.lit > 50, `the neon lines light the canvas (${got.lit} pixels; longest of ${shown.lines} lines over ${shown.bars} bars: ${JSON.stringify(shown.line)})`);
});
