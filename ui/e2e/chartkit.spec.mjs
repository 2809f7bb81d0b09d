// Pixel probes on the chart kit's demo page, served by the real backend.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, launchBrowser } from "./harness.mjs";

const VIEW = { width: 1600, height: 900 };
let serve;
let context;

before(async () => {
  serve = await startServe();
  context = await launchBrowser();
});

after(async () => {
  await context?.close();
  serve?.stop();
});

async function openDemo() {
  const page = await context.newPage();
  await page.setViewportSize(VIEW);
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${serve.origin}/chartkit-demo.html`);
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready", null, { timeout: 20000 });
  assert.deepEqual(errors, []);
  return page;
}

/** Waits for the next paint of the demo surface. */
const nextPaint = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve) => {
        const s = window.chartkitDemo.surface;
        const done = () => {
          s.rendered.unsubscribe(done);
          requestAnimationFrame(() => resolve());
        };
        s.rendered.subscribe(done);
        s.invalidateElement();
      }),
  );

/** Colour of one CSS pixel of the static or the fast layer, as [r, g, b, a]. */
const pixel = (page, layer, x, y) =>
  page.evaluate(
    ({ layer, x, y }) => {
      const s = window.chartkitDemo.surface;
      const canvas = layer === "fast" ? s.domCanvasOverlay : s.domCanvas2D;
      const dpr = canvas.width / s.domChartRoot.clientWidth;
      return Array.from(canvas.getContext("2d").getImageData(Math.floor(x * dpr), Math.floor(y * dpr), 1, 1).data);
    },
    { layer, x, y },
  );

const hex = (h) => [1, 3, 5].map((i) => parseInt(h.slice(i, i + 2), 16));
const near = (a, b, tol, what) =>
  assert.ok(a.every((v, i) => Math.abs(v - b[i]) <= tol), `${what}: got ${a.join(",")}, want ${b.join(",")}`);

test("a candle body has its colour at its computed position", async () => {
  const page = await openDemo();
  const probe = await page.evaluate(() => {
    const d = window.chartkitDemo;
    const r = d.surface.seriesViewRect;
    const xc = d.xAxis.getCurrentCoordinateCalculator();
    const yc = d.yAxis.getCurrentCoordinateCalculator();
    const ds = d.candleData;
    const [x, o, c] = [ds.getNativeXValues(), ds.getNativeOpenValues(), ds.getNativeCloseValues()];
    const out = [];
    for (let i = ds.count() - 150; i < ds.count() && out.length < 2; i++) {
      const px = xc.getCoordinate(x[i]);
      const top = yc.getCoordinate(Math.max(o[i], c[i]));
      const bottom = yc.getCoordinate(Math.min(o[i], c[i]));
      if (bottom - top < 8 || px < 20 || px > r.width - 20) continue;
      const up = c[i] >= o[i];
      if (out.some((p) => p.up === up)) continue;
      out.push({ x: r.left + px, y: r.top + (top + bottom) / 2, up, want: up ? d.candles.brushUp : d.candles.brushDown });
    }
    return out;
  });
  assert.equal(probe.length, 2, "one rising and one falling candle with a tall body in view");
  for (const p of probe) {
    const got = await pixel(page, "static", p.x, p.y);
    near(got, [...hex(p.want), 255], 0, `${p.up ? "rising" : "falling"} body`);
  }
  await page.close();
});

test("a heatmap cell shows its colour-mapped value; an empty cell shows the background", async () => {
  const page = await openDemo();
  await page.evaluate(() => {
    const d = window.chartkitDemo;
    for (const s of d.surface.renderableSeries.asArray()) if (s !== d.heatmap) s.isVisible = false;
    for (const a of [d.xAxis, d.yAxis]) a.drawMajorGridLines = false;
    d.surface.annotations.asArray().forEach((a) => (a.isHidden = true));
  });
  await nextPaint(page);
  const cells = await page.evaluate(() => {
    const d = window.chartkitDemo;
    const r = d.surface.seriesViewRect;
    const xc = d.xAxis.getCurrentCoordinateCalculator();
    const yc = d.yAxis.getCurrentCoordinateCalculator();
    const h = d.heatData;
    const at = (col, row) => ({
      x: r.left + xc.getCoordinate(h.xStart + (col + 0.5) * h.xStep),
      y: r.top + yc.getCoordinate(h.yStart + (row + 0.5) * h.yStep),
      z: h.getZValue(row, col),
    });
    // a cell in the middle of the view, and an empty (NaN) one near it
    const col = Math.floor((xc.getDataValue(r.width / 2) - h.xStart) / h.xStep);
    const row = Math.floor((yc.getDataValue(r.height / 2) - h.yStart) / h.yStep);
    let empty;
    for (let dc = 0; dc < 200 && !empty; dc++) {
      const c = col + dc;
      for (let dr = -60; dr <= 60; dr++) if (Number.isNaN(h.getZValue(row + dr, c))) { empty = at(c, row + dr); break; }
    }
    const lut = Array.from(d.colorMap.getLut());
    const m = d.colorMap;
    const k = Math.max(0, Math.min(lut.length - 1, Math.floor(((at(col, row).z - m.minimum) / (m.maximum - m.minimum)) * (lut.length - 1) + 0.5)));
    return { cell: at(col, row), word: lut[k], opacity: d.heatmap.opacity, background: d.surface.background, empty };
  });
  const bg = hex(cells.background);
  const w = cells.word;
  const lutRgb = [w & 255, (w >>> 8) & 255, (w >>> 16) & 255];
  const want = lutRgb.map((v, i) => Math.round(bg[i] * (1 - cells.opacity) + v * cells.opacity));
  near((await pixel(page, "static", cells.cell.x, cells.cell.y)).slice(0, 3), want, 3, `cell z=${cells.cell.z}`);
  assert.ok(cells.empty, "an empty cell is in view");
  near((await pixel(page, "static", cells.empty.x, cells.empty.y)).slice(0, 3), bg, 1, "empty cell");
  await page.close();
});

test("dragging the alert line with the mouse reports every step and moves the line", async () => {
  const page = await openDemo();
  const start = await page.evaluate(() => {
    const d = window.chartkitDemo;
    const r = d.surface.seriesViewRect;
    const b = d.surface.domChartRoot.getBoundingClientRect();
    const y = d.yAxis.getCurrentCoordinateCalculator().getCoordinate(d.alert.y1);
    return { x: b.left + r.left + 300, y: b.top + r.top + y, rootTop: b.top, rectTop: r.top };
  });
  const before = await page.evaluate(() => window.chartkitDemo.xAxis.visibleRange);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  const steps = 6;
  for (let i = 1; i <= steps; i++) await page.mouse.move(start.x, start.y + i * 20);
  await page.mouse.up();
  const after = await page.evaluate(() => {
    const d = window.chartkitDemo;
    return { steps: d.alertSteps.slice(), y1: d.alert.y1, range: d.xAxis.visibleRange };
  });
  assert.equal(after.steps.length, steps);
  for (let i = 1; i < steps; i++) assert.ok(after.steps[i] < after.steps[i - 1], "each step moves the price down");
  const want = await page.evaluate(
    (py) => window.chartkitDemo.yAxis.getCurrentCoordinateCalculator().getDataValue(py),
    start.y + steps * 20 - start.rootTop - start.rectTop,
  );
  assert.ok(Math.abs(after.y1 - want) < 1e-3, `line at ${after.y1}, pointer at ${want}`);
  assert.deepEqual([after.range.min, after.range.max], [before.min, before.max], "the drag did not pan the chart");
  await nextPaint(page);
  const linePx = await pixel(page, "fast", start.x - 200, start.y + steps * 20 - start.rootTop);
  assert.ok(linePx[3] > 0, "the line is drawn at its new place");
  await page.close();
});

test("wheel zooms around the pointer and drag pans the visible range", async () => {
  const page = await openDemo();
  const geo = await page.evaluate(() => {
    const d = window.chartkitDemo;
    const r = d.surface.seriesViewRect;
    const b = d.surface.domChartRoot.getBoundingClientRect();
    const x = Math.round(b.left + r.left + r.width / 2);
    return { x, y: Math.round(b.top + r.top + r.height * 0.8), width: r.width, px: x - b.left - r.left };
  });
  const state = () =>
    page.evaluate(() => {
      const d = window.chartkitDemo;
      const r = d.xAxis.visibleRange;
      return { min: r.min, max: r.max, events: d.ranges.length };
    });
  const anchorValue = () =>
    page.evaluate((px) => window.chartkitDemo.xAxis.getCurrentCoordinateCalculator().getDataValue(px), geo.px);

  const s0 = await state();
  const a0 = await anchorValue();
  await page.mouse.move(geo.x, geo.y);
  await page.mouse.wheel(0, 100); // towards the user: zoom out
  await page.waitForFunction((n) => window.chartkitDemo.ranges.length > n, s0.events);
  const s1 = await state();
  assert.ok(Math.abs((s1.max - s1.min) / (s0.max - s0.min) - 1.1) < 1e-6, "one notch widens the span by 10 %");
  assert.ok(Math.abs((await anchorValue()) - a0) < 1e-3, "the value under the pointer stays");

  // a synthetic wheel event on the surface element zooms the same way
  await page.evaluate(({ x, y }) => {
    window.chartkitDemo.surface.domChartRoot.dispatchEvent(new WheelEvent("wheel", { clientX: x, clientY: y, deltaY: -100, bubbles: true, cancelable: true }));
  }, geo);
  const s2 = await state();
  assert.ok(Math.abs((s2.max - s2.min) - (s0.max - s0.min)) < 1e-6 * (s0.max - s0.min), "zooming in again restores the span");

  await page.mouse.move(geo.x, geo.y);
  await page.mouse.down();
  await page.mouse.move(geo.x - 100, geo.y, { steps: 4 });
  await page.mouse.up();
  const s3 = await state();
  const perPx = (s2.max - s2.min) / geo.width;
  assert.ok(Math.abs(s3.min - s2.min - 100 * perPx) < perPx, "dragging 100 px left shows 100 px of later data");
  assert.ok(Math.abs((s3.max - s3.min) - (s2.max - s2.min)) < 1e-6 * (s2.max - s2.min), "panning keeps the span");
  assert.ok(s3.events > s2.events, "visibleRangeChanged was raised");
  await page.close();
});

test("two touching pointers spreading apart zoom in once", async () => {
  const page = await openDemo();
  const spans = await page.evaluate(() => {
    const d = window.chartkitDemo;
    const root = d.surface.domChartRoot;
    const b = root.getBoundingClientRect();
    const r = d.surface.seriesViewRect;
    const cy = b.top + r.top + r.height / 2;
    const cx = b.left + r.left + r.width / 2;
    const fire = (type, id, x) =>
      root.dispatchEvent(new PointerEvent(type, { pointerId: id, pointerType: "touch", isPrimary: id === 1, clientX: x, clientY: cy, button: 0, bubbles: true }));
    const span = () => d.xAxis.visibleRange.max - d.xAxis.visibleRange.min;
    const before = span();
    fire("pointerdown", 1, cx - 100);
    fire("pointerdown", 2, cx + 100);
    fire("pointermove", 2, cx + 300); // distance 200 -> 400
    fire("pointerup", 2, cx + 300);
    fire("pointerup", 1, cx - 100);
    return { before, after: span() };
  });
  assert.ok(Math.abs(spans.after / spans.before - 0.5) < 1e-6, `span ratio ${spans.after / spans.before}`);
  await page.close();
});

test("surfaces of a vertical group get equal axis widths, and a deleted surface leaves no canvas", async () => {
  const page = await openDemo();
  const r = await page.evaluate(async () => {
    const k = window.chartkit;
    const made = [];
    for (const [i, max] of [[0, 1], [1, 123456789]]) {
      const el = document.createElement("div");
      el.style.cssText = `position:absolute;left:0;width:600px;height:150px;top:${100 + i * 160}px;z-index:10`;
      document.body.appendChild(el);
      const { sciChartSurface: s, wasmContext } = await k.ChartSurface.createSingle(el, { theme: new k.ChartJSLightTheme() });
      s.xAxes.add(new k.NumericAxis(wasmContext, { visibleRange: new k.NumberRange(0, 10) }));
      s.yAxes.add(new k.NumericAxis(wasmContext, { visibleRange: new k.NumberRange(0, max), autoRange: k.EAutoRange.Never }));
      made.push({ s, el });
    }
    const paint = (s) => new Promise((res) => { const h = () => { s.rendered.unsubscribe(h); res(); }; s.rendered.subscribe(h); s.invalidateElement(); });
    await Promise.all(made.map(({ s }) => paint(s)));
    const alone = made.map(({ s }) => s.seriesViewRect.width);
    const group = new k.ChartVerticalGroup();
    for (const { s } of made) group.addSurfaceToGroup(s);
    await Promise.all(made.map(({ s }) => paint(s)));
    await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    const grouped = made.map(({ s }) => s.seriesViewRect.width);
    made[0].s.delete();
    const canvasesLeft = made[0].el.querySelectorAll("canvas").length;
    return { alone, grouped, canvasesLeft, deleted: made[0].s.isDeleted };
  });
  assert.notEqual(r.alone[0], r.alone[1], "different labels need different widths alone");
  assert.equal(r.grouped[0], r.grouped[1]);
  assert.equal(r.grouped[0], Math.min(...r.alone));
  assert.equal(r.canvasesLeft, 0);
  assert.equal(r.deleted, true);
  await page.close();
});

test("a palette provider colours single drawn points and a custom marker is stamped from its sprite", async () => {
  const page = await openDemo();
  const r = await page.evaluate(async () => {
    const k = window.chartkit;
    const d = window.chartkitDemo;
    const ds = d.candleData;
    const xs = ds.getNativeXValues();
    const o = ds.getNativeOpenValues();
    const c = ds.getNativeCloseValues();
    const xc = d.xAxis.getCurrentCoordinateCalculator();
    const yc = d.yAxis.getCurrentCoordinateCalculator();
    const rect = d.surface.seriesViewRect;
    // a candle in view with a tall body
    let target = -1;
    for (let i = ds.count() - 120; i < ds.count() - 20; i++) {
      if (Math.abs(yc.getCoordinate(o[i]) - yc.getCoordinate(c[i])) > 10) { target = i; break; }
    }
    const calls = [];
    class OneBlue extends k.DefaultPaletteProvider {
      overrideFillArgb(x, y, index) {
        calls.push(index);
        return index === target ? 0xff0000ff : undefined;
      }
    }
    d.candles.paletteProvider = new OneBlue();
    class MagentaSquare extends k.BasePointMarker {
      drawSprite(ctx, w, h, stroke, t, fill) {
        ctx.fillStyle = fill;
        ctx.fillRect(ctx.canvas.width / 2 - w / 2, ctx.canvas.height / 2 - h / 2, w, h);
      }
    }
    const price = (d.yAxis.visibleRange.min * 3 + d.yAxis.visibleRange.max) / 4;
    const px = xs[target - 10];
    const points = new k.XyDataSeries(d.surface.wasmContext, { xValues: [px], yValues: [price] });
    d.surface.renderableSeries.add(
      new k.XyScatterRenderableSeries(d.surface.wasmContext, {
        dataSeries: points,
        pointMarker: new MagentaSquare(d.surface.wasmContext, { width: 12, height: 12, fill: "#ff00ff", strokeThickness: 0 }),
      }),
    );
    await new Promise((res) => { const h = () => { d.surface.rendered.unsubscribe(h); res(); }; d.surface.rendered.subscribe(h); d.surface.invalidateElement(); });
    const read = (x, y) => Array.from(d.surface.domCanvas2D.getContext("2d").getImageData(Math.floor(x * devicePixelRatio), Math.floor(y * devicePixelRatio), 1, 1).data);
    const body = read(rect.left + xc.getCoordinate(xs[target]), rect.top + (yc.getCoordinate(o[target]) + yc.getCoordinate(c[target])) / 2);
    const marker = read(rect.left + xc.getCoordinate(px) + 3, rect.top + yc.getCoordinate(price) + 3);
    return { body, marker, calls: calls.length };
  });
  assert.deepEqual(r.body, [0, 0, 255, 255], "the overridden candle is blue");
  assert.deepEqual(r.marker, [255, 0, 255, 255], "the marker sprite is stamped at its point");
  assert.ok(r.calls > 100 && r.calls < 400, `the palette is asked only for drawn points (${r.calls} calls)`);
  await page.close();
});

test("a tick of the forming candle repaints only the live layer; a new candle repaints everything", async () => {
  const page = await openDemo();
  const r = await page.evaluate(async () => {
    const d = window.chartkitDemo;
    const ds = d.candleData;
    const n = ds.count() - 1;
    const frames = () => new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
    await frames();
    const rect = d.surface.seriesViewRect;
    const read = (canvas, x, y) => Array.from(canvas.getContext("2d").getImageData(Math.floor(x * devicePixelRatio), Math.floor(y * devicePixelRatio), 1, 1).data);
    // a mark on the static layer, outside the plot, that only a full paint covers
    const mark = () => {
      const g = d.surface.domCanvas2D.getContext("2d");
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.fillStyle = "#ff00ff";
      g.fillRect(0, 0, 3, 3);
    };
    const marked = () => read(d.surface.domCanvas2D, 1 / devicePixelRatio, 1 / devicePixelRatio).join(",") === "255,0,255,255";
    mark();
    const hi = ds.getNativeHighValues()[n];
    const lo = ds.getNativeLowValues()[n];
    const span = hi - lo;
    // a falling candle over most of its range
    ds.update(n, hi - span * 0.1, hi, lo, lo + span * 0.1);
    await frames();
    const xc = d.xAxis.getCurrentCoordinateCalculator();
    const yc = d.yAxis.getCurrentCoordinateCalculator();
    const x = rect.left + xc.getCoordinate(ds.getNativeXValues()[n]);
    const y = rect.top + yc.getCoordinate((hi + lo) / 2);
    const tick = { markKept: marked(), live: read(d.surface.domCanvasLive, x, y), stat: read(d.surface.domCanvas2D, x, y), bodyPx: yc.getCoordinate(lo) - yc.getCoordinate(hi) };
    ds.append(ds.getNativeXValues()[n] + 60, lo, hi, lo, hi);
    await frames();
    return { tick, markKeptAfterAppend: marked(), down: d.candles.brushDown };
  });
  assert.ok(r.tick.bodyPx > 6, "the candle is tall enough to probe");
  assert.equal(r.tick.markKept, true, "the static layer was not painted again");
  near(r.tick.live, [...hex(r.down), 255], 0, "live layer: the forming candle's new body");
  assert.notDeepEqual(r.tick.stat.slice(0, 3), hex(r.down), "static layer: no candle there");
  assert.equal(r.markKeptAfterAppend, false, "an appended candle repaints the static layer");
  await page.close();
});
