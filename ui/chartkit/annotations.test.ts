import { describe, expect, it } from "vitest";
import { AnnotationBase, BoxAnnotation, CustomAnnotation, HorizontalLineAnnotation, LineAnnotation, TextAnnotation } from "./annotations";
import { ECoordinateMode } from "./core";
import { Rect } from "./core";
import { CoordinateCalculator } from "./coords";

/** A context that keeps the stroke settings, counts saves and records each stroke's settings. */
function fakeContext() {
  let dash: number[] = [7, 3];
  const c = {
    strokeStyle: "#123456",
    lineWidth: 2.5,
    fillStyle: "#000000",
    font: "",
    textBaseline: "alphabetic",
    textAlign: "start",
    saves: 0,
    restores: 0,
    strokes: [] as { style: string; width: number; dash: number[] }[],
    clips: 0,
    save: () => void c.saves++,
    rect: () => {},
    clip: () => void c.clips++,
    restore: () => void c.restores++,
    getLineDash: () => [...dash],
    setLineDash: (d: number[]) => void (dash = [...d]),
    beginPath: () => {},
    moveTo: () => {},
    lineTo: () => {},
    stroke: () => void c.strokes.push({ style: c.strokeStyle, width: c.lineWidth, dash: [...dash] }),
    fillRect: () => {},
    fillText: () => {},
    measureText: (t: string) => ({ width: 6 * t.length }),
  };
  return { c, dash: () => dash };
}

const pass = (ctx: unknown) => ({
  ctx: ctx as CanvasRenderingContext2D,
  rect: new Rect(0, 0, 200, 100),
  xCalc: new CoordinateCalculator(0, 1, 200, false),
  yCalc: new CoordinateCalculator(0, 100, 100, true),
  yAxisRect: new Rect(200, 0, 50, 100),
  yLabel: (v: number) => String(v),
});

describe("horizontal line annotation", () => {
  it.each([
    ["a bare line", { showLabel: false }, 0],
    ["a labelled line", { showLabel: true }, 1],
  ])("%s strokes in its own style and leaves the context's stroke settings as it found them", (_name, extra, saves) => {
    const { c, dash } = fakeContext();
    new HorizontalLineAnnotation({ y1: 30, stroke: "#ff0000", strokeThickness: 1, strokeDashArray: [4, 4], ...extra }).draw(pass(c));
    expect(c.strokes).toEqual([{ style: "#ff0000", width: 1, dash: [4, 4] }]);
    // the labelled line hands its settings back through save and restore, the bare one by hand
    expect([c.saves, c.restores]).toEqual([saves, saves]);
    if (saves === 0) expect([c.strokeStyle, c.lineWidth, dash()]).toEqual(["#123456", 2.5, [7, 3]]);
  });

  it("draws nothing, and touches nothing, outside the plot", () => {
    const { c } = fakeContext();
    new HorizontalLineAnnotation({ y1: 500, stroke: "#ff0000" }).draw(pass(c));
    expect([c.strokes.length, c.saves]).toEqual([0, 0]);
  });
});

describe("line annotation", () => {
  // the plot is 200 x 100 px; x runs 0..1 across it, y 0..100 up it
  it.each([
    ["well inside the plot", [0.1, 0.9, 20, 80], 0],
    ["within its own width of the left edge", [0.005, 0.9, 20, 80], 1],
    ["within its own width of the top edge", [0.1, 0.9, 20, 99], 1],
    ["running off the right edge", [0.1, 1.4, 20, 80], 1],
  ])("a segment %s is clipped only where its stroke could cross an edge", (_name, [x1, x2, y1, y2], clipped) => {
    const { c, dash } = fakeContext();
    new LineAnnotation({ x1, x2, y1, y2, stroke: "#00ff00", strokeThickness: 2, strokeDashArray: [2, 2] }).draw(pass(c));
    expect(c.strokes).toEqual([{ style: "#00ff00", width: 2, dash: [2, 2] }]);
    expect([c.saves, c.clips, c.restores]).toEqual([clipped, clipped, clipped]);
    if (!clipped) expect([c.strokeStyle, c.lineWidth, dash()]).toEqual(["#123456", 2.5, [7, 3]]);
  });
});

describe("annotations off a panned view", () => {
  // the surface skips what cannot show within a plot width of the view: here x data values -1 to 2
  it.each([
    ["a box wholly to the right", new BoxAnnotation({ x1: 3, x2: 4 }), false],
    ["a box wholly to the left, its corners reversed", new BoxAnnotation({ x1: -2, x2: -5 }), false],
    ["a box reaching into the margin", new BoxAnnotation({ x1: 1.5, x2: 9 }), true],
    ["a segment across the whole view", new LineAnnotation({ x1: -50, x2: 50 }), true],
    ["a text beyond the margin (it has no x2 of its own)", new TextAnnotation({ x1: 2.5, text: "FVG" }), false],
    ["a text within the margin", new TextAnnotation({ x1: 1.8, text: "FVG" }), true],
    ["a custom mark to the left", new CustomAnnotation({ x1: -3 }), false],
    ["a horizontal line, whatever its x", new HorizontalLineAnnotation({ x1: 40, x2: 50, y1: 0.5 }), true],
    ["a box placed relative to the view", new BoxAnnotation({ x1: 3, x2: 4, xCoordinateMode: ECoordinateMode.Relative }), true],
  ])("%s", (_what, ann: AnnotationBase, shows) => {
    expect(ann.mayShowBetween(-1, 2)).toBe(shows);
  });
});

describe("a custom mark", () => {
  it.each([
    ["well inside the view: painted unclipped", 100, 50, 0, 1],
    ["within its extent of an edge: painted clipped", 195, 50, 1, 1],
    ["off the view by more than its extent: not painted", 220, 50, 0, 0],
  ])("%s", (_what, x, y, clips, paints) => {
    const { c } = fakeContext();
    let painted = 0;
    const mark = new CustomAnnotation({ x1: x, y1: y, xCoordinateMode: ECoordinateMode.Pixel, yCoordinateMode: ECoordinateMode.Pixel, extent: 8, paint: () => void painted++ });
    mark.draw(pass(c));
    expect([c.clips, painted, c.saves - c.restores]).toEqual([clips, paints, 0]);
  });
});
