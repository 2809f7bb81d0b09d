// Computed drawing tools, style templates and the copying of drawings, over the real chart
// of the demo tab against the fake market-data service: each measuring tool is chosen in the
// palette, placed by clicks and shows its figures; a style template is saved through the
// prompt of the selected shape's toolbar and applied to another shape; the drawing panel
// copies the tab's drawings to another tab of the symbol, only the shapes it lacks.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startServe, startFakeZuv, launchBrowser, until } from "./harness.mjs";

const KEY = "e2e-drawing2-key";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  const home = mkdtempSync(join(tmpdir(), "ordvane-e2e-drawing2-"));
  mkdirSync(join(home, "data"));
  writeFileSync(join(home, "data", "zuv_config.json"), JSON.stringify({ zuv_api_key: KEY }), { mode: 0o600 });
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin }, { home });
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.setViewportSize({ width: 1500, height: 850 });
  // every text the drawing layer paints is recorded, so the figures can be read
  await page.addInitScript(() => {
    const seen = (window.__drawnTexts = []);
    const orig = CanvasRenderingContext2D.prototype.fillText;
    CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
      if (this.canvas?.classList?.contains("drawing-shapes")) seen.push(String(text));
      return orig.call(this, text, ...rest);
    };
  });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const chart = (fn, arg) => page.evaluate(([f, a]) => new Function("h", "a", `return (${f})(h, a)`)(window.__ordvane_charts?.["demo-tab"], a), [fn.toString(), arg]);
const settled = () => page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, TAB, { timeout: 30000 });
const storedConfig = () =>
  page.evaluate(() => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig"));
  });
const storedTab = async (id = TAB) => (await storedConfig()).tabs.find((t) => t.id === id);
const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const texts = () => page.evaluate(() => window.__drawnTexts.slice());

const plotBox = () =>
  chart((h) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    return { left: b.left + r.left, top: b.top + r.top, width: r.width, height: r.height };
  });
/** Page coordinates of a chart point, and whether the drawing canvas is painted around it. */
const at = (p) =>
  chart((h, p) => {
    const b = h.surface.domChartRoot.getBoundingClientRect();
    const x = h.surface.xAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(p.x);
    const y = h.surface.yAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(p.y);
    const r = h.surface.seriesViewRect;
    const canvas = document.querySelector(`#scichart-main-demo-tab`).parentElement.querySelector("canvas.drawing-shapes");
    const dpr = canvas.width / canvas.clientWidth;
    const data = canvas.getContext("2d").getImageData(Math.floor((r.left + x) * dpr) - 3, Math.floor((r.top + y) * dpr) - 3, 7, 7).data;
    let painted = false;
    for (let i = 3; i < data.length; i += 4) if (data[i] > 0) painted = true;
    return { x: b.left + r.left + x, y: b.top + r.top + y, painted };
  }, p);
const ranges = () =>
  chart((h) => ({
    x: { min: h.surface.xAxes.get(0).visibleRange.min, max: h.surface.xAxes.get(0).visibleRange.max },
    y: { min: h.surface.yAxes.get(0).visibleRange.min, max: h.surface.yAxes.get(0).visibleRange.max },
  }));
const bars = () => chart((h) => h.bars.map((b) => ({ x: b.x, o: b.o, h: b.h, l: b.l, c: b.c, vb: b.vb, vs: b.vs })));

/** The demo tab, with the interface in English. */
async function openDemo() {
  await page.goto(`${serve.url}&demo=1`);
  await settled();
  if ((await storedConfig()).language !== "en") await reloadWith((cfg) => ({ ...cfg, language: "en" }));
}

/** Chooses a tool in the drawing-tools palette. */
async function choose(group, tool) {
  await page.click(".open-drawing-tools");
  await page.click(`.drawing-palette [data-palette-group="${group}"]`);
  await page.click(`.drawing-palette [data-palette-tool="${tool}"]`);
  await until(async () => {
    const d = (await storedTab()).drawingSettings;
    return d?.tool === tool && d.enabled === true;
  }, { what: `${tool} armed` });
  await page.click(".open-drawing-tools");
}

async function place(points) {
  const box = await plotBox();
  for (const [fx, fy] of points) {
    await page.mouse.move(box.left + box.width * fx, box.top + box.height * fy, { steps: 3 });
    await page.mouse.click(box.left + box.width * fx, box.top + box.height * fy);
  }
}

const sign = (v) => (v >= 0 ? "+" : "");

