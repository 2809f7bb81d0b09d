import { describe, expect, it } from "vitest";
import { DrawKind, DrawList, DrawOp, renderDrawList, scaledTransform } from "./drawList";

/** Records the path figures and how each was finished (stroke with its width, or fill). */
function recorder(scale = 1, globalAlpha = 1) {
  const out = {
    globalAlpha,
    lineWidth: 1,
    lineJoin: "miter",
    lineCap: "butt",
    strokeStyle: "",
    fillStyle: "",
    lineDashOffset: 0,
    figures: [] as [number, number][][],
    calls: [] as string[],
    getTransform: () => ({ a: scale, b: 0, c: 0, d: scale, e: 0, f: 0.5 }),
    setLineDash: () => {},
    beginPath: () => (out.figures = []),
    moveTo: (x: number, y: number) => out.figures.push([[x, y]]),
    lineTo: (x: number, y: number) => out.figures[out.figures.length - 1].push([x, y]),
    closePath: () => {},
    stroke: () => out.calls.push(`stroke ${out.lineWidth} ${out.strokeStyle} x${out.figures.length}`),
    fill: () => out.calls.push(`fill ${out.fillStyle} x${out.figures.length}`),
  };
  return out;
}

function line(kind: DrawKind, style: string, width: number, nums: number[], dash: number[] = []): DrawList {
  const op = new DrawOp(kind, style);
  op.lineWidth = width;
  op.dash = dash;
  for (let i = 0; i < nums.length; i += 2) op.push2(nums[i], nums[i + 1]);
  const l = new DrawList();
  l.push(op);
  return l;
}

const near = (a: [number, number][], b: [number, number][]) => a.length === b.length && a.every((p, i) => Math.hypot(p[0] - b[i][0], p[1] - b[i][1]) < 1e-9);

