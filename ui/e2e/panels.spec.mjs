// The order-book heatmap over the fake's snapshots with its hover table and scale
// slider, the bar statistics rows, and the chart settings and appearance panels:
// edits reach the mounted chart at once, survive a reload, templates and
// apply-to-all rewrite the stored tabs.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { until, chartProbe, startKeyedApp } from "./harness.mjs";

const KEY = "e2e-panels-key";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

before(async () => {
  ({ fake, serve, browser, page } = await startKeyedApp(KEY, { label: "panels" }));
  // before the interface starts, the stored demo tab takes the fields the test asks for, with
  // two days of history: today's alone is only minutes long just after midnight UTC
  await page.addInitScript(() => {
    const patch = sessionStorage.getItem("e2e-tab");
    const text = localStorage.getItem("ordvaneConfig");
    if (!patch || !text) return;
    const { tab: asked, extraTabs } = JSON.parse(patch);
    const tab = { historyDays: 2, ...asked };
    sessionStorage.removeItem("e2e-tab");
    const config = JSON.parse(text);
    config.tabs = (config.tabs ?? []).map((t) => (t.id === "demo-tab" ? { ...t, ...tab, indicatorSettings: { ...(t.indicatorSettings ?? {}), ...(tab.indicatorSettings ?? {}) } } : t));
    for (const extra of extraTabs ?? []) if (!config.tabs.some((t) => t.id === extra.id)) config.tabs.push(extra);
    localStorage.setItem("ordvaneConfig", JSON.stringify(config));
  });
  await page.goto(`${serve.url}&demo=1`);
  await settled();
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const { chart, settled } = chartProbe(() => page, TAB);
/** The stored demo tab, after the pending save is written. */
const storedTabs = () =>
  page.evaluate(() => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig")).tabs;
  });
const storedTab = async () => (await storedTabs()).find((t) => t.id === "demo-tab");

async function reloadWith(tab, extraTabs) {
  await page.evaluate((p) => {
    window.dispatchEvent(new Event("beforeunload"));
    if (p) sessionStorage.setItem("e2e-tab", JSON.stringify(p));
  }, tab || extraTabs ? { tab: tab ?? {}, extraTabs } : null);
  await page.reload();
  await settled();
  await page.mouse.move(5, 5);
}

/** Shows the last 20 bars. */
const zoomToRecent = () =>
  chart((h) => {
    const xa = h.surface.xAxes.get(0);
    const b = h.bars;
    const iv = b[b.length - 1].x - b[b.length - 2].x;
    xa.visibleRange = new xa.visibleRange.constructor(b[b.length - 20].x - iv / 2, b[b.length - 1].x + iv / 2);
  });

test("heatmap preset draws the fake's snapshots with exact hover values and a slider that writes its settings", async () => {
  await reloadWith({ presetId: "heatmap" });
  await zoomToRecent();
  await until(() => chart((h) => h.heatmap.on && (h.heatmap.layout?.candleXs.length ?? 0) >= 15 && h.surface.renderableSeries.get(0)?.heatmapData?.()?.arrayWidth > 0), {
    what: "the heatmap series under the candles",
    timeout: 30000,
  });
  // the price axis around the close of the fifth-last bar, ten pixels or so a book level
  await chart((h) => {
    const L = h.heatmap.layout;
    const snap = L.snaps[L.candleXs.length - 5];
    const ya = h.surface.yAxes.get(0);
    ya.visibleRange = new ya.visibleRange.constructor(snap.lp - 30 * L.pg, snap.lp + 30 * L.pg);
  });
  await page.waitForTimeout(100);
  // the pointer on that close: the middle cell of the table is that bar's level there
  const target = await chart((h) => {
    const L = h.heatmap.layout;
    const i = L.candleXs.length - 5;
    const snap = L.snaps[i];
    const price = snap.lp;
    const el = document.getElementById("scichart-main-demo-tab");
    const box = el.getBoundingClientRect();
    const r = h.surface.seriesViewRect;
    const x = box.left + r.left + h.surface.xAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(L.candleXs[i]);
    const y = box.top + r.top + h.surface.yAxes.get(0).getCurrentCoordinateCalculator().getCoordinate(price);
    const level = Math.round((price - snap.minp) / L.pg);
    const rows = [2, 1, 0, -1, -2].map((d) => {
      const j = Math.round((snap.minp + (level + d) * L.pg - snap.minp) / (snap.pg || L.pg));
      return Math.round(snap.s[j] ?? 0);
    });
    return { x, y, rows };
  });
  await page.mouse.move(target.x, target.y);
  await page.waitForSelector(".heatmap-tooltip", { timeout: 10000 });
  const table = await page.$$eval(".heatmap-tooltip tbody tr", (trs) => trs.map((tr) => [...tr.querySelectorAll("td")].map((td) => td.textContent)));
  assert.equal(table.length, 5);
  assert.equal((await page.$$eval(".heatmap-tooltip th", (ths) => ths.map((t) => t.textContent)))[0], "Price");
  assert.deepEqual(
    table.map((r) => r[2]),
    target.rows.map(String),
  );
  const prices = table.map((r) => Number(r[0].replace(/[^\d.]/g, "")));
  assert.deepEqual([...prices].sort((a, b) => b - a), prices);
  await page.mouse.move(5, 5);
  await until(async () => (await page.$(".heatmap-tooltip")) === null, { what: "the table hidden" });

  // a click at 90 % of the bar moves the peak there; the colour maximum follows and the tab stores it
  // (a click on the thumb itself starts a drag instead, so where the data put the thumb near 90 %, the click goes to 70 %)
  const bar = await page.$(".heatmap-scale-bar");
  const box = await bar.boundingBox();
  const thumb = await (await page.$("[data-thumb=peak]")).boundingBox();
  const onThumb = (f) => thumb && box.x + box.width * f >= thumb.x - 4 && box.x + box.width * f <= thumb.x + thumb.width + 4;
  const at = onThumb(0.9) ? 0.7 : 0.9;
  const max = Number(await page.getAttribute("[data-thumb=peak]", "aria-valuemax"));
  const before = Number(await page.getAttribute("[data-thumb=peak]", "aria-valuenow"));
  await page.mouse.click(box.x + box.width * at, box.y + box.height / 2);
  // the pointer lands on a pixel of the bar: the value is that share of the scale within a pixel's worth
  const pixelWorth = Math.ceil(max / box.width);
  const expected = await until(async () => {
    const v = Number(await page.getAttribute("[data-thumb=peak]", "aria-valuenow"));
    return v !== before && Math.abs(v - at * max) <= pixelWorth ? v : null;
  }, { what: "the peak thumb moved" });
  await until(() => chart((h, e) => h.heatmap.colorMax === e, expected), { what: "the colour maximum at the peak" });
  const heat = (await storedTab()).indicatorSettings.heatmap;
  assert.equal(heat.peakSize, expected);
  assert.equal(heat.lowSize, 0);
  assert.ok(heat.sliderMax >= expected);
  await reloadWith();
  await until(async () => Number(await page.getAttribute("[data-thumb=peak]", "aria-valuenow")) === expected, { what: "the stored peak after a reload" });
});

test("bar statistics rows sit under the visible bars, each row graded up to its full colour", async () => {
  await reloadWith({ presetId: "candles", indicatorSettings: { barStatistics: { enabled: true, grading: "individual", buyColor: "#22c55e", sellColor: "#ef4444" } } });
  await zoomToRecent();
  await page.waitForSelector(".bar-statistics-table [data-stat-row]", { timeout: 15000 });
  const labels = await page.$$eval(".bar-statistics-table [data-stat-row]", (els) => els.map((el) => el.lastElementChild.textContent));
  assert.deepEqual(labels, ["Buy Vol", "Sell Vol", "Total Vol", "Delta Vol", "Buy Trades", "Sell Trades"]);
  // every row's largest visible value in its full colour, its smallest faded toward grey
  const probe = await until(
    () =>
      chart((h) => {
        const canvas = document.querySelector(".bar-statistics-cells");
        const v = h.published.visibleXRange;
        const plot = h.published.plotRect;
        const bars = h.bars.filter((b) => b.x >= v.min && b.x < v.max);
        if (!canvas || bars.length < 19 || Number(canvas.dataset.cells) !== 6 * bars.length) return null;
        const dpr = canvas.width / canvas.clientWidth;
        // the canvas spans the rows from the table's left edge
        const ctx = canvas.getContext("2d");
        const span = v.max - v.min;
        const width = Math.max(2, ((bars[1].x - bars[0].x) / span) * plot.width);
        const at = (row, b) => {
          const left = ((b.x - v.min) / span) * plot.width - width / 2;
          return Array.from(ctx.getImageData(Math.round((plot.left + left + 2) * dpr), Math.round((row * 22 + 3) * dpr), 1, 1).data).slice(0, 3);
        };
        const rows = { 0: (b) => b.vb, 1: (b) => b.vs, 2: (b) => b.vb + b.vs, 4: (b) => b.tb, 5: (b) => b.ts };
        const out = {};
        for (const [row, fn] of Object.entries(rows)) {
          const top = bars.reduce((a, b) => (fn(b) > fn(a) ? b : a));
          const low = bars.reduce((a, b) => (fn(b) < fn(a) ? b : a));
          out[row] = { top: at(Number(row), top), low: at(Number(row), low) };
        }
        return out;
      }),
    { what: "the statistics cells painted" },
  );
  const full = { 0: [34, 197, 94], 1: [239, 68, 68], 2: [34, 197, 94], 4: [34, 197, 94], 5: [239, 68, 68] };
  for (const [row, p] of Object.entries(probe)) {
    assert.deepEqual(p.top, full[row], `row ${row} top cell`);
    assert.notDeepEqual(p.low, full[row], `row ${row} graded`);
  }
});

test("panel edits reach the chart at once, survive a reload, and templates and apply-to-all rewrite the tabs", async () => {
  const notes = { id: "notes-tab", type: "notifications-tab", symbol: "", interval: "", presetConfig: { keep: 1 } };
  await reloadWith({ presetId: "candles", indicatorSettings: { barStatistics: { enabled: false } } }, [notes]);

  // settings: the cluster type and the tick multiplier
  await page.click(".open-chart-settings");
  await page.waitForSelector(".chart-settings-panel");
  await page.click(".preset-select");
  await page.click("[role=option][data-index='0']");
  await until(() => chart((h) => h && h.candleFallback === false && !!h.footprint), { what: "the footprint of the volume preset", timeout: 30000 });
  await page.fill("input[name=tickSize]", "0");
  assert.equal((await storedTab()).presetConfig.tickSize, 0.1);
  await page.fill("input[name=tickSize]", "3");
  await page.keyboard.press("Escape");
  await until(async () => (await page.$(".chart-settings-panel")) === null, { what: "the settings panel closed" });

  // appearance: a colour override shows on the mounted chart at once
  await page.click(".open-chart-appearance");
  await page.waitForSelector(".chart-appearance-panel");
  assert.equal(await page.$(".reset-overrides"), null);
  await page.fill("input[name=color-background]", "123456");
  await page.press("input[name=color-background]", "Enter");
  await until(() => chart((h) => h.themeColors.background === "#123456"), { what: "the new chart background" });
  await page.waitForSelector(".reset-overrides");

  await reloadWith();
  assert.equal(await chart((h) => h.themeColors.background), "#123456");
  const afterReload = await storedTab();
  assert.equal(afterReload.presetId, "volume");
  assert.equal(afterReload.presetConfig.tickSize, 3);
  await page.click(".open-chart-settings");
  assert.equal(await page.inputValue("input[name=tickSize]"), "3");
  await page.keyboard.press("Escape");

  // a saved appearance template brings the colour back after a reset
  await page.click(".open-chart-appearance");
  await page.fill("input[name=visualTemplateName]", "Look 1");
  await page.click(".save-visual-template");
  await page.click(".reset-overrides");
  await until(() => chart((h) => h.themeColors.background !== "#123456"), { what: "the theme background again" });
  await page.click(".visual-template-select");
  await page.click("[role=option]:has-text('Look 1')");
  await page.click(".apply-visual-template");
  await until(() => chart((h) => h.themeColors.background === "#123456"), { what: "the template's background" });

  // apply to all charts: every stored tab, of any kind, carries the look; its other fields stay
  await page.click(".apply-all");
  const tabs = await storedTabs();
  const other = tabs.find((t) => t.id === "notes-tab");
  assert.ok(other, "the notifications tab is stored");
  for (const t of tabs) assert.equal(t.presetConfig.colorOverrides.background, "#123456", t.id);
  assert.equal(other.presetConfig.keep, 1);
  assert.ok(other.presetConfig.themeId);

  // a chart template saved from the settings panel gives the preset back
  await page.keyboard.press("Escape");
  await page.click(".open-chart-settings");
  await page.fill("input[name=templateName]", "Volume look");
  await page.click(".save-template");
  await page.click(".preset-select");
  await page.click("[role=option][data-index='1']");
  await until(async () => (await storedTab()).presetId !== "volume", { what: "another preset" });
  await page.click(".chart-settings-panel .template-select");
  await page.click("[role=option]:has-text('Volume look')");
  await page.click(".apply-template");
  await until(async () => (await storedTab()).presetId === "volume", { what: "the template's preset" });
});
