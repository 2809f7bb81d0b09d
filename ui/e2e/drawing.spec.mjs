// The drawing layer over a chart kit surface, on its harness page served by the real
// backend (pointed at the fake market-data server): placing with the magnet, dragging,
// undo and redo, inline text, the eraser, reloads, wheel zoom in drawing mode, the
// group transform while the chart pans, and keys typed into fields.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startFakeZuv, startServe, launchBrowser, until } from "./harness.mjs";

const VIEW = { width: 1400, height: 800 };
let fake;
let serve;
let context;

before(async () => {
  fake = await startFakeZuv();
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin });
  context = await launchBrowser();
});

after(async () => {
  await context?.close();
  serve?.stop();
  fake?.stop();
});

async function openHarness(page, { fresh = true } = {}) {
  const errors = [];
  page.on("pageerror", (e) => errors.push(e.message));
  await page.goto(`${serve.origin}/drawing/harness/drawing-harness.html`);
  if (fresh) {
    await page.evaluate(() => localStorage.clear());
    await page.reload();
  }
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready" && !!window.drawingHarness.view?.(), null, { timeout: 20000 });
  return errors;
}

async function newPage() {
  const page = await context.newPage();
  await page.setViewportSize(VIEW);
  return page;
}

const shapes = (page) => page.evaluate(() => window.drawingHarness.shapes());
const settings = (page) => page.evaluate(() => window.drawingHarness.settings());
const arm = (page, tool, extra = {}) => page.evaluate(([tool, extra]) => window.drawingHarness.setSettings({ enabled: true, tool, ...extra }), [tool, extra]);
/** Page coordinates of a bar's high, `above` px higher, and the bar itself. */
const barPoint = (page, index, above = 0) =>
  page.evaluate(
    ([index, above]) => {
      const h = window.drawingHarness;
      const bars = h.bars;
      const b = bars[bars.length + index];
      const at = h.toClient(b.x, b.h);
      return { x: at.x, y: at.y - above, bar: b };
    },
    [index, above],
  );
const frame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

test("a trend line placed with the magnet snaps to bars, drags, and undoes and redoes", async () => {
  const page = await newPage();
  const errors = await openHarness(page);
  await arm(page, "trendline", { magnet: true });
  const a = await barPoint(page, -60, 8);
  const b = await barPoint(page, -20, 8);
  await page.mouse.click(a.x + 1, a.y);
  await page.mouse.move(b.x, b.y);
  await page.mouse.click(b.x + 1, b.y);
  await until(async () => (await shapes(page)).length === 1, { what: "the placed line" });
  const [line] = await shapes(page);
  assert.equal(line.type, "trendline");
  assert.deepEqual(line.p1, { x: a.bar.x, y: a.bar.h });
  assert.deepEqual(line.p2, { x: b.bar.x, y: b.bar.h });
  // placing returned to the cursor and selected the new line
  const s = await settings(page);
  assert.equal(s.enabled, false);
  assert.equal(s.tool, "cursor");
  assert.equal(await page.getAttribute(".drawing-layer", "data-selection"), line.id);
  // the selected line's style is what the next trend line starts from
  await until(async () => (await page.evaluate(() => window.drawingHarness.lastApplied()))?.trendline?.stroke === line.style.stroke, { what: "the remembered style" });

  // drag the line by its body
  const mid = { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 + 8 };
  await page.mouse.move(mid.x, mid.y);
  await frame(page);
  await page.mouse.down();
  for (let i = 1; i <= 5; i++) await page.mouse.move(mid.x + i * 20, mid.y + i * 10);
  await page.mouse.up();
  await until(async () => (await shapes(page))[0].p1.x !== line.p1.x, { what: "the moved line" });
  const [moved] = await shapes(page);
  assert.ok(moved.p1.x > line.p1.x && moved.p1.y < line.p1.y, "moved right and down");
  assert.ok(Math.abs(moved.p2.x - moved.p1.x - (line.p2.x - line.p1.x)) < 1e-6, "kept its length in time");

  await page.keyboard.press("Control+z");
  await until(async () => (await shapes(page))[0].p1.x === line.p1.x, { what: "the undone drag" });
  assert.deepEqual((await shapes(page))[0], line);
  await page.keyboard.press("Control+Shift+z");
  await until(async () => (await shapes(page))[0].p1.x === moved.p1.x, { what: "the redone drag" });
  await page.keyboard.press("Control+z");
  await page.keyboard.press("Control+z");
  await until(async () => (await shapes(page)).length === 0, { what: "the undone placement" });
  assert.deepEqual(errors, []);
  await page.close();
});