describe("lines wider than a device pixel", () => {
  it.each([
    ["an opaque 1.5 px line: two hairlines", 1, 1, "#a855f7", 1.5, [], "stroke 1 #a855f7 x2"],
    ["a 1 px line at ratio 2: stroked", 2, 1, "#a855f7", 1, [], "stroke 1 #a855f7 x1"],
    ["an opaque 1.5 px line at ratio 2 (3 device px): its outline filled", 2, 1, "#a855f7", 1.5, [], "fill #a855f7 x1"],
    ["an opaque 4 px line: its outline filled", 1, 1, "#a855f7", 4, [], "fill #a855f7 x1"],
    ["a see-through glow: its outline filled", 1, 1, "#a855f730", 1.5, [], "fill #a855f730 x1"],
    ["an opaque line under a series opacity: its outline filled", 1, 0.5, "#a855f7", 1.5, [], "fill #a855f7 x1"],
    ["a dashed line: stroked", 1, 1, "#a855f7", 1.5, [4, 2], "stroke 1.5 #a855f7 x1"],
    ["a one-pixel line: stroked", 1, 1, "#a855f7", 1, [], "stroke 1 #a855f7 x1"],
  ])("%s", (_what, scale, alpha, style, width, dash, call) => {
    const ctx = recorder(scale, alpha);
    renderDrawList(ctx as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, style, width, [0, 10, 10, 10, 20, 10], dash));
    expect(ctx.calls).toEqual([call]);
  });

  it("spreads the hairlines of a straight line over its width less a pixel, half a pixel apart, and outlines it as a rectangle", () => {
    const ctx = recorder();
    renderDrawList(ctx as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, "#fff", 2, [0, 10, 10, 10, 20, 10]));
    expect(ctx.figures.length).toBe(3);
    expect([9.5, 10, 10.5].every((y, i) => near(ctx.figures[i], [[0, y], [10, y], [20, y]]))).toBe(true);
    const band = recorder();
    renderDrawList(band as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, "#ffffff40", 3, [0, 10, 10, 10, 20, 10]));
    expect(near(band.figures[0], [[0, 11.5], [10, 11.5], [20, 11.5], [20, 8.5], [10, 8.5], [0, 8.5]])).toBe(true);
  });

  it.each([
    ["ratio 1", 1, [[0, 12.5], [10, 12.5], [20, 12.5], [20, 7.5], [10, 7.5], [0, 7.5]]],
    ["ratio 2", 2, [[0, 12.25], [10, 12.25], [20, 12.25], [20, 7.75], [10, 7.75], [0, 7.75]]],
  ])("puts the points of a glow four or more device pixels wide on whole device rows (%s)", (_what, scale, figure) => {
    // the context is offset by half a device pixel; the line lies a tenth of a pixel below 10
    const glow = recorder(scale);
    renderDrawList(glow as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, "#ffffff40", 4.5, [0, 10.1, 10, 10.1, 20, 10.1]));
    expect(near(glow.figures[0], figure as [number, number][])).toBe(true);
  });

  it("rounds the outside of a sharp turn at half the width from the point, and keeps stretches and segments apart", () => {
    const ctx = recorder();
    // up to a peak and down again, then a pen lift and a second stretch
    renderDrawList(ctx as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, "#ffffff40", 3, [0, 20, 10, 0, 20, 20, NaN, NaN, 30, 5, 40, 5]));
    expect(ctx.figures.length).toBe(2);
    const peak = ctx.figures[0].filter(([x, y]) => Math.abs(Math.hypot(x - 10, y) - 1.5) < 1e-9 && y < 0);
    expect(peak.length).toBeGreaterThanOrEqual(3);
    const segs = recorder();
    renderDrawList(segs as unknown as CanvasRenderingContext2D, line(DrawKind.Segments, "#ffffff40", 4, [0, 0, 10, 0, 10, 0, 10, 10]));
    expect(segs.calls).toEqual(["fill #ffffff40 x2"]);
  });

  it.each([
    // opaque and two pixels wide: the segments three times over, offset along their normals
    ["as side-by-side hairlines", "#ffffff", 2, [
      [[0, -0.5], [10, -0.5]], [[10.5, 0], [10.5, 10]],
      [[0, 0], [10, 0]], [[10, 0], [10, 10]],
      [[0, 0.5], [10, 0.5]], [[9.5, 0], [9.5, 10]],
    ]],
    // see-through: one closed figure per segment, left side forwards, right side backwards
    ["as outlines", "#ffffff40", 3, [
      [[0, 1.5], [10, 1.5], [10, -1.5], [0, -1.5]],
      [[8.5, 0], [8.5, 10], [11.5, 10], [11.5, 0]],
    ]],
  ])("offsets each segment along its own normal and skips one of no length (%s)", (_what, style, width, figures) => {
    const ctx = recorder();
    // along x, a segment of no length, then down y
    renderDrawList(ctx as unknown as CanvasRenderingContext2D, line(DrawKind.Segments, style, width, [0, 0, 10, 0, 5, 5, 5, 5, 10, 0, 10, 10]));
    expect(ctx.figures.length).toBe(figures.length);
    expect(figures.every((f, i) => near(ctx.figures[i], f as [number, number][]))).toBe(true);
  });

  it.each([
    ["a glow at ratio 1", 1, "#ffffff40", 4.5],
    ["a glow at ratio 2", 2, "#ffffff40", 4.5],
    ["hairlines at ratio 1", 1, "#ffffff", 2],
  ])("draws the same from a transform it is given as from the one it reads (%s)", (_what, scale, style, width) => {
    const nums = [0, 10.1, 10, 4.3, 20, 12.7, 30, 12.7];
    const read = recorder(scale);
    renderDrawList(read as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, style, width, nums));
    const given = recorder(scale);
    given.getTransform = () => {
      throw new Error("read the transform it was given");
    };
    // the recorder's transform: scaled by `scale`, half a device pixel down
    renderDrawList(given as unknown as CanvasRenderingContext2D, line(DrawKind.Polyline, style, width, nums), scaledTransform(scale, 0.5 / scale));
    expect(given.calls).toEqual(read.calls);
    expect(given.figures.length).toBe(read.figures.length);
    expect(given.figures.every((f, i) => near(f, read.figures[i]))).toBe(true);
  });
});
