import { describe, expect, it } from "vitest";
import { buildFootprint } from "./cellModel";
import { cellFontSize, cellWidth, paintFootprint } from "./paint";
import { clusterModeFor } from "./presetFamily";

// A 2D context that records what is filled, stroked and written.
function recorder(ratio?: number) {
  const ops: Array<[string, ...unknown[]]> = [];
  const ctx: Record<string, unknown> = {
    // with a pixel ratio: a transform to read it from, and arcs and line ends recorded
    ...(ratio ? {
      getTransform: () => ({ a: ratio }),
      moveTo(x: number, y: number) { ops.push(["point", x, y]); },
      lineTo(x: number, y: number) { ops.push(["point", x, y]); },
      arcTo() { ops.push(["arcTo"]); },
    } : {}),
    fillStyle: "", strokeStyle: "", lineWidth: 1, font: "", textAlign: "start", textBaseline: "alphabetic",
    shadowColor: "", shadowBlur: 0, shadowOffsetX: 0, shadowOffsetY: 0,
    save() {}, restore() {}, beginPath() {}, setLineDash() {},
    ...(ratio ? {} : { moveTo() {}, lineTo() {} }),
    rect(x: number, y: number, w: number, h: number) { ops.push(["rect", x, y, w, h]); },
    roundRect(x: number, y: number, w: number, h: number) { ops.push(["rect", x, y, w, h]); },
    fill() { ops.push(["fill", ctx.fillStyle]); },
    stroke() { ops.push(["stroke", ctx.strokeStyle]); },
    fillRect(x: number, y: number, w: number, h: number) { ops.push(["fillRect", ctx.fillStyle, x, y, w, h]); },
    fillText(t: string) { ops.push(["text", t, ctx.fillStyle]); },
    strokeText() {},
    measureText: (t: string) => ({ width: t.length * 6 }),
    createLinearGradient: () => ({ addColorStop() {} }),
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, ops };
}

const T0 = 1_699_999_980;
function paint(presetId: string, bars: number, settings: Record<string, unknown> = {}, ratio?: number) {
  // one bar of interest at T0 with two levels, the forming bar after it
  const model = buildFootprint({
    xMin: T0, xMax: T0 + 60 * bars, yMin: 90, yMax: 120, interval: "1m", step: 1, presetId, clusterMode: clusterModeFor(presetId), settings,
    bars: [{ x: T0, o: 100, h: 102, l: 99, c: 101 }, { x: T0 + 60 * bars, o: 101, h: 101, l: 101, c: 101 }],
    rows: [{ t: T0, p: [100, 101], b: [30, 10], s: [10, 5], pg: 0 }], trades: [], nowMs: (T0 + 9999) * 1000,
  });
  const { ctx, ops } = recorder(ratio);
  // 600 x 400 plot; 20 px per price unit around 100
  paintFootprint(ctx, model, { W: 600, H: 400, spanSec: 60 * bars, x: (s) => ((s - T0) / (60 * bars)) * 600 + 30, y: (p) => 200 - (p - 100) * 20 }, { theme: "dark", colors: {}, settings });
  return ops;
}