test("inline text is typed in place and painted as text, never as markup", async () => {
  const page = await newPage();
  const errors = await openHarness(page);
  await arm(page, "text");
  const p = await barPoint(page, -40, 60);
  await page.mouse.click(p.x, p.y);
  const editor = page.locator(".drawing-text-editor");
  await editor.waitFor();
  const typed = '<img src=x onerror="window.__owned=1">Hi <b>there</b>';
  await editor.fill(typed);
  await editor.press("Enter");
  await until(async () => (await shapes(page))[0]?.text === typed, { what: "the committed text" });
  assert.equal(await editor.count(), 0);
  assert.equal(await page.locator(".drawing-layer img, .drawing-layer b").count(), 0);
  assert.equal(await page.evaluate(() => window.__owned), undefined);

  // a blank text falls back to the default label; Escape drops an edit
  await page.mouse.dblclick(p.x + 10, p.y);
  await editor.waitFor();
  await editor.fill("   ");
  await editor.press("Enter");
  await until(async () => (await shapes(page))[0]?.text === "Текст", { what: "the fallback text" });
  await page.mouse.dblclick(p.x + 10, p.y);
  await editor.fill("dropped");
  await editor.press("Escape");
  assert.equal((await shapes(page))[0].text, "Текст");
  assert.deepEqual(errors, []);
  await page.close();
});

test("the eraser removes the shape under the pointer and nothing on empty space", async () => {
  const page = await newPage();
  await openHarness(page);
  const v = await page.evaluate(() => window.drawingHarness.view());
  const mid = (v.y.min + v.y.max) / 2;
  await page.evaluate((mid) => {
    window.drawingHarness.setShapes([
      { id: "d-1", type: "hline-shape", y: mid, style: { disableSelection: true } },
      { id: "d-2", type: "hline-shape", y: mid, style: {} },
    ]);
  }, mid);
  await arm(page, "eraser");
  const at = await page.evaluate((mid) => window.drawingHarness.toClient(window.drawingHarness.view().x.min, mid), mid);
  // empty space, far from both lines
  await page.mouse.click(at.x + 200, at.y - 200);
  assert.equal((await shapes(page)).length, 2);
  await page.mouse.click(at.x + 200, at.y);
  await until(async () => (await shapes(page)).length === 1, { what: "the first erase" });
  assert.equal((await shapes(page))[0].id, "d-1");
  await page.mouse.click(at.x + 200, at.y);
  await until(async () => (await shapes(page)).length === 0, { what: "the unselectable line erased" });
  assert.equal((await settings(page)).tool, "eraser");
  await page.close();
});

test("a placed shape survives a reload, with drawing mode off", async () => {
  const page = await newPage();
  await openHarness(page);
  await arm(page, "hline", { keepDrawing: true });
  const p = await barPoint(page, -30, 40);
  await page.mouse.click(p.x, p.y);
  await until(async () => (await shapes(page)).length === 1, { what: "the placed level" });
  const before = await shapes(page);
  assert.equal((await settings(page)).enabled, true);
  await page.reload();
  await page.waitForFunction(() => document.getElementById("status")?.textContent === "ready" && !!window.drawingHarness.view?.());
  assert.deepEqual(await shapes(page), before);
  const s = await settings(page);
  assert.equal(s.enabled, false);
  assert.equal(s.tool, "cursor");
  assert.equal(s.keepDrawing, true);
  await page.close();
});

test("a wheel turn over the layer in drawing mode still zooms the chart", async () => {
  const page = await newPage();
  await openHarness(page);
  await arm(page, "rectangle");
  const span = () => page.evaluate(() => {
    const r = window.drawingHarness.xAxis.visibleRange;
    return r.max - r.min;
  });
  const before = await span();
  const p = await barPoint(page, -30, 0);
  await page.mouse.move(p.x, p.y);
  await page.mouse.wheel(0, -300);
  await until(async () => (await span()) !== before, { what: "the zoomed chart" });
  assert.ok((await span()) < before, "zoomed in");
  assert.equal((await shapes(page)).length, 0);
  await page.close();
});

