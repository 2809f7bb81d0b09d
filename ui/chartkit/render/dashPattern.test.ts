import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fillDashedRow } from "./dashPattern";

/** A tile canvas: records the rectangles filled into it. */
function tileCanvas() {
  const c = {
    width: 0,
    height: 0,
    fills: [] as [number, number, number, number][],
    getContext: () => ({ fillStyle: "", fillRect: (x: number, y: number, w: number, h: number) => c.fills.push([x, y, w, h]) }),
  };
  return c;
}

/** A context with a uniform scale `s` (offset by ox, oy device pixels) that records what it fills. */
function context(s: number, ox = 0, oy = 0) {
  const made: ReturnType<typeof tileCanvas>[] = [];
  const ctx = {
    lineCap: "butt",
    lineDashOffset: 0,
    fillStyle: "#123456" as unknown,
    made,
    calls: [] as string[],
    getTransform: () => ({ a: s, b: 0, c: 0, d: s, e: ox, f: oy }),
    createPattern: (c: ReturnType<typeof tileCanvas>) => {
      made.push(c);
      return { tile: c, matrix: null as unknown, setTransform(m: unknown) {
        this.matrix = m;
      } };
    },
    fillRect(x: number, y: number, w: number, h: number) {
      ctx.calls.push(`fill ${x} ${y} ${w} ${h}`);
      const p = ctx.fillStyle as { tile?: unknown; matrix?: unknown };
      expect(p.tile).toBeDefined();
    },
  };
  return ctx;
}

beforeEach(() => {
  vi.stubGlobal("document", { createElement: () => tileCanvas() });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("dashed rows filled from a tile", () => {
  it.each([
    // ratio, x0, x1, y, width, dash, device tile runs (x, w) and height
    ["a 1 px line at ratio 1", 1, 6, 1551, 40.5, 1, [4, 4], 8, [[0, 4]], 1],
    ["a 1 px line at ratio 2", 2, 6, 1551, 40.5, 1, [4, 4], 16, [[0, 8]], 2],
    ["a 2 px line with an odd dash list, repeated to make its period", 1, 0, 100, 10, 2, [2, 4, 6], 24, [[0, 2], [6, 6], [14, 4]], 2],
  ])("%s", (_what, s, x0, x1, y, width, dash, period, runs, height) => {
    const ctx = context(s);
    const drawn = fillDashedRow(ctx as unknown as CanvasRenderingContext2D, x0, x1, y, width, "#ef444440", dash);
    expect(drawn).toBe(true);
    expect(ctx.calls).toEqual([`fill ${x0} ${y - width / 2} ${x1 - x0} ${width}`]);
    const tile = ctx.made[0];
    expect([tile.width, tile.height]).toEqual([period, height]);
    expect(tile.fills).toEqual(runs.map(([x, w]) => [x, 0, w, height]));
    // the fill style is put back
    expect(ctx.fillStyle).toBe("#123456");
  });

  it.each([
    ["a line between device rows (ratio 1.5)", 1.5, 0, 0, 40.5, {}],
    ["a line off whole rows", 1, 0, 0, 40.25, {}],
    ["a context offset by part of a pixel", 1, 0.5, 0, 40.5, {}],
    ["round line ends", 1, 0, 0, 40.5, { lineCap: "round" }],
    ["a dash offset", 1, 0, 0, 40.5, { lineDashOffset: 2 }],
  ])("leaves the stroke to the caller for %s", (_what, s, ox, oy, y, extra) => {
    const ctx = Object.assign(context(s, ox, oy), extra);
    expect(fillDashedRow(ctx as unknown as CanvasRenderingContext2D, 6, 1551, y, 1, "#ef444440", [4, 4])).toBe(false);
    expect(ctx.calls).toEqual([]);
  });

  it("leaves a dash of part of a device pixel to the caller", () => {
    const ctx = context(1);
    expect(fillDashedRow(ctx as unknown as CanvasRenderingContext2D, 6, 1551, 40.5, 1, "#ffffff15", [2.5, 4])).toBe(false);
    expect(ctx.calls).toEqual([]);
  });
});