describe("footprint painting", () => {
  it.each([[60, 600, 60, 9], [500, 600, 60, 2], [1, 600, 60, 599]])("%d bars on %d px: cell width", (bars, W, iv, w) => {
    expect(cellWidth(W, bars * iv, iv)).toBe(w);
  });

  it.each([[50, 0, undefined, 10], [100, 0, undefined, 16], [10, 0, undefined, 8], [50, 30, undefined, 24], [50, 0, 13, 13]])("font for width %d", (w, fs, chart, size) => {
    expect(cellFontSize(w, fs, chart)).toBe(size);
  });

  it("fills volume cells in the volume colour, the POC strongest, with text when wide enough", () => {
    const ops = paint("volume", 10);
    const fills = ops.filter((o) => o[0] === "fillRect");
    expect(fills).toHaveLength(2);
    expect(fills[0][1]).toMatch(/^rgba\(59,130,246,0\.76\)$/); // level 100 holds the bar's maximum
    expect(ops.some((o) => o[0] === "text" && o[1] === "40")).toBe(true);
    expect(ops.some((o) => o[0] === "stroke" && o[1] === "#f59e0b")).toBe(true);
  });

  it("writes no text into cells narrower than 14 px", () => {
    const ops = paint("volume", 60);
    expect(ops.some((o) => o[0] === "text" && o[1] !== "…")).toBe(false);
  });

  it.each([
    ["bid-ask", 0, ["10", "×", "30"]],
    ["bid-ask-imbalance", 0, ["10", "×", "30"]],
    ["delta", 2, ["20"]],
    ["volume-delta", 4, ["40", "|", "20"]],
  ])("%s: %d fills and its texts", (preset, fillCount, texts) => {
    const ops = paint(preset, 10);
    expect(ops.filter((o) => o[0] === "fillRect").length).toBe(fillCount);
    const written = ops.filter((o) => o[0] === "text").map((o) => o[1]);
    for (const t of texts) expect(written).toContain(t);
  });

  it("writes each cell its own value's text, paint after paint, where many values meet", () => {
    // 400 levels whose bid volumes are all different: values share the slots texts are kept in
    const p = Array.from({ length: 400 }, (_, i) => 100 + i);
    const b = p.map((_, i) => 1000 + i * 7.3);
    const model = buildFootprint({
      xMin: T0, xMax: T0 + 600, yMin: 99, yMax: 500, interval: "1m", step: 1, presetId: "bid-ask", clusterMode: "delta", settings: { fontSize: 8 },
      bars: [{ x: T0, o: 100, h: 499, l: 100, c: 400 }, { x: T0 + 600, o: 1, h: 1, l: 1, c: 1 }],
      rows: [{ t: T0, p, b, s: p.map(() => 1), pg: 0 }], trades: [], nowMs: (T0 + 9999) * 1000,
    });
    const want = b.map((v) => String(Math.round(v))).sort();
    for (let round = 0; round < 2; round++) {
      const { ctx, ops } = recorder();
      paintFootprint(ctx, model, { W: 600, H: 4020, spanSec: 600, x: (s) => s - T0 + 30, y: (v) => 4010 - (v - 99) * 10 }, { theme: "dark", colors: {}, settings: { fontSize: 8 } });
      const written = ops.filter((o) => o[0] === "text" && o[1] !== "×" && o[1] !== "1").map((o) => o[1] as string);
      expect(written.sort()).toEqual(want);
    }
  });

  it("fills a matching cell in the filter colour in bid-ask", () => {
    const model = buildFootprint({
      xMin: T0, xMax: T0 + 600, yMin: 90, yMax: 120, interval: "1m", step: 1, presetId: "bid-ask", clusterMode: "delta",
      filters: [{ dataType: "volume", minValue: 30, backgroundColor: "#ff0000" }],
      bars: [{ x: T0, o: 100, h: 102, l: 99, c: 101 }, { x: T0 + 600, o: 1, h: 1, l: 1, c: 1 }],
      rows: [{ t: T0, p: [100, 101], b: [30, 10], s: [10, 5], pg: 0 }], trades: [],
    });
    const { ctx, ops } = recorder();
    paintFootprint(ctx, model, { W: 600, H: 400, spanSec: 600, x: (s) => s - T0 + 30, y: (p) => 200 - (p - 100) * 20 }, { theme: "dark", colors: {}, settings: {} });
    expect(ops.filter((o) => o[0] === "fill").map((o) => o[1])).toEqual([expect.stringMatching(/^rgba\(/)]);
  });

  it.each([1, 1.5, 2])("outlines a bar's box at ratio %d in bands and corners that meet on device pixels", (ratio) => {
    const ops = paint("bid-ask", 10, { borderType: "box" }, ratio);
    const bands = ops.filter((o) => o[0] === "fillRect" && o[1] === "rgba(120,120,140)").slice(0, 4).map((o) => o.slice(2) as number[]);
    expect(bands).toHaveLength(4);
    const [left, right, top, bottom] = bands;
    // the side bands: one line wide, centred on the box's edges
    expect([left[2], right[2], top[3], bottom[3]]).toEqual([1, 1, 1, 1]);
    const onPixel = (v: number) => Math.abs(v * ratio - Math.round(v * ratio)) < 1e-6;
    for (const v of [left[1], left[1] + left[3], top[0], top[0] + top[2]]) expect(onPixel(v), String(v)).toBe(true);
    // every band end is where a corner's stroke ends: no gap and no seam
    const ends = ops.filter((o) => o[0] === "point").map((o) => `${o[1]},${o[2]}`);
    const x0 = left[0] + 0.5, x1 = right[0] + 0.5, y0 = top[1] + 0.5, y1 = bottom[1] + 0.5;
    for (const end of [[x0, left[1]], [x0, left[1] + left[3]], [x1, left[1]], [x1, left[1] + left[3]],
      [top[0], y0], [top[0] + top[2], y0], [top[0], y1], [top[0] + top[2], y1]]) expect(ends).toContain(end.join(","));
    expect(ops.filter((o) => o[0] === "arcTo").length).toBeGreaterThanOrEqual(4);
  });
});