test("the drawings follow the chart through the group transform while it pans", async () => {
  const page = await newPage();
  await openHarness(page);
  const v = await page.evaluate(() => window.drawingHarness.view());
  await page.evaluate((v) => window.drawingHarness.setShapes([{ id: "d-1", type: "hline-shape", y: (v.y.min + v.y.max) / 2, style: {} }]), v);
  await frame(page);
  const seen = await page.evaluate(() => {
    const h = window.drawingHarness;
    const r = h.xAxis.visibleRange;
    const span = r.max - r.min;
    // the pan moves the range by a tenth of its span before the layer's props catch up
    h.xAxis.visibleRange = new r.constructor(r.min + span / 10, r.max + span / 10);
    const canvas = document.querySelector(".drawing-shapes");
    return { during: canvas.style.transform, width: h.view().plot.width };
  });
  const m = /^matrix\(([^)]+)\)$/.exec(seen.during);
  assert.ok(m, `a transform during the pan: ${seen.during}`);
  const [sx, , , sy, tx, ty] = m[1].split(",").map(Number);
  assert.ok(Math.abs(sx - 1) < 1e-9 && Math.abs(sy - 1) < 1e-9 && Math.abs(ty) < 1e-9);
  assert.ok(Math.abs(tx + seen.width / 10) < 0.01, `tx ${tx} for width ${seen.width}`);
  // once the props have caught up the group is painted in place again
  await until(() => page.evaluate(() => document.querySelector(".drawing-shapes").style.transform === ""), { what: "the removed transform" });
  await page.close();
});

test("drawing keys typed into a field, or on a hidden chart, leave the drawings alone", async () => {
  const page = await newPage();
  await openHarness(page);
  const v = await page.evaluate(() => window.drawingHarness.view());
  const t = (v.x.min + v.x.max) / 2;
  const pr = (v.y.min + v.y.max) / 2;
  await page.evaluate(([t, pr]) => window.drawingHarness.setShapes([{ id: "d-1", type: "iconStar", point: { x: t, y: pr }, style: {} }]), [t, pr]);
  // shapes are selectable again once a cursor is chosen
  await arm(page, "cursor");
  await frame(page);
  const at = await page.evaluate(([t, pr]) => window.drawingHarness.toClient(t, pr), [t, pr]);
  await page.mouse.move(at.x, at.y);
  await frame(page);
  await page.mouse.click(at.x, at.y);
  await until(async () => (await page.getAttribute(".drawing-layer", "data-selection")) === "d-1", { what: "the selection" });

  await page.fill("#field", "abc");
  await page.focus("#field");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Delete");
  await page.keyboard.press("Control+v");
  assert.equal(await page.inputValue("#field"), "ab");
  assert.equal((await shapes(page)).length, 1);

  await page.evaluate(() => document.activeElement.blur());
  await page.evaluate(() => (document.getElementById("chart").style.display = "none"));
  await page.keyboard.press("Delete");
  await frame(page);
  assert.equal((await shapes(page)).length, 1);

  await page.evaluate(() => (document.getElementById("chart").style.display = ""));
  await page.keyboard.press("Delete");
  await until(async () => (await shapes(page)).length === 0, { what: "the deletion on the visible chart" });
  await page.close();
});

test("copy, paste, duplicate and nudge move the right shapes by the right steps", async () => {
  const page = await newPage();
  await openHarness(page);
  const v = await page.evaluate(() => window.drawingHarness.view());
  const span = v.x.max - v.x.min;
  const pspan = v.y.max - v.y.min;
  const t = v.x.min + span * 0.3;
  const p = v.y.min + pspan * 0.5;
  const place = (list) => page.evaluate((list) => window.drawingHarness.setShapes(list), list);
  const clickAt = async (t, p, ctrl = false) => {
    const at = await page.evaluate(([t, p]) => window.drawingHarness.toClient(t, p), [t, p]);
    await page.mouse.move(at.x, at.y);
    await frame(page);
    if (ctrl) await page.keyboard.down("Control");
    await page.mouse.click(at.x, at.y);
    if (ctrl) await page.keyboard.up("Control");
  };
  const selection = () => page.getAttribute(".drawing-layer", "data-selection");
  await place([{ id: "d-1", type: "iconStar", point: { x: t, y: p }, style: {} }]);
  await arm(page, "cursor");
  await clickAt(t, p);
  await until(async () => (await selection()) === "d-1", { what: "the selection" });

  await page.keyboard.press("Control+c");
  await page.keyboard.press("Control+v");
  await page.keyboard.press("Control+v");
  await until(async () => (await shapes(page)).length === 3, { what: "two pastes" });
  const [, a, b] = await shapes(page);
  assert.match(a.id, /^d-\d+-[0-9a-z]{4}$/);
  assert.ok(Math.abs(a.point.x - (t + span * 0.03)) < 1e-6 && Math.abs(b.point.x - (t + span * 0.06)) < 1e-6, "3 % and 6 % right");
  assert.ok(Math.abs(b.point.y - (p - pspan * 0.06)) < 1e-6, "6 % down");
  assert.equal(await selection(), b.id);
  await page.keyboard.press("Control+d");
  await until(async () => (await shapes(page)).length === 4, { what: "the duplicate" });
  const dup = (await shapes(page))[3];
  assert.ok(Math.abs(dup.point.x - (b.point.x + span * 0.02)) < 1e-6, "2 % right");
  assert.equal(await selection(), dup.id);

  // a locked shape selected with an unlocked one stays put on a nudge; Delete removes both
  const far = v.x.min + span * 0.7;
  await place([
    { id: "d-1", type: "iconStar", point: { x: t, y: p }, style: {} },
    { id: "d-2", type: "iconFlag", point: { x: far, y: p }, style: {}, locked: true },
    { id: "d-3", type: "iconHeart", point: { x: t, y: v.y.min + pspan * 0.1 }, style: {} },
  ]);
  await clickAt(t, p);
  await clickAt(far, p, true);
  await until(async () => (await selection()) === "d-1,d-2", { what: "two selected" });
  await page.keyboard.press("ArrowRight");
  await until(async () => (await shapes(page))[0].point.x !== t, { what: "the nudge" });
  const after = await shapes(page);
  assert.ok(Math.abs(after[0].point.x - (t + (span / Math.max(10, v.w)) * 8)) < 1e-6, "8 px right");
  assert.equal(after[1].point.x, far);
  assert.equal(after[2].point.x, t);
  await page.keyboard.press("Delete");
  await until(async () => (await shapes(page)).length === 1, { what: "the deletion" });
  assert.equal((await shapes(page))[0].id, "d-3");
  await page.close();
});

