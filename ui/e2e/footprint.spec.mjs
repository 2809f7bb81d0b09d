// Footprint cells against the real backend and the fake market-data service, for
// every cluster preset: the fill colour at a known cell, cell numbers exactly when
// a cell is tall enough, the POC frame, and plain candles when bars are too narrow.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { until, chartProbe, startKeyedApp } from "./harness.mjs";

const KEY = "e2e-footprint-key";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

before(async () => {
  ({ fake, serve, browser, page } = await startKeyedApp(KEY, { label: "footprint" }));
  // before the interface starts, the stored demo tab takes the preset the test asks for, and
  // two days of history: today's alone is only minutes long just after midnight UTC
  await page.addInitScript(() => {
    const preset = sessionStorage.getItem("e2e-preset");
    const text = localStorage.getItem("ordvaneConfig");
    if (!text) return;
    const config = JSON.parse(text);
    for (const t of config.tabs ?? []) {
      if (t.id !== "demo-tab") continue;
      t.historyDays = 2;
      if (preset) t.presetId = preset;
    }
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

async function openPreset(preset) {
  await page.evaluate((p) => {
    window.dispatchEvent(new Event("beforeunload"));
    sessionStorage.setItem("e2e-preset", p);
  }, preset);
  await page.reload();
  await settled();
  await page.mouse.move(5, 5);
}

/** Shows the bars [n-13, n-2] and, once cells are drawn, a price range around the POC of the bar with most cells there, where its cells are `cellPx` tall. */
async function zoomTo(cellPx) {
  await chart((h) => {
    const xa = h.surface.xAxes.get(0);
    const b = h.bars;
    const iv = b[b.length - 1].x - b[b.length - 2].x;
    xa.visibleRange = new xa.visibleRange.constructor(b[b.length - 13].x - iv / 2, b[b.length - 2].x + iv / 2);
  });
  await until(() => chart((h) => (h.footprint?.cellWidth ?? 0) > 60 && h.footprint.model.bars.length > 5), { what: "wide footprint cells" });
  await chart(
    (h, px) => {
      const fp = h.footprint;
      const ya = h.surface.yAxes.get(0);
      const levels = fp.plot.height / px;
      // the closed bar with the most cells around its POC
      const around = (m) => (m.poc === undefined ? 0 : m.cells.filter((c) => !c.hidden && Math.abs(c.level - m.poc) < (levels / 2 - 1) * m.step).length);
      // a bar wholly inside the plot, so that its frame's sides are on the canvas too
      const xr = h.surface.xAxes.get(0).visibleRange;
      const iv = h.bars[h.bars.length - 1].x - h.bars[h.bars.length - 2].x;
      const closed = fp.model.bars.filter((m) => !m.forming && m.bar.x > xr.min + iv && m.bar.x < xr.max - iv);
      const mb = closed.reduce((best, m) => (around(m) > around(best) ? m : best), closed[0]);
      window.__fpTarget = mb.bar.x;
      const mid = mb.poc + mb.step / 2;
      ya.visibleRange = new ya.visibleRange.constructor(mid - (levels / 2) * mb.step, mid + (levels / 2) * mb.step);
    },
    cellPx,
  );
  await until(
    () =>
      chart((h, px) => {
        const fp = h.footprint;
        const ya = h.surface.yAxes.get(0);
        const mb = fp?.model.bars.find((m) => m.bar.x === window.__fpTarget);
        if (!mb) return false;
        const c = ya.getCurrentCoordinateCalculator();
        // and the canvas shows a pass made with the current ranges (a loaded machine paints late)
        const xr = h.surface.xAxes.get(0).visibleRange;
        const r = fp.ranges;
        const current = r.xMin === xr.min && r.xMax === xr.max && r.yMin === ya.visibleRange.min && r.yMax === ya.visibleRange.max;
        return current && Math.abs(c.getCoordinate(mb.bar.l) - c.getCoordinate(mb.bar.l + mb.step) - px) < 1;
      }, cellPx),
    { what: `cells ${cellPx} px tall` },
  );
  await page.waitForTimeout(150);
}

/**
 * Reads the footprint canvas around the target bar: for each cell its rectangle, a pixel near its top
 * edge (left half, right half and near the left edge), the opaque light pixels inside it (numbers),
 * and a pixel on the POC frame.
 */
const probe = () =>
  chart((h) => {
    const fp = h.footprint;
    const canvas = document.querySelector("[data-testid=cluster-canvas]");
    const dpr = canvas.width / fp.plot.width;
    const ctx = canvas.getContext("2d");
    const px = (x, y) => Array.from(ctx.getImageData(Math.floor(x * dpr), Math.floor(y * dpr), 1, 1).data);
    const xc = h.surface.xAxes.get(0).getCurrentCoordinateCalculator();
    const yc = h.surface.yAxes.get(0).getCurrentCoordinateCalculator();
    const mb = fp.model.bars.find((m) => m.bar.x === window.__fpTarget);
    const w = fp.cellWidth;
    const cx = xc.getCoordinate(mb.bar.x);
    const left = cx - w / 2;
    const cells = [];
    for (const mc of mb.cells) {
      const top = yc.getCoordinate(mc.level + mb.step);
      const bottom = yc.getCoordinate(mc.level);
      if (mc.hidden || top < 4 || bottom > fp.plot.height - 4) continue;
      const h2 = bottom - top;
      let light = 0;
      const img = ctx.getImageData(Math.ceil((left + 4) * dpr), Math.ceil((top + 3) * dpr), Math.max(1, Math.floor((w - 8) * dpr)), Math.max(1, Math.floor((h2 - 6) * dpr))).data;
      for (let i = 0; i < img.length; i += 4) if (img[i + 3] >= 250 && Math.min(img[i], img[i + 1], img[i + 2]) > 150) light++;
      cells.push({
        level: mc.level,
        step: mb.step,
        isPoc: mc.isPoc,
        passed: mc.thresholdPassed,
        delta: mc.v.delta,
        deltaI: mc.deltaI,
        profileLen: mc.profileLen * w,
        leftLen: mc.leftLen * (w / 2),
        rightLen: mc.rightLen * (w / 2),
        height: h2,
        edge: px(left + 2, top + 2),
        leftHalf: px(cx - 2, top + 2),
        rightHalf: px(cx + 2, top + 2),
        frame: px(left - 1, (top + bottom) / 2),
        light,
      });
    }
    const t = h.themeColors;
    return { cells, w, colours: { deltaPos: t.deltaPos, deltaNeg: t.deltaNeg, volume: t.volume, trades: t.trades } };
  });

// hue in degrees and saturation 0..1 of an RGBA pixel (straight alpha, as getImageData gives it)
function hueSat([r, g, b]) {
  const max = Math.max(r, g, b) / 255;
  const min = Math.min(r, g, b) / 255;
  const l = (max + min) / 2;
  const d = max - min;
  if (d === 0) return { hue: 0, sat: 0 };
  const sat = d / (1 - Math.abs(2 * l - 1));
  let hue;
  if (max === r / 255) hue = 60 * (((g - b) / 255 / d) % 6);
  else if (max === g / 255) hue = 60 * ((b - r) / 255 / d + 2);
  else hue = 60 * ((r - g) / 255 / d + 4);
  return { hue: (hue + 360) % 360, sat };
}
const hueOf = (hex) => hueSat([1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16))).hue;
const near = (a, b) => Math.min(Math.abs(a - b), 360 - Math.abs(a - b)) < 20;

// the footprint colours: the chart theme's, else the dark defaults
const hexOr = (v, d) => (typeof v === "string" && /^#[0-9a-f]{6}/i.test(v) ? v.slice(0, 7) : d);
const VOLUME = (k) => hexOr(k.volume, "#3b82f6");
const TRADES = (k) => hexOr(k.trades, "#a855f7");
const POS = (k) => hexOr(k.deltaPos, "#22c55e");
const NEG = (k) => hexOr(k.deltaNeg, "#ef4444");
const sign = (pos, neg) => (c, k) => (c.delta > 0 ? pos(k) : neg(k));

// per preset: where its fill is probed, and which colour it has there (null: cells are not filled)
const PRESETS = [
  ["volume", "edge", (c, k) => VOLUME(k)],
  ["volume-profile", "edge", (c, k) => VOLUME(k)],
  ["delta-colored-volume", "edge", sign(POS, NEG)],
  ["delta-colored-volume-profile", "edge", sign(POS, NEG)],
  ["volume-trade", "split", (c, k) => VOLUME(k), (c, k) => TRADES(k)],
  ["volume-trade-profile", "split", (c, k) => VOLUME(k), (c, k) => TRADES(k)],
  ["volume-delta", "split", (c, k) => VOLUME(k), sign(POS, NEG)],
  ["volume-delta-profile", "split", (c, k) => VOLUME(k), sign(POS, NEG)],
  ["trades", "edge", (c, k) => TRADES(k)],
  ["trades-profile", "edge", (c, k) => TRADES(k)],
  ["delta-colored-trades", "edge", sign(POS, NEG)],
  ["delta-colored-trades-profile", "edge", sign(POS, NEG)],
  ["bid-ask", "edge", null],
  ["bid-ask-profile", "edge", "grey"],
  ["bid-ask-delta-profile", "edge", sign((k) => hexOr(k.deltaPos, "#1e90ff"), (k) => hexOr(k.deltaNeg, "#de35b6"))],
  ["bid-ask-imbalance", "edge", null],
  ["delta", "edge", sign(POS, NEG)],
  ["delta-profile", "edge", sign(POS, NEG)],
];

test("the served page may compile the pixel kernels that lay the cells (WebAssembly, under the page's policy)", async () => {
  // the smallest module: its header alone
  const compiled = await page.evaluate(() => {
    try {
      return new WebAssembly.Module(Uint8Array.of(0, 97, 115, 109, 1, 0, 0, 0)) instanceof WebAssembly.Module;
    } catch (e) {
      return String(e);
    }
  });
  assert.equal(compiled, true);
});

for (const [preset, where, colour, right] of PRESETS) {
  test(`${preset}: the fill at a known cell, numbers only in tall cells, the POC frame, candles when bars are narrow`, { timeout: 90000 }, async () => {
    await openPreset(preset);
    await zoomTo(30);
    const tall = await probe();
    assert.ok(tall.cells.length >= 2, `cells of the target bar are in view (${tall.cells.length})`);
    const profile = preset.endsWith("-profile");

    // the fill: a non-POC cell with a visible fill at the probed place
    // away from the POC, whose frame reaches into the cells next to it
    const pocCell = tall.cells.find((c) => c.isPoc);
    const fillable = tall.cells.filter(
      (c) => !c.isPoc && (!pocCell || Math.abs(c.level - pocCell.level) > 1.5 * c.step) && c.delta !== 0 && (where === "split" ? c.leftLen > 4 && c.rightLen > 4 : !profile || c.profileLen > 6),
    );
    assert.ok(fillable.length > 0, "a cell with a fill to probe");
    // the delta profile's colour runs from a pale tint to the delta colour as the delta grows:
    // its hue is the delta colour's only in the cell of the strongest delta
    const cell = preset === "bid-ask-delta-profile" ? fillable.reduce((a, b) => (b.deltaI > a.deltaI ? b : a)) : fillable[0];
    if (colour === null) {
      assert.equal(cell.edge[3], 0, `${preset} leaves cells unfilled (${cell.edge})`);
    } else if (colour === "grey") {
      assert.ok(cell.edge[3] > 0 && hueSat(cell.edge).sat < 0.25, `a grey profile fill (${cell.edge})`);
    } else if (where === "split") {
      const l = hueSat(cell.leftHalf).hue;
      const r = hueSat(cell.rightHalf).hue;
      assert.ok(cell.leftHalf[3] > 0 && near(l, hueOf(colour(cell, tall.colours))), `left half ${cell.leftHalf} has the hue of ${colour(cell, tall.colours)}`);
      assert.ok(cell.rightHalf[3] > 0 && near(r, hueOf(right(cell, tall.colours))), `right half ${cell.rightHalf} has the hue of ${right(cell, tall.colours)}`);
    } else {
      assert.ok(cell.edge[3] > 0 && near(hueSat(cell.edge).hue, hueOf(colour(cell, tall.colours))), `fill ${cell.edge} has the hue of ${colour(cell, tall.colours)}`);
    }

    // numbers: every cell 30 px tall and this wide carries its text
    assert.ok(tall.w >= 14);
    const passed = tall.cells.filter((c) => c.passed);
    assert.ok(passed.length > 0 && passed.every((c) => c.light > 0), `every tall cell shows its number (${tall.cells.map((c) => c.light)})`);

    // the POC frame
    const poc = tall.cells.find((c) => c.isPoc);
    assert.ok(poc, "the POC cell is in view");
    assert.ok(poc.frame[3] > 200 && near(hueSat(poc.frame).hue, hueOf("#f59e0b")), `the POC frame ${poc.frame} is drawn`);

    // cells 8 px tall carry no text
    await zoomTo(8);
    const short = await probe();
    assert.ok(short.cells.length > 0);
    assert.ok(short.cells.every((c) => c.light === 0), `no numbers in short cells (${short.cells.map((c) => c.light)})`);

    // too many bars for cells: plain candles replace them
    await chart((h) => {
      const xa = h.surface.xAxes.get(0);
      const b = h.bars;
      xa.visibleRange = new xa.visibleRange.constructor(b[0].x, b[b.length - 1].x);
    });
    await until(() => chart((h) => h.candleFallback === true), { what: "the candle fallback" });
    assert.equal(await page.locator("[data-testid=cluster-canvas]").count(), 0, "no cluster canvas while bars are narrow");
  });
}
