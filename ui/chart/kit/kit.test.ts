import { describe, expect, it } from "vitest";
import { CrossPointMarker, NumberRange, Point, Rect } from "../../chartkit";
import { AxisDragModifier, draggedXSpan, draggedYRange } from "./AxisDragModifier";
import { createColumnPalette, createSignPalette, packArgb, parseHexColor, toIndexSet } from "./palettes";
import { CirclePointMarker, SquarePointMarker, StarPointMarker, TriangleUpPointMarker, createPointMarker } from "./pointMarkers";

const alpha = (argb: number) => argb >>> 24;

describe("column palette", () => {
  it.each([
    { values: [10, 5, 0, 10], alphas: [230, 145, 0, 230] },
    { values: [8, 8, 1e-13], alphas: [230, 230, 0] },
  ])("values $values give alphas $alphas", ({ values, alphas }) => {
    const p = createColumnPalette({ color: "#3366cc" });
    const got = values.map((v, i) => alpha(p.overrideFillArgb(0, v, i) as number));
    expect(got).toEqual(alphas);
  });

  it("keeps the base colour and draws anomalies opaque in their own colour, but a zero anomaly stays transparent", () => {
    const p = createColumnPalette({ color: "#3366cc", anomalyColor: "#ffffff", anomalyIndices: toIndexSet([1, 2]) });
    const first = p.overrideFillArgb(0, 10, 0) as number;
    expect(first & 0xffffff).toBe(0x3366cc);
    expect(p.overrideFillArgb(0, 3, 1)).toBe(packArgb(255, 255, 255, 255));
    expect(p.overrideFillArgb(0, 0, 2)).toBe(0);
  });

  it("takes the alphas from the options", () => {
    const p = createColumnPalette({ color: "#000000", minAlpha: 10, maxAlpha: 20 });
    expect(alpha(p.overrideFillArgb(0, -8, 0) as number)).toBe(20);
  });
});

describe("sign palette and colour helpers", () => {
  it("colours by the sign of the value", () => {
    const p = createSignPalette({ posColor: "#00ff00", negColor: "rgba(255,0,0,0.5)" });
    expect(p.overrideStrokeArgb(0, 0, 0)).toBe(0xff00ff00);
    expect(p.overrideStrokeArgb(0, -1, 0)).toBe(packArgb(128, 255, 0, 0));
  });

  it.each([
    ["#abc", { r: 170, g: 187, b: 204 }],
    ["#11223380", { r: 17, g: 34, b: 51 }],
    ["445566", { r: 68, g: 85, b: 102 }],
  ])("parseHexColor(%s)", (text, rgb) => expect(parseHexColor(text)).toEqual(rgb));

  it("packs a malformed pair as 0", () => {
    const c = parseHexColor("#zz8800");
    expect(packArgb(255, c.r, c.g, c.b)).toBe(0xff008800);
  });

  it("toIndexSet gives nothing for a missing or empty list", () => {
    expect(toIndexSet(undefined)).toBeUndefined();
    expect(toIndexSet([])).toBeUndefined();
    expect([...(toIndexSet([3, 1]) ?? [])]).toEqual([3, 1]);
  });
});

function recordingContext(width: number, height: number) {
  const calls: string[] = [];
  const ctx = {
    canvas: { width, height },
    beginPath: () => calls.push("begin"),
    arc: (x: number, y: number, r: number) => calls.push(`arc ${x} ${y} ${r}`),
    rect: (x: number, y: number, w: number, h: number) => calls.push(`rect ${x} ${y} ${w} ${h}`),
    moveTo: (x: number, y: number) => calls.push(`move ${x.toFixed(2)} ${y.toFixed(2)}`),
    lineTo: (x: number, y: number) => calls.push(`line ${x.toFixed(2)} ${y.toFixed(2)}`),
    closePath: () => {},
    fill: () => calls.push("fill"),
    stroke: () => calls.push("stroke"),
    save: () => {},
    restore: () => {},
  } as unknown as CanvasRenderingContext2D;
  return { ctx, calls };
}