test("each computed tool, chosen in the palette and placed by clicks, shows its figures", { timeout: 120000 }, async () => {
  await openDemo();
  const tools = [
    ["forecast", "longPosition", [[0.3, 0.5], [0.35, 0.7], [0.45, 0.2]]],
    ["forecast", "shortPosition", [[0.55, 0.5], [0.6, 0.3], [0.7, 0.8]]],
    ["forecast", "priceRange", [[0.2, 0.3], [0.3, 0.6]]],
    ["forecast", "dateRange", [[0.4, 0.3], [0.6, 0.4]]],
    ["forecast", "datePriceRange", [[0.62, 0.6], [0.8, 0.2]]],
    ["fib", "premiumDiscount", [[0.1, 0.1], [0.3, 0.9]]],
    ["forecast", "anchoredVWAP", [[0.5, 0.5], [0.55, 0.45]]],
    ["forecast", "forecast", [[0.2, 0.5], [0.45, 0.5]]],
    ["forecast", "barsPattern", [[0.2, 0.2], [0.4, 0.8]]],
    ["forecast", "ghostFeed", [[0.6, 0.5], [0.8, 0.5]]],
    ["forecast", "projection", [[0.1, 0.8], [0.2, 0.6], [0.3, 0.85]]],
  ];
  for (const [group, tool, points] of tools) {
    await choose(group, tool);
    await place(points);
    await until(async () => ((await storedTab()).drawingShapes ?? []).some((s) => s.type === tool), { what: `the ${tool} placed` });
  }
  const shapes = (await storedTab()).drawingShapes;
  const of = (type) => shapes.find((s) => s.type === type);
  const chartBars = await bars();
  const spacing = Math.abs(chartBars[1].x - chartBars[0].x);
  await page.keyboard.press("Escape");

  await until(async () => {
    const seen = await texts();
    const has = (pred) => seen.some(pred);
    const tail = (t, end) => t.toLowerCase().includes(end.toLowerCase());
    for (const type of ["longPosition", "shortPosition"]) {
      const [E, S, T] = of(type).points.map((p) => p.y);
      const ratio = (Math.abs(T - E) / Math.abs(E - S)).toFixed(2);
      if (!has((t) => t.startsWith("Entry ") && t.endsWith(`R:R ${ratio}`))) return false;
      if (!has((t) => t.startsWith("TP ") && tail(t, `(${sign(T - E)}${(((T - E) / E) * 100).toFixed(2)}%) ${Math.abs(T - E).toFixed(2)} ticks`))) return false;
      if (!has((t) => t.startsWith("SL ") && tail(t, `(${sign(S - E)}${(((S - E) / E) * 100).toFixed(2)}%) ${Math.abs(S - E).toFixed(2)} ticks`))) return false;
    }
    const pct = (s) => `(${sign(s.p2.y - s.p1.y)}${(((s.p2.y - s.p1.y) / s.p1.y) * 100).toFixed(2)}%)`;
    const barCount = (s) => `${Math.round(Math.abs(s.p2.x - s.p1.x) / spacing)} bars`;
    if (!has((t) => t.endsWith(pct(of("priceRange"))) && !t.includes("bars"))) return false;
    if (!has((t) => t === barCount(of("dateRange")))) return false;
    if (!has((t) => t.endsWith(`${pct(of("datePriceRange"))} · ${barCount(of("datePriceRange"))}`))) return false;
    return ["PREMIUM", "DISCOUNT", "OTE"].every((w) => seen.includes(w));
  }, { what: "the figures of the positions, ranges and premium/discount zone" });

  // the anchored VWAP runs through the volume-weighted mean of the bars from its anchor on
  const vw = of("anchoredVWAP");
  let pv = 0;
  let vol = 0;
  let last = null;
  for (const b of chartBars) {
    if (b.x < vw.p1.x) continue;
    const v = (b.vb ?? 0) + (b.vs ?? 0);
    const typical = (b.h + b.l + b.c) / 3;
    pv += typical * v;
    vol += v;
    last = { x: b.x, y: vol === 0 ? typical : pv / vol };
  }
  assert.ok(last, "bars after the anchor");
  const r = await ranges();
  if (last.x <= r.x.max && last.y >= r.y.min && last.y <= r.y.max) assert.equal((await at(last)).painted, true, "the VWAP line reaches the last bar");

  // the forecast's fitted line runs through the least-squares fit at the window's end
  const fc = of("forecast");
  const lo = Math.min(fc.p1.x, fc.p2.x);
  const hi = Math.max(fc.p1.x, fc.p2.x);
  const win = chartBars.filter((b) => b.x >= lo && b.x <= hi);
  assert.ok(win.length >= 2, "bars in the forecast window");
  const n = win.length;
  const sx = win.reduce((a, b) => a + b.x, 0);
  const sc = win.reduce((a, b) => a + b.c, 0);
  const sxx = win.reduce((a, b) => a + b.x * b.x, 0);
  const sxc = win.reduce((a, b) => a + b.x * b.c, 0);
  const slope = (n * sxc - sx * sc) / (n * sxx - sx * sx);
  const icpt = (sc - slope * sx) / n;
  const endBar = win[win.length - 1].x;
  const fitY = slope * endBar + icpt;
  if (fitY >= r.y.min && fitY <= r.y.max) assert.equal((await at({ x: endBar, y: fitY })).painted, true, "the fitted line at the window's last bar");
});

