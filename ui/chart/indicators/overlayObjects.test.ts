import { describe, expect, it } from "vitest";
import { absorptionPainted, CLOUD_3D, layoutCloudObjects, paintSignals, signalStyle } from "./overlayObjects";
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

/** A 2D context that records path starts and fills, and accepts everything else. */
function recordingContext() {
  const calls: { op: string; args: unknown[]; fill?: unknown }[] = [];
  const target: Record<string, unknown> = {};
  const ctx = new Proxy(target, {
    get(t, k: string) {
      if (k in t) return t[k];
      if (k === "createRadialGradient" || k === "createLinearGradient") return () => ({ addColorStop() {} });
      return (...args: unknown[]) => calls.push({ op: k, args, fill: t.fillStyle });
    },
    set(t, k: string, v) {
      t[k] = v;
      return true;
    },
  });
  return { ctx: ctx as unknown as CanvasRenderingContext2D, calls };
}

describe("painting the signals", () => {
  it("draws long arrows up and short arrows down at their pixels, skipping points far off the plot", () => {
    const { ctx, calls } = recordingContext();
    const o = { points: { long: { x: [100, 900], y: [50, 50] }, short: { x: [200], y: [80] } }, lines: [], settings: { markerStyle: "flat", markerShape: "arrow", signalSize: 20, longColor: "#00ff00", shortColor: "#ff0000" } };
    paintSignals(ctx, o, toPx, plot);
    const starts = calls.filter((c) => c.op === "moveTo").map((c) => c.args);
    // 27 px arrows: the tip 13.5 above the centre for a long, below it for a short
    expect(starts).toEqual([[100, 36.5], [200, 93.5]]);
    expect(calls.filter((c) => c.op === "fill").map((c) => c.fill)).toEqual(["rgba(0, 255, 0, 1)", "rgba(255, 0, 0, 1)"]);
  });

  it("paints nothing with the signals off", () => {
    const { ctx, calls } = recordingContext();
    paintSignals(ctx, { points: { long: { x: [1], y: [1] } }, lines: [], settings: { showSignals: false } }, toPx, plot);
    expect(calls).toEqual([]);
  });
});
