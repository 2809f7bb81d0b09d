// Indicator drawings on the price pane against the real backend and the fake
// market-data service: the order book drawn over the chart in its three modes (at the
// chart's cluster price step) with its high-volume alert, and the zones, structure and
// overlay objects standing at their computed positions.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { chartProbe, launchBrowser, startFakeZuv, startServe, until, seedConfig, recordToastTitles } from "./harness.mjs";

const TAB = "t1";
let fake;
let serve;
let browser;
let page;

const post = (path, body) => fetch(`${fake.origin}${path}`, { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });

/** A book around price c: a large bid at c − 10, small levels near c; the tick 0.1 times the multiplier 5 gives buckets of 0.5. */
const bookAround = (c) => ({
  b: [[c - 0.5, 0.5], [c, 2], [c - 1, 0.5], [c - 10, 20]],
  a: [[c + 1, 0.5], [c + 0.5, 0.5]],
  exchange: "bybitf",
  t: 1,
  lp: c + 0.2,
  seq: 1,
});

const DOM_RULES = [{ enabled: true, eventType: "high_volume", mode: "repeat", sound: "bell" }];

function config(indicatorSettings, presetId = "candles") {
  return JSON.stringify({
    version: 2,
    language: "en",
    connectors: [
      { id: "zuv", enabled: false },
      { id: "streaming", enabled: true, endpoint: fake.origin },
    ],
    tabs: [{ id: TAB, type: "chart", label: "", symbol: "BTCUSDT", interval: "1m", connectorId: "streaming", exchange: "bybitf", presetId, presetConfig: { tickSize: 5 }, indicatorSettings }],
  });
}

before(async () => {
  fake = await startFakeZuv();
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin });
  browser = await launchBrowser({ localOnly: true, viewport: { width: 1400, height: 900 } });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

async function open(indicatorSettings, presetId) {
  await page?.close();
  page = await browser.newPage();
  await seedConfig(page, config(indicatorSettings, presetId), { workspace: { id: "ws_ind", name: "Indicators" } });
  await recordToastTitles(page);
  await page.goto(serve.url);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 20000 });
  await page.locator("#startup-start").click();
  await settled();
}

const { chart, settled } = chartProbe(() => page, TAB);

/** The middle of the chart's price range, on a whole number. */
const midPrice = () => chart((h) => {
  const r = h.surface.yAxes.get(0).visibleRange;
  return Math.round((r.min + r.max) / 2);
});

/** Alpha and colour of the DOM canvas's pixels at CSS (x, y) offsets from its right edge and a price. */
const domPixels = (points) =>
  page.evaluate(([pts, id]) => {
    const h = window.__ordvane_charts[id];
    const canvas = document.querySelector("canvas[data-overlay=dom]");
    const yc = h.surface.yAxes.get(0).getCurrentCoordinateCalculator();
    const scale = canvas.width / canvas.clientWidth;
    const ctx = canvas.getContext("2d");
    return pts.map(([fromRight, price]) => {
      const d = ctx.getImageData(Math.floor((canvas.clientWidth - fromRight) * scale), Math.floor(yc.getCoordinate(price) * scale), 1, 1).data;
      return [d[0], d[1], d[2], d[3]];
    });
  }, [points, TAB]);