test("paths end on a double-click without duplicate points, channels on Enter, boxes reshape by a corner", async () => {
  const page = await newPage();
  await openHarness(page);
  const v = await page.evaluate(() => window.drawingHarness.view());
  const to = (fx, fy) => page.evaluate(([fx, fy]) => {
    const h = window.drawingHarness;
    const w = h.view();
    return h.toClient(w.x.min + (w.x.max - w.x.min) * fx, w.y.min + (w.y.max - w.y.min) * fy);
  }, [fx, fy]);
  await arm(page, "polyline", { magnet: false, keepDrawing: true });
  for (const [fx, fy] of [[0.2, 0.2], [0.3, 0.5]]) {
    const q = await to(fx, fy);
    await page.mouse.click(q.x, q.y);
  }
  const end = await to(0.4, 0.3);
  await page.mouse.dblclick(end.x, end.y);
  await until(async () => (await shapes(page)).length === 1, { what: "the path" });
  assert.equal((await shapes(page))[0].points.length, 3, JSON.stringify((await shapes(page))[0].points));

  await arm(page, "parallelChannel", { magnet: false, keepDrawing: true });
  for (const [fx, fy] of [[0.5, 0.2], [0.7, 0.3]]) {
    const q = await to(fx, fy);
    await page.mouse.click(q.x, q.y);
  }
  const third = await to(0.6, 0.6);
  await page.mouse.move(third.x, third.y);
  await page.keyboard.press("Enter");
  await until(async () => (await shapes(page)).length === 2, { what: "the channel" });
  assert.equal((await shapes(page))[1].points.length, 3);

  // Escape right after two clicks discards the channel: only two distinct points
  for (const [fx, fy] of [[0.5, 0.8], [0.7, 0.9]]) {
    const q = await to(fx, fy);
    await page.mouse.click(q.x, q.y);
  }
  await page.keyboard.press("Escape");
  await frame(page);
  assert.equal((await shapes(page)).length, 2);

  // a rectangle, its corner dragged and released outside the chart; one undo restores it
  await arm(page, "rectangle", { magnet: false, keepDrawing: false });
  const r1 = await to(0.1, 0.9);
  const r2 = await to(0.2, 0.7);
  await page.mouse.click(r1.x, r1.y);
  await page.mouse.click(r2.x, r2.y);
  await until(async () => (await shapes(page)).length === 3, { what: "the rectangle" });
  const rect = (await shapes(page))[2];
  await page.mouse.move(r2.x, r2.y);
  await frame(page);
  await page.mouse.down();
  await page.mouse.move(r2.x + 40, r2.y + 30);
  await page.mouse.move(r2.x + 80, 5);
  await page.mouse.up();
  await until(async () => (await shapes(page))[2].p2.x !== rect.p2.x, { what: "the reshaped rectangle" });
  const reshaped = (await shapes(page))[2];
  // the lower right corner went to the pointer's time and price; the other corner stayed
  assert.ok(reshaped.p2.x > rect.p2.x && reshaped.p2.y > rect.p2.y, "right edge and bottom moved");
  assert.deepEqual(reshaped.p1, rect.p1);
  await page.keyboard.press("Control+z");
  await until(async () => JSON.stringify((await shapes(page))[2]) === JSON.stringify(rect), { what: "the undone reshape" });
  await page.close();
});