/** Two trend lines of different colours in the middle of the view. */
async function seedLines() {
  const r = await ranges();
  const X = (f) => r.x.min + (r.x.max - r.x.min) * f;
  const Y = (f) => r.y.min + (r.y.max - r.y.min) * f;
  const line = (id, stroke, fy) => ({ id, type: "trendline", p1: { x: X(0.3), y: Y(fy) }, p2: { x: X(0.6), y: Y(fy + 0.1) }, style: { stroke, strokeOpacity: 1, lineWidth: 3, lineStyle: "dashed" } });
  return [line("d-1", "#22C55E", 0.3), line("d-2", "#3B82F6", 0.6)];
}

/** Writes the configuration before the app's next load (the old page's last save is overwritten). */
async function reloadWith(edit) {
  const cfg = edit(await storedConfig());
  await page.evaluate((text) => sessionStorage.setItem("__seed", text), JSON.stringify(cfg));
  await page.addInitScript(() => {
    const text = sessionStorage.getItem("__seed");
    if (text) {
      localStorage.setItem("ordvaneConfig", text);
      sessionStorage.removeItem("__seed");
    }
  });
  await page.reload();
  await settled();
}

test("a style template saved through the prompt is listed and applied to another shape", { timeout: 90000 }, async () => {
  await openDemo();
  const lines = await seedLines();
  await reloadWith((cfg) => ({
    ...cfg,
    drawingStyleTemplates: [],
    tabs: cfg.tabs.map((t) => (t.id === TAB ? { ...t, drawingShapes: lines } : t)),
  }));
  // a stored tab starts with drawing off: the cursor from the palette lets shapes be selected
  await choose("cursors", "cursor");
  const mid = (s) => ({ x: (s.p1.x + s.p2.x) / 2, y: (s.p1.y + s.p2.y) / 2 });
  const select = async (s) => {
    const p = await at(mid(s));
    await page.mouse.move(p.x - 5, p.y - 5);
    await page.mouse.move(p.x, p.y, { steps: 3 });
    await page.mouse.click(p.x, p.y);
    await until(async () => (await page.getAttribute(".drawing-layer", "data-selection")) === s.id, { what: `${s.id} selected` });
    await page.waitForSelector(".shape-toolbar");
  };
  await select(lines[0]);
  page.once("dialog", async (d) => {
    assert.equal(d.message(), "Template name:");
    assert.equal(d.defaultValue(), "Template 1");
    await d.accept("Green dashes");
  });
  await page.click('.shape-toolbar button[aria-label="Style Templates"]');
  await page.click(".shape-templates-menu >> text=+ Save current style");
  await until(async () => ((await storedConfig()).drawingStyleTemplates ?? []).length === 1, { what: "the template stored" });
  const [tpl] = (await storedConfig()).drawingStyleTemplates;
  assert.equal(tpl.name, "Green dashes");
  assert.match(tpl.id, /^dst-\d+-[0-9a-z]{6}$/);
  assert.deepEqual(tpl.style, { stroke: "#22C55E", strokeOpacity: 1, lineWidth: 3, lineStyle: "dashed" });

  await page.click('.shape-toolbar button[aria-label="Deselect"]');
  await select(lines[1]);
  await page.click('.shape-toolbar button[aria-label="Style Templates"]');
  await page.click(".shape-templates-menu >> text=Green dashes");
  await until(async () => (await storedTab()).drawingShapes.find((s) => s.id === "d-2")?.style.stroke === "#22C55E", { what: "the template applied" });
  assert.equal(await page.$(".shape-templates-menu"), null, "the menu closes after applying");
});

test("the drawing panel copies the tab's drawings to another tab of the symbol, only the shapes it lacks", { timeout: 90000 }, async () => {
  await openDemo();
  const lines = await seedLines();
  const other = { id: "other-btc", type: "notifications-tab", symbol: "BTCUSDT", label: "Notifications", drawingShapes: [lines[1]] };
  await reloadWith((cfg) => ({
    ...cfg,
    tabs: [...cfg.tabs.filter((t) => t.id !== other.id).map((t) => (t.id === TAB ? { ...t, drawingShapes: lines } : t)), other],
  }));
  const tabs = (await storedConfig()).tabs;
  assert.ok(tabs.some((t) => t.id === other.id), "the second tab of the symbol is kept");
  await page.click(".open-drawing-tools");
  await page.click('.drawing-palette button[aria-label="Advanced Settings"]');
  await page.waitForSelector(".drawing-panel");
  assert.equal((await page.textContent(".drawing-object-count")).trim(), "Objects: 2");
  assert.equal((await page.textContent(".drawing-sync-found")).trim(), "Found 1 tabs with BTCUSDT");
  await page.click(".drawing-sync");
  await until(async () => ((await storedTab(other.id)).drawingShapes ?? []).length === 2, { what: "the missing shape copied" });
  assert.deepEqual((await storedTab(other.id)).drawingShapes.map((s) => s.id), ["d-2", "d-1"]);
  await page.click(".drawing-sync");
  await frames();
  assert.equal((await storedTab(other.id)).drawingShapes.length, 2, "a second copy adds nothing");
  await page.keyboard.press("Escape");
  await until(async () => (await page.$(".drawing-panel")) === null, { what: "Escape closes the panel" });
});
