import { describe, expect, it } from "vitest";
import { defaultDrawingSettings } from "./drawingSettings";
import { makeMapping } from "./mapping";
import { arrowHead, fibLevels, layerCursor, paintShapes, retracementPrice } from "./render";
import type { DrawingSettings, DrawingShape } from "./types";

/** A 2D context that records the texts it is asked to paint. */
function recordingContext() {
  const texts: string[] = [];
  const noop = () => {};
  const ctx = new Proxy(
    { texts },
    {
      get(target, key) {
        if (key === "fillText") return (t: string) => texts.push(t);
        if (key === "texts") return texts;
        if (key in target) return (target as Record<string | symbol, unknown>)[key];
        return noop;
      },
      set(target, key, value) {
        (target as Record<string | symbol, unknown>)[key] = value;
        return true;
      },
    },
  );
  return { ctx: ctx as unknown as CanvasRenderingContext2D, texts };
}

const m = makeMapping({ min: 0, max: 1000 }, { min: 0, max: 1000 }, 1000, 1000)!;
const settings = defaultDrawingSettings() as unknown as DrawingSettings;
const paint = (shapes: DrawingShape[], extra: Partial<Parameters<typeof paintShapes>[1]> = {}) => {
  const { ctx, texts } = recordingContext();
  paintShapes(ctx, {
    shapes, draft: null, settings, mapping: m, hoveredId: null, selectedIds: [], editingId: null,
    labels: { text: "Text", callout: "Callout" }, formatPrice: (p) => String(Math.round(p * 1000) / 1000), ...extra,
  });
  return texts;
};

describe("fib retracement", () => {
  const up = { id: "a", type: "fibRetracement", p1: { x: 0, y: 100 }, p2: { x: 10, y: 200 }, style: {} };
  const down = { ...up, p1: { x: 0, y: 200 }, p2: { x: 10, y: 100 } };

  it("shows the same levels at the same prices whichever way it was drawn", () => {
    expect(paint([up])).toEqual(paint([down]));
    expect(paint([up])).toContain("0.618 (161.8)");
  });

  it.each([
    [false, 0, 100],
    [false, 1, 200],
    [true, 0, 200],
    [true, 1, 100],
  ])("reverse %s puts level %d at %d", (rev, level, price) => {
    expect(retracementPrice(100, 200, level, rev)).toBe(price);
  });

  it("labels each level with the price its line lies at, reversed too", () => {
    const texts = paint([{ ...up, style: { fibReverse: true } }]);
    expect(texts).toContain("0.000 (200)");
    expect(texts).toContain("1.000 (100)");
  });

  it.each([
    [{ style: { fibCustomLevels: [1, "x", 0.5] } }, [0.5, 1]],
    [{ levels: [0.2, 0.1], style: {} }, [0.1, 0.2]],
    [{ style: { fibCustomLevels: [] } }, [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1]],
  ])("levels from %j", (over, want) => {
    expect(fibLevels({ ...up, ...over } as DrawingShape, [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1])).toEqual(want);
  });
});

describe("texts", () => {
  it("paints a user's text as the very text, markup and all", () => {
    const text = '<img src=x onerror="alert(1)"><b>bold</b>';
    expect(paint([{ id: "t", type: "text", point: { x: 1, y: 1 }, text, style: {} }])).toEqual([text]);
  });

  it.each([
    ["an empty note, expanded", { id: "n", type: "note", point: { x: 1, y: 1 }, text: "  ", style: {} }, ["N", "Text"]],
    ["an empty callout", { id: "c", type: "callout", p1: { x: 1, y: 1 }, p2: { x: 50, y: 50 }, text: "", style: {} }, ["Callout"]],
  ])("%s shows its fallback label", (_w, s, want) => {
    expect(paint([s as DrawingShape], { selectedIds: [s.id] })).toEqual(want);
  });

  it("does not paint the text under the open editor", () => {
    expect(paint([{ id: "t", type: "text", point: { x: 1, y: 1 }, text: "a", style: {} }], { editingId: "t" })).toEqual([]);
  });

  it("skips hidden shapes, with their bells", () => {
    expect(paint([{ id: "h", type: "hline-shape", y: 5, visible: false, style: { showPriceLabels: true, alertEnabled: true } }])).toEqual([]);
    expect(paint([{ id: "h", type: "hline-shape", y: 5, style: { showPriceLabels: true, alertEnabled: true } }])).toEqual(["5", "🔔"]);
  });
});

describe("arrowHead", () => {
  it.each([
    ["none", { x: 0, y: 0 }, { x: 10, y: 0 }, "none"],
    ["a zero-length segment", { x: 5, y: 5 }, { x: 5, y: 5 }, "filled"],
  ])("is absent for %s", (_w, s, e, style) => {
    expect(arrowHead(s, e, 1, style)).toBeNull();
  });

  it("puts the tip beyond the end and the wings behind it", () => {
    const h = arrowHead({ x: 0, y: 0 }, { x: 100, y: 0 }, 1, "filled")!;
    expect(h.tip.x).toBeCloseTo(102.8);
    expect(h.wings[0].x).toBeCloseTo(102.8 - 8 * Math.cos(0.5));
    expect(Math.abs(h.wings[0].y)).toBeCloseTo(8 * Math.sin(0.5));
  });
});

describe("layerCursor", () => {
  const base = { lockAll: false, selectedLocked: false, drawing: false, tool: "cursor", handle: null, shapeUnder: false, dragging: false };
  it.each([
    [{ lockAll: true, drawing: true }, "default"],
    [{ drawing: true, tool: "eraser" }, "not-allowed"],
    [{ drawing: true, tool: "ray" }, "crosshair"],
    [{ handle: "rect-ne" }, "nesw-resize"],
    [{ handle: "point-size" }, "ew-resize"],
    [{ handle: "center", dragging: true }, "grabbing"],
    [{ handle: "p1" }, "grab"],
    [{ shapeUnder: true }, "move"],
    [{}, "default"],
  ])("%j gives %s", (over, want) => {
    expect(layerCursor({ ...base, ...over })).toBe(want);
  });
});
