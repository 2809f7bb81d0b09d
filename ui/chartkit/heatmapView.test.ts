import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { NumberRange, Rect } from "./core";
import { CoordinateCalculator } from "./coords";
import { UniformHeatmapDataSeries } from "./data";
import { HeatmapColorMap, UniformHeatmapRenderableSeries } from "./heatmap";
import type { RenderPass } from "./series/base";

/** What a context was asked to draw: the images with their arguments and the transform at the time. */
type Draw = { image: unknown; args: number[]; transform: number[] };

/** A canvas whose context records the images drawn into it. */
function fakeCanvas() {
  const draws: Draw[] = [];
  let transform = [1, 0, 0, 1, 0, 0];
  const stack: number[][] = [];
  const ctx = {
    draws,
    fillStyle: "",
    globalAlpha: 1,
    imageSmoothingEnabled: true,
    setTransform: (...m: number[]) => (transform = m),
    save: () => stack.push(transform),
    restore: () => (transform = stack.pop()!),
    fillRect: () => {},
    clearRect: () => {},
    createImageData: (w: number, h: number) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4) }),
    putImageData: () => {},
    drawImage: (image: unknown, ...args: number[]) => draws.push({ image, args, transform }),
  };
  const canvas = { width: 0, height: 0, ctx, getContext: () => ctx };
  return canvas;
}
type FakeCanvas = ReturnType<typeof fakeCanvas>;

beforeAll(() => {
  vi.stubGlobal("document", { createElement: () => fakeCanvas() });
});
afterAll(() => {
  vi.unstubAllGlobals();
});

// a 40 x 20 grid of cells 1 wide and 1 high from (0, 0); the plot shows x 10..30 and y 5..15 over 400 x 200 px
const PLOT = new Rect(6, 6, 400, 200);
function series(smooth = false) {
  const z = Array.from({ length: 20 }, (_, r) => Array.from({ length: 40 }, (_, c) => (r * 40 + c) % 7));
  const data = new UniformHeatmapDataSeries(undefined, { xStart: 0, xStep: 1, yStart: 0, yStep: 1, zValues: z });
  const s = new UniformHeatmapRenderableSeries(undefined, { dataSeries: data as never, colorMap: new HeatmapColorMap({ minimum: 0, maximum: 6 }), useLinearTextureFiltering: smooth });
  const host = { invalidate: vi.fn() };
  s.attach(host);
  return { s, host };
}
function frame(s: UniformHeatmapRenderableSeries, x0: number, y = [5, 15], rect = PLOT, span = 20) {
  const ctx = fakeCanvas().ctx;
  const pass: RenderPass = {
    ctx: ctx as unknown as CanvasRenderingContext2D,
    rect,
    xCalc: new CoordinateCalculator(x0, x0 + span, rect.width, false),
    yCalc: new CoordinateCalculator(y[0], y[1], rect.height, true),
    xRange: new NumberRange(x0, x0 + span),
    dpr: 1,
    backdrop: "#111111",
  };
  s.paintFull(pass, null);
  expect(ctx.draws).toHaveLength(1);
  return ctx.draws[0];
}
/** The drawing at scale the series keeps (the one image its copies are drawn from). */
const copied = (d: Draw) => d.image as FakeCanvas;

describe("heatmap cells copied at the view's scale", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it("samples the bitmap until two frames share the scale, then copies one drawing pixel for pixel as the view moves sideways", () => {
    const { s, host } = series();
    // first frame: the view's cells sampled from the bitmap (a source part onto a destination box)
    expect(frame(s, 10).args).toHaveLength(8);
    // the same scale again: one drawing of the cells over the plot and half its width either side
    const a = frame(s, 10);
    expect(a.args).toEqual([6 - 200, 6]);
    expect(a.transform).toEqual([1, 0, 0, 1, 0, 0]);
    const drawing = copied(a);
    expect([drawing.width, drawing.height]).toEqual([800, 200]);
    expect(drawing.ctx.draws).toHaveLength(1);
    // two cells (40 px) to the left: the same drawing 40 px to the right, nothing drawn anew
    const b = frame(s, 8);
    expect([b.image, b.args]).toEqual([drawing, [6 - 200 + 40, 6]]);
    expect(drawing.ctx.draws).toHaveLength(1);
    expect(vi.getTimerCount()).toBe(0);
    // a move by a fraction of a pixel copies to the nearest pixel, and a little later the cells are drawn anew where the view is
    const c = frame(s, 8 - 0.0125);
    expect(c.args).toEqual([6 - 200 + 40, 6]);
    expect(vi.getTimerCount()).toBe(1);
    vi.runAllTimers();
    expect(host.invalidate).toHaveBeenCalled();
    const d = frame(s, 8 - 0.0125);
    expect(d.args).toEqual([6 - 200, 6]);
    expect(drawing.ctx.draws).toHaveLength(2);
    // past the drawing's margin the cells are drawn anew around the plot
    frame(s, 30);
    expect(drawing.ctx.draws).toHaveLength(3);
    s.delete();
  });

  it.each([
    ["a vertical zoom", (s: UniformHeatmapRenderableSeries) => frame(s, 10, [4, 15])],
    ["a horizontal zoom", (s: UniformHeatmapRenderableSeries) => frame(s, 10, [5, 15], PLOT, 19)],
    ["a vertical pan", (s: UniformHeatmapRenderableSeries) => frame(s, 10, [6, 16])],
    ["a resized plot", (s: UniformHeatmapRenderableSeries) => frame(s, 10, [5, 15], new Rect(6, 6, 390, 200))],
  ])("samples the bitmap in the first frame of %s, and copies again from the second", (_what, changed) => {
    const { s } = series();
    frame(s, 10);
    expect(frame(s, 10).args).toHaveLength(2);
    expect(changed(s).args).toHaveLength(8);
    expect(changed(s).args).toHaveLength(2);
    s.delete();
  });

  it("samples the bitmap always with smoothing", () => {
    const { s } = series(true);
    for (const x of [10, 10, 8]) expect(frame(s, x).args).toHaveLength(8);
    s.delete();
  });
});

describe("a heatmap that covers the plot", () => {
  const pass = (x0: number, span: number, y: number[]): Omit<RenderPass, "ctx"> => ({
    rect: PLOT,
    xCalc: new CoordinateCalculator(x0, x0 + span, PLOT.width, false),
    yCalc: new CoordinateCalculator(y[0], y[1], PLOT.height, true),
    xRange: new NumberRange(x0, x0 + span),
    dpr: 1,
  });
  it.each([
    ["inside the grid", pass(10, 20, [5, 15]), true],
    ["wider than the grid", pass(-10, 60, [5, 15]), false],
    ["above the grid", pass(10, 20, [15, 25]), false],
    ["at the grid's edges", pass(0, 40, [0, 20]), true],
  ])("a view %s: %s", (_what, p, covers) => {
    const { s } = series();
    expect(s.coversPlot(p, "#111111")).toBe(covers);
    s.delete();
  });
});
