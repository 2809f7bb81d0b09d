import { describe, expect, it } from "vitest";
import { absorptionPainted, CLOUD_3D, layoutCloudObjects, signalStyle } from "./overlayObjects";
import { parseColor } from "./overlayModel";

const plot = { width: 400, height: 300 };
const toPx = (x: number, y: number): [number, number] => [x, y];

describe("cloud objects", () => {
  const layer = { objectMinSize: 6, objectMaxSize: 30, showValues: true, minFontSize: 8, maxFontSize: 12, objectType: "star", objectStyle: "flat" };

  it("sizes by value within the layer's range and labels with a font between the least and largest", () => {
    const points = [{ x: 10, y: 10, value: 100, layerIdx: 0 }, { x: 20, y: 20, value: 300, layerIdx: 0 }, { x: 30, y: 30, value: 1200.4, layerIdx: 0, selected: true }];
    const objs = layoutCloudObjects({ points, layers: [layer] }, toPx, plot);
    expect(objs.map((o) => [o.size, o.label?.fontSize, o.label?.text, o.lineWidth, o.shape, o.style])).toEqual([
      [6, 8, "100", 1, "star", "flat"],
      [6 + (200 / 1100.4) * 24, 8 + (200 / 1100.4) * 4, "300", 1, "star", "flat"],
      [30, 12, "1,200", 2, "star", "flat"],
    ]);
  });

  it("a single-value layer draws at the least size and font; far-off, non-finite and layerless points are skipped", () => {
    const points = [
      { x: 10, y: 10, value: 5, layerIdx: 3 },
      { x: 20, y: 10, value: 5, layerIdx: 3 },
      { x: 441, y: 10, value: 5, layerIdx: 3 },
      { x: Number.NaN, y: 10, value: 5, layerIdx: 3 },
    ];
    const objs = layoutCloudObjects({ points, layers: [layer] }, toPx, plot);
    expect(objs.map((o) => [o.x, o.size, o.label?.fontSize])).toEqual([[10, 6, 8], [20, 6, 8]]);
    expect(layoutCloudObjects({ points, layers: [] }, toPx, plot)).toEqual([]);
    expect(layoutCloudObjects({ points, layers: [{ ...layer, minValueForLabel: 6 }] }, toPx, plot).every((o) => !o.label)).toBe(true);
  });

  it.each([["#3b82f6", 0.65], ["#3b82f6fc", 252 / 255], ["#3b82f6fd", 0.65], ["#3b82f6ff", 0.65]])("3D body alpha of %s is %d", (c, a) => {
    expect(CLOUD_3D.body(parseColor(c)[3])).toBeCloseTo(a, 10);
  });
});

describe("Absorption Alpha signals", () => {
  it.each([
    [{ markerShape: "arrow", signalSize: 10 }, 14, "arrowUp", "arrowDown"],
    [{ markerShape: "arrow", signalSize: 20 }, 27, "arrowUp", "arrowDown"],
    [{ markerShape: "triangle", signalSize: 20 }, 20, "triangleUp", "triangleDown"],
    [{ markerShape: "star", minObjectSize: 12 }, 12, "star", "star"],
    [{}, 34, "arrowUp", "arrowDown"],
  ])("%o draws %d px, long %s, short %s", (r, size, long, short) => {
    const st = signalStyle(r);
    expect([st.size, st.shapes.long, st.shapes.short]).toEqual([size, long, short]);
  });

  it("fill and border alphas scale with the signal opacity", () => {
    const st = signalStyle({ longColor: "#22c55e", signalOpacity: 127.5, markerFillOpacity: 255, markerBorderOpacity: 0 });
    expect([st.longFill, st.border]).toEqual(["rgba(34, 197, 94, 0.5)", "rgba(17, 24, 39, 0)"]);
  });

  it("the canvas is painted only with signals shown or lines", () => {
    const pts = { long: { x: [1], y: [1] }, short: { x: [], y: [] } };
    expect(absorptionPainted({ points: pts, lines: [], settings: {} })).toBe(true);
    expect(absorptionPainted({ points: pts, lines: [], settings: { showSignals: false } })).toBe(false);
    expect(absorptionPainted({ points: pts, lines: [{ price: 1, startX: 0, endX: 1, isLong: true }], settings: { showSignals: false } })).toBe(true);
  });
});
