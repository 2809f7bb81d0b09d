import { describe, expect, it } from "vitest";
import { HorizontalLineAnnotation } from "./annotations";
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
    save: () => void c.saves++,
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
