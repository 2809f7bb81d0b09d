// Drawings over the real chart of a tab (demo=1, against the fake market-data service):
// a trend line armed by its key and placed by two clicks lands in the tab and survives a
// reload, the layer follows the chart's pan, and the wheel over the armed layer zooms.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { until, chartProbe, startKeyedApp } from "./harness.mjs";

const KEY = "e2e-chart-drawing-key";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

before(async () => {
  ({ fake, serve, browser, page } = await startKeyedApp(KEY, { label: "chartdrawing" }));
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const { chart, settled } = chartProbe(() => page, TAB);
const storedTab = () =>
  page.evaluate((id) => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig")).tabs.find((t) => t.id === id);
  }, TAB);
const xRange = () => chart((h) => ({ min: h.surface.xAxes.get(0).visibleRange.min, max: h.surface.xAxes.get(0).visibleRange.max }));
const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Page coordinates of a chart point, and whether the drawing canvas is painted around it. */
const at = (p) =>
  chart((h, p) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const x = h.surface.xAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(p.x);
    const y = h.surface.yAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(p.y);
    const r = h.surface.seriesViewRect;
    const canvas = document.querySelector(`#scichart-main-${"demo-tab"}`).parentElement.querySelector("canvas.drawing-shapes");
    const dpr = canvas.width / canvas.clientWidth;
    const data = canvas.getContext("2d").getImageData(Math.floor((r.left + x) * dpr) - 3, Math.floor((r.top + y) * dpr) - 3, 7, 7).data;
    let painted = false;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted = true;
    return { x: b.left + r.left + x, y: b.top + r.top + y, painted };
  }, p);

async function openDemo() {
  await page.goto(`${serve.url}&demo=1`);
  await settled();
}

test("a trend line armed by its key is placed by two clicks, kept in the tab, drawn again after a reload and moved with the pan", { timeout: 90000 }, async () => {
  await openDemo();
  const box = await chart((h) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    return { left: b.left + r.left, top: b.top + r.top, width: r.width, height: r.height };
  });
  await page.mouse.move(box.left + box.width / 2, box.top + box.height / 2);
  await page.keyboard.press("l");
  await until(async () => (await storedTab()).drawingSettings?.tool === "trendline", { what: "the trend line tool armed" });
  const a = { x: box.left + box.width * 0.3, y: box.top + box.height * 0.4 };
  const b = { x: box.left + box.width * 0.6, y: box.top + box.height * 0.6 };
  await page.mouse.click(a.x, a.y);
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.click(b.x, b.y);
  await until(async () => ((await storedTab()).drawingShapes ?? []).length === 1, { what: "the placed line in the tab" });
  const [line] = (await storedTab()).drawingShapes;
  assert.equal(line.type, "trendline");
  const mid = { x: (line.p1.x + line.p2.x) / 2, y: (line.p1.y + line.p2.y) / 2 };
  await frames();
  assert.equal((await at(mid)).painted, true, "the line is drawn over the chart");

  await page.reload();
  await settled();
  await until(async () => (await at(mid)).painted, { what: "the line drawn after the reload" });

  // a drag on the plot pans the chart; the line stays on its chart point
  const before = await at(mid);
  await page.mouse.move(box.left + box.width * 0.8, box.top + box.height * 0.2);
  await page.mouse.down();
  await page.mouse.move(box.left + box.width * 0.7, box.top + box.height * 0.2, { steps: 5 });
  await page.mouse.up();
  await frames();
  const after = await at(mid);
  assert.ok(Math.abs(after.x - before.x) > 20, `the chart panned (${before.x} to ${after.x})`);
  await until(async () => (await at(mid)).painted, { what: "the line drawn where its chart point went" });
});

test("the wheel over the armed drawing layer zooms the chart", async () => {
  await openDemo();
  const box = await chart((h) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    return { left: b.left + r.left, top: b.top + r.top, width: r.width, height: r.height };
  });
  await page.mouse.move(box.left + box.width / 2, box.top + box.height / 2);
  await page.keyboard.press("r");
  await until(async () => (await storedTab()).drawingSettings?.tool === "rectangle", { what: "the rectangle tool armed" });
  assert.equal(await page.getAttribute(".drawing-layer", "data-drawing-mode"), "1");
  const x0 = await xRange();
  for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -300);
  await until(async () => {
    const x = await xRange();
    return x.max - x.min < (x0.max - x0.min) * 0.95;
  }, { what: "the time axis zoomed in" });
  await page.keyboard.press("Escape");
});