describe("point markers", () => {
  it.each([
    ["triangleUp", TriangleUpPointMarker],
    ["star", StarPointMarker],
    ["square", SquarePointMarker],
    ["cross", CrossPointMarker],
    ["rectangle", CirclePointMarker],
    ["", CirclePointMarker],
    [undefined, CirclePointMarker],
    ["toString", CirclePointMarker],
  ])("shape %s", (shape, cls) => expect(createPointMarker(undefined, shape, {})).toBeInstanceOf(cls));

  it("a circle of size 2 keeps a radius of 2 and a square of size 3 is drawn 4 x 4", () => {
    const c = recordingContext(20, 20);
    new CirclePointMarker(undefined).drawSprite(c.ctx, 2, 2, "", 0, "#fff");
    expect(c.calls).toContain("arc 10 10 2");
    expect(c.calls).not.toContain("stroke");
    const s = recordingContext(20, 20);
    new SquarePointMarker(undefined).drawSprite(s.ctx, 3, 3, "#000", 1, "#fff");
    expect(s.calls).toContain("rect 8 8 4 4");
    expect(s.calls).toContain("stroke");
  });

  it("a star has eight vertices alternating between r and 0.4 r, the first straight up", () => {
    const c = recordingContext(20, 20);
    new StarPointMarker(undefined).drawSprite(c.ctx, 10, 10, "", 0, "#fff");
    const pts = c.calls.filter((x) => x.startsWith("move") || x.startsWith("line"));
    expect(pts).toHaveLength(8);
    expect(pts[0]).toBe("move 10.00 5.00");
    expect(pts[2]).toBe("line 15.00 10.00");
  });
});

describe("axis drag", () => {
  it.each([
    { to: 50, span: 50 },
    { to: 200, span: 200 },
    { to: 100, span: 100 },
    { to: 0, span: 1 },
    { to: -20, span: 1 },
  ])("the x span from 100 px left of the right edge to $to px left of it", ({ to, span }) => {
    const right = 500;
    expect(draggedXSpan(100, right, right - 100, right - to)).toBeCloseTo(span);
  });

  it("never makes the x span smaller than 1e-6 nor larger than a hundred times", () => {
    expect(draggedXSpan(1e-5, 500, 0, 500)).toBe(1e-6);
    expect(draggedXSpan(10, 1000, 999, -100000)).toBe(1000);
  });

  it.each([
    { dy: 0, range: [90, 110] },
    { dy: 0.2, range: [80, 120] },
    { dy: 0.36, range: [0, 200] },
    { dy: 0.5, range: [0, 200] },
    { dy: -0.1, range: [92, 108] },
  ])("the y range after a drag of $dy of the plot height", ({ dy, range }) => {
    const r = draggedYRange({ min: 90, max: 110 }, 100, 100 + dy * 400, 400, 2.5);
    expect(r.min).toBeCloseTo(range[0], 2);
    expect(r.max).toBeCloseTo(range[1], 2);
  });

  function fakeSurface() {
    const axis = (rect: Rect, range: NumberRange) => ({ viewRect: rect, visibleRange: range });
    const x = axis(new Rect(0, 300, 400, 20), new NumberRange(1000, 2000));
    const y = axis(new Rect(400, 0, 60, 300), new NumberRange(90, 110));
    return { xAxes: [x], yAxes: [y], modifiers: [], seriesViewRect: new Rect(0, 0, 400, 300), invalidate: () => {}, zoomExtents: () => {}, x, y };
  }
  const args = (x: number, y: number) => ({ mousePoint: new Point(x, y), handled: false }) as never;

  it("drags the time axis with its right edge fixed, and ends on mouse up", () => {
    const s = fakeSurface();
    const m = new AxisDragModifier();
    m.attach(s as never);
    m.modifierMouseDown(args(300, 310));
    m.modifierMouseMove(args(350, 310));
    expect([s.x.visibleRange.min, s.x.visibleRange.max]).toEqual([1500, 2000]);
    m.modifierMouseMove(args(300, 310));
    expect([s.x.visibleRange.min, s.x.visibleRange.max]).toEqual([1000, 2000]);
    m.modifierMouseUp(args(300, 310));
    m.modifierMouseMove(args(100, 310));
    expect(s.x.visibleRange.min).toBe(1000);
  });

  it("does nothing outside the axes or without valid ranges", () => {
    const s = fakeSurface();
    const m = new AxisDragModifier();
    m.attach(s as never);
    m.modifierMouseDown(args(100, 100));
    expect(m.drag).toBeNull();
    s.x.visibleRange = { min: NaN, max: 5 } as never;
    m.modifierMouseDown(args(420, 100));
    expect(m.drag).toBeNull();
  });

  it("a mouse leave ends the drag of the price axis", () => {
    const s = fakeSurface();
    const m = new AxisDragModifier();
    m.attach(s as never);
    m.modifierMouseDown(args(420, 100));
    expect(m.drag?.target).toBe("y");
    m.modifierMouseMove(args(420, 160));
    expect(s.y.visibleRange.max).toBeCloseTo(120);
    m.modifierMouseLeave(args(420, 160));
    expect(m.drag).toBeNull();
  });
});