for (const mode of ["histogram", "cluster", "area"]) {
  test(`the order book is drawn over the price pane as ${mode}`, { timeout: 90000 }, async () => {
    // the chart's price is known only once it shows: start with a book far off, then move it under the candles
    await post("/__fake/orderbook", { books: [bookAround(1)] });
    await open({ domOnChart: { enabled: true, displayMode: mode, widthPercent: 40, showLabels: false, filterHighlightVolume: 15, alertRules: DOM_RULES, pollIntervalMs: 250 } });
    const c = await midPrice();
    await post("/__fake/orderbook", { books: [bookAround(c)] });
    // grouped at 0.5 (tick 0.1 × multiplier 5): four bid and two ask rows; at the bare multiplier 5 they would merge into four
    await page.waitForFunction(() => document.querySelector(`canvas[data-overlay=dom]`)?.dataset.rows === "6", null, { timeout: 20000 });
    const canvas = page.locator("canvas[data-overlay=dom]");
    assert.equal(await canvas.getAttribute("data-mode"), mode);
    const plot = await chart((h) => h.published.plotRect);
    const box = await canvas.boundingBox();
    const host = await page.locator("#scichart-main-t1").boundingBox();
    assert.ok(Math.abs(box.x - host.x - plot.left) < 1.5 && Math.abs(box.width - plot.width) < 1.5, "the canvas covers the plot");
    const W = plot.width * 0.4;
    // bucket centres: the large bid at c − 9.75, a small ask at c + 0.75; the area's
    // outline ends on the large bid's centre, so there it is probed just inside (c − 9)
    const big = mode === "area" ? c - 9 : c - 9.75;
    const [bigInner, bigOuter, smallMid, between] = await domPixels([[W * 0.5, big], [W * 0.98, c - 9.75], [W * 0.5, c + 0.75], [2, c - 5]]);
    assert.ok(bigInner[3] > 0, `the large bid is drawn half-way along (${bigInner})`);
    if (mode === "histogram") {
      assert.ok(bigOuter[3] > 0, "the largest bar reaches the full width");
      assert.equal(smallMid[3], 0, "a small level's bar stays short");
      assert.equal(between[3], 0, "nothing between rows");
    } else if (mode === "cluster") {
      assert.ok(smallMid[3] > 0, "a small level's cell spans the full width");
      assert.equal(between[3], 0, "nothing between rows");
    } else {
      assert.ok(between[3] > 0, "the area fills between the levels");
    }
    const alerts = () => page.evaluate(() => window.__toastTitles.filter((t) => t === "DOM on Chart").length);
    if (mode === "area") {
      await page.waitForTimeout(800);
      assert.equal(await alerts(), 0, "the area outline raises no high-volume alert");
    } else {
      await until(alerts, { what: "the high-volume alert toast" });
    }
  });
}

test("zones, structure and overlay objects stand at their computed positions", { timeout: 90000 }, async () => {
  await open({
    fvg: { enabled: true, showLabels: true, showMidline: true, bullishColor: "#00ff0080", bearishColor: "#ff000080", showHigherTimeframes: false },
    marketStructure: { enabled: true, showZigzag: true, swingLength: 3 },
  });
  await page.waitForFunction((id) => {
    const r = window.__ordvane_charts?.[id]?.indicatorResults;
    return (r?.fvgZones?.length ?? 0) > 0 && (r?.marketStructureSwings?.length ?? 0) > 1;
  }, TAB, { timeout: 30000 });
  await page.waitForTimeout(300);
  const got = await chart((h) => {
    const s = h.surface;
    const res = h.indicatorResults;
    const map = (name) => [...h.annotationMaps.entries(name).entries()].map(([key, e]) => ({ key, ...e.ann }));
    const z = res.fvgZones[res.fvgZones.length - 1];
    const box = map("fvg-box").find((b) => b.key === z.id && b.x1 === z.startX && b.x2 === z.endX && b.y1 === z.upper && b.y2 === z.lower);
    const label = map("fvg-label").find((t) => t.key === `fvg-label-${z.id}` && t.text.endsWith("FVG") && t.x1 === (z.startX + z.endX) / 2);
    const dots = map("ms-swing");
    const swings = res.marketStructureSwings;
    const onSurface = s.annotations.asArray().length;
    // the pixel at the newest gap's centre on the annotation canvas shows its fill
    const r = s.seriesViewRect;
    const xc = s.xAxes.get(0).getCurrentCoordinateCalculator();
    const yc = s.yAxes.get(0).getCurrentCoordinateCalculator();
    const canvas = s.domCanvasOverlay;
    const dpr = canvas.width / s.domChartRoot.clientWidth;
    const px = r.left + (xc.getCoordinate(z.startX) + xc.getCoordinate(z.endX)) / 2;
    const py = r.top + yc.getCoordinate((z.upper + z.lower) / 2 + (z.upper - z.lower) / 4);
    const inView = px > r.left && px < r.left + r.width && py > r.top && py < r.top + r.height;
    return {
      box: !!box, fill: box?.fill, bullish: z.isBullish, invalid: z.isInvalidated, label: !!label,
      dots: dots.length, swings: swings.length, dotAt: dots.every((d, i) => d.x1 === swings[i].x && d.y1 === swings[i].price),
      zig: map("ms-zig").length,
      onSurface,
      held: ["fvg-box", "fvg-label", "fvg-mid", "ms-break", "ms-label", "ms-swing", "ms-zig"].reduce((n, k) => n + map(k).length, 0),
      inView,
      px: inView ? Array.from(canvas.getContext("2d").getImageData(Math.floor(px * dpr), Math.floor(py * dpr), 1, 1).data) : null,
    };
  });
  assert.ok(got.box, "the newest gap has its box at its own corners");
  assert.equal(got.fill, got.invalid ? (got.bullish ? "#00ff0022" : "#ff000022") : got.bullish ? "#00ff0080" : "#ff000080");
  assert.ok(got.label, "and its label at its centre");
  assert.equal(got.dots, got.swings, "one dot per swing");
  assert.ok(got.dotAt, "each dot at its swing");
  assert.equal(got.zig, got.swings - 1, "the zigzag joins the swings");
  assert.ok(got.onSurface >= got.held, "every mapped annotation is on the surface");
  if (got.inView && got.px) assert.ok(got.px[3] > 0, `the gap's box is painted at its centre (${got.px})`);
});

