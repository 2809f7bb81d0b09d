import { describe, expect, it } from "vitest";
import { EAxisAlignment as A } from "./core";
import { AxisSlot, layoutSurface, plotHeight, xSides, ySides } from "./layout";

const pad = { top: 6, right: 0, bottom: 0, left: 6 };
const slot = (alignment: A, thickness: number): AxisSlot => ({ alignment, thickness });
const box = (r: { left: number; top: number; width: number; height: number }) => [r.left, r.top, r.width, r.height];

describe("layoutSurface", () => {
  const cases: {
    name: string;
    xAxes: AxisSlot[];
    yAxes: AxisSlot[];
    yWidths?: { left: number; right: number };
    plot: number[];
    x: number[][];
    y: number[][];
  }[] = [
    {
      name: "one x axis below, one y axis on the right",
      xAxes: [slot(A.Bottom, 23)],
      yAxes: [slot(A.Right, 50)],
      plot: [6, 6, 744, 571],
      x: [[6, 577, 744, 23]],
      y: [[750, 6, 50, 571]],
    },
    {
      name: "x axes stack outwards above and below; y axes on both sides",
      xAxes: [slot(A.Top, 20), slot(A.Bottom, 23), slot(A.Top, 10)],
      yAxes: [slot(A.Left, 40), slot(A.Right, 50), slot(A.Left, 30)],
      plot: [76, 36, 674, 541],
      x: [
        [76, 16, 674, 20],
        [76, 577, 674, 23],
        [76, 6, 674, 10],
      ],
      y: [
        [36, 36, 40, 541],
        [750, 36, 50, 541],
        [6, 36, 30, 541],
      ],
    },
    {
      name: "a hidden axis takes no room",
      xAxes: [slot(A.Bottom, 0)],
      yAxes: [slot(A.Right, 0), slot(A.Right, 50)],
      plot: [6, 6, 744, 594],
      x: [[6, 600, 744, 0]],
      y: [
        [750, 6, 0, 594],
        [750, 6, 50, 594],
      ],
    },
    {
      name: "a vertical group's widths replace the axes' own",
      xAxes: [slot(A.Bottom, 23)],
      yAxes: [slot(A.Right, 50)],
      yWidths: { left: 0, right: 80 },
      plot: [6, 6, 714, 571],
      x: [[6, 577, 714, 23]],
      y: [[720, 6, 50, 571]],
    },
  ];
  it.each(cases)("$name", ({ xAxes, yAxes, yWidths, plot, x, y }) => {
    const l = layoutSurface({ width: 800, height: 600, padding: pad, xAxes, yAxes, yWidths });
    expect(box(l.plot)).toEqual(plot);
    expect(l.xAxisRects.map(box)).toEqual(x);
    expect(l.yAxisRects.map(box)).toEqual(y);
  });

  it("gives an empty plot, never a negative one, when the axes do not fit", () => {
    const l = layoutSurface({ width: 40, height: 20, padding: pad, xAxes: [slot(A.Bottom, 23)], yAxes: [slot(A.Right, 50)] });
    expect(l.plot.width).toBe(0);
    expect(l.plot.height).toBe(0);
  });
});

describe("side sums", () => {
  it("count an x axis not on top as below and a y axis not on the left as right", () => {
    expect(xSides([slot(A.Top, 5), slot(A.Bottom, 7), slot(A.Left, 11)])).toEqual({ top: 5, bottom: 18 });
    expect(ySides([slot(A.Left, 5), slot(A.Right, 7), slot(A.Top, 11)])).toEqual({ left: 5, right: 18 });
  });
  it("leave the plot height the y axes are measured at", () => {
    expect(plotHeight(600, pad, [slot(A.Bottom, 23), slot(A.Top, 10)])).toBe(561);
    expect(plotHeight(20, pad, [slot(A.Bottom, 23)])).toBe(0);
  });
});