test("cloud objects are painted on their overlay canvas at their points", { timeout: 90000 }, async () => {
  const layer = { name: "", layerEnabled: true, dataType: "volume", minimum: 1, priceRange: 1, priceRangeDir: "all", barDirection: "any", priceLocation: "any", objectType: "diamond", objectStyle: "flat", objectMinSize: 12, objectMaxSize: 24, objectBackColor: "#ff00ff", objectBorderColor: "#ff00ff", showValues: false, showCloudLine: false };
  await open({ clouds: { enabled: true, layers: [layer] } }, "delta");
  await page.waitForFunction((id) => (window.__ordvane_charts?.[id]?.indicatorResults?.cloudsPoints?.length ?? 0) > 0, TAB, { timeout: 30000 });
  await page.waitForFunction(() => Number(document.querySelector("canvas[data-overlay=clouds]")?.dataset.objects ?? 0) > 0, null, { timeout: 20000 });
  const got = await chart((h) => {
    const s = h.surface;
    const r = s.seriesViewRect;
    const xc = s.xAxes.get(0).getCurrentCoordinateCalculator();
    const yc = s.yAxes.get(0).getCurrentCoordinateCalculator();
    const canvas = document.querySelector("canvas[data-overlay=clouds]");
    const scale = canvas.width / canvas.clientWidth;
    const ctx = canvas.getContext("2d");
    const at = (x, y) => Array.from(ctx.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data);
    const inside = h.indicatorResults.cloudsPoints.map((p) => [xc.getCoordinate(p.x), yc.getCoordinate(p.y)]).filter(([x, y]) => x > 15 && x < r.width - 15 && y > 15 && y < r.height - 15);
    const [x, y] = inside[inside.length - 1] ?? [NaN, NaN];
    return { z: Number(getComputedStyle(canvas).zIndex), box: { w: canvas.clientWidth, h: canvas.clientHeight, pw: Math.round(r.width), ph: Math.round(r.height) }, centre: at(x, y), n: inside.length };
  });
  assert.equal(got.z, 11, "the cloud canvas stands at level 11");
  assert.deepEqual([got.box.w, got.box.h], [got.box.pw, got.box.ph], "over the plot");
  assert.ok(got.n > 0, "some cloud points lie in view");
  const [r, g, b, a] = got.centre;
  assert.ok(a > 100 && r > 150 && b > 150 && g < 120, `the object is painted in its colour at its point (${got.centre})`);
});
