import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import { TextSprites, type TextLook } from "./textSprites";
import { blendSprite } from "./shadowBlend";

// the script's blend of sprites of more than one colour, watched: which texts the kernels lay
vi.mock("./shadowBlend", async (actual) => {
  const real = await actual<typeof import("./shadowBlend")>();
  return { ...real, blendSprite: vi.fn(real.blendSprite) };
});

// A scratch canvas whose text is a block of pixels per character (alpha from the character) in
// the fill colour, and a target canvas that keeps what is put on it.
class FakeScratch {
  width: number;
  height: number;
  data: Uint8ClampedArray;
  fillStyle = "#000000";
  constructor(w: number, h: number) {
    this.width = w;
    this.height = h;
    this.data = new Uint8ClampedArray(w * h * 4);
  }
  getContext() {
    const c = this;
    return {
      font: "", textAlign: "left", textBaseline: "middle", shadowColor: "", shadowBlur: 0, shadowOffsetX: 0, shadowOffsetY: 0,
      set fillStyle(v: string) { c.fillStyle = v; },
      get fillStyle() { return c.fillStyle; },
      strokeStyle: "#000000",
      setTransform() {}, scale() {}, putImageData() {},
      // an outline: a faint block of the stroke colour around each character, which the text then covers in part
      strokeText(t: string, x: number, y: number) {
        const rgb = [1, 3, 5].map((i) => parseInt(this.strokeStyle.slice(i, i + 2), 16));
        for (let k = 0; k < t.length; k++) {
          for (let dy = -3; dy <= 3; dy++) for (let dx = -1; dx < 4; dx++) c.data.set([...rgb, 90 + 20 * dx], 4 * (Math.round(y + dy) * c.width + Math.round(x) + 4 * k + dx));
        }
      },
      clearRect() { c.data = new Uint8ClampedArray(c.width * c.height * 4); },
      measureText: (t: string) => ({ width: t.length * 4 }),
      fillText(t: string, x: number, y: number) {
        const rgb = [1, 3, 5].map((i) => parseInt(c.fillStyle.slice(i, i + 2), 16));
        for (let k = 0; k < t.length; k++) {
          for (let dy = -2; dy <= 2; dy++) {
            for (let dx = 0; dx < 3; dx++) {
              const i = 4 * (Math.round(y + dy) * c.width + Math.round(x) + 4 * k + dx);
              c.data.set([...rgb, 60 + ((t.charCodeAt(k) * (dx + 1)) % 190)], i);
            }
          }
        }
      },
      getImageData: (x: number, y: number, w: number, h: number) => {
        const out = new Uint8ClampedArray(w * h * 4);
        for (let r = 0; r < h; r++) out.set(c.data.subarray(4 * ((y + r) * c.width + x), 4 * ((y + r) * c.width + x + w)), 4 * r * w);
        return { data: out, width: w, height: h };
      },
      createImageData: (w: number, h: number) => ({ data: new Uint8ClampedArray(w * h * 4), width: w, height: h }),
    };
  }
}

const W = 64, H = 24;
function target() {
  const shown = new Uint8ClampedArray(W * H * 4);
  const ctx = {
    canvas: { width: W, height: H },
    getTransform: () => ({ a: 1, e: 0, f: 0 }),
    putImageData(img: { data: Uint8ClampedArray }) { shown.set(img.data); },
  };
  return { ctx: ctx as unknown as CanvasRenderingContext2D, shown };
}

const look: TextLook = { font: "600 8px sans-serif", color: "#f5f7ff" };
const other: TextLook = { font: "600 8px sans-serif", color: "#22c55e" };
interface Frame { fills: [number, number, number, number, string][]; texts: [string, number, number, TextLook][] }
const A: Frame = { fills: [[2, 2, 20, 8, "#3b82f6"], [30, 10, 12.5, 9, "rgba(239,68,68,0.5)"]], texts: [["12", 10, 6, look], ["7", 36, 14, other], ["12", 40, 15, look]] };

function paint(s: TextSprites, f: Frame) {
  const { ctx, shown } = target();
  s.begin(ctx);
  for (const [x, y, w, h, c] of f.fills) s.fill(ctx, x, y, w, h, 0, c);
  for (const [t, x, y, l] of f.texts) s.draw(ctx, t, x, y, "center", l);
  s.end(ctx, true);
  return shown;
}

describe("text sprites", () => {
  const saved = (globalThis as { OffscreenCanvas?: unknown }).OffscreenCanvas;
  beforeAll(() => { (globalThis as { OffscreenCanvas?: unknown }).OffscreenCanvas = FakeScratch; });
  afterAll(() => { (globalThis as { OffscreenCanvas?: unknown }).OffscreenCanvas = saved; });

  it("puts on the canvas what a fresh buffer gives, whether the frame repeats the last one or not, laid in one band of rows or in many", () => {
    // each frame differs from the one before it in one thing only, or not at all
    const recoloured: Frame = { ...A, fills: [[2, 2, 20, 8, "#3b82f6"], [30, 10, 12.5, 9, "rgba(239,68,68,0.6)"]] };
    const moved: Frame = { ...A, texts: [["12", 10, 6, look], ["7", 37, 14, other], ["12", 40, 15, look]] };
    const lowered: Frame = { ...A, texts: [["12", 10, 6, look], ["7", 37, 16, other], ["12", 40, 15, look]] };
    const retexted: Frame = { ...A, texts: [["12", 10, 6, look], ["8", 37, 14, other], ["12", 40, 15, look]] };
    const fewer: Frame = { ...A, texts: retexted.texts.slice(0, 2) };
    const frames = [A, A, recoloured, recoloured, A, moved, lowered, retexted, fewer, { fills: [], texts: [] }, A, A];
    const kept = new TextSprites();
    // bands of 4 rows: every fill and text of the frames crosses a band's edge
    const banded = new TextSprites(W * 4 * 4);
    frames.forEach((f, i) => {
      const fresh = paint(new TextSprites(), f);
      expect(fresh.some((v) => v !== 0) || f.fills.length === 0).toBe(true);
      expect(paint(kept, f), `frame ${i}`).toEqual(fresh);
      expect(paint(banded, f), `frame ${i} in bands`).toEqual(fresh);
    });
  });

  it("lays texts of more than one colour in the kernels within a level of the script's exact blend", () => {
    const outlined: TextLook = { ...look, stroke: { color: "#102030", width: 1 } };
    const shaded: TextLook = { ...other, shadow: { color: "#000000AA", blur: 1 } };
    // over see-through fills, where the kernels' blend and the script's differ in their rounding
    const f: Frame = { fills: [[0, 0, 64, 24, "rgba(59,130,246,0.45)"], [30, 10, 12.5, 9, "rgba(239,68,68,0.3)"]], texts: [["12", 10, 6, outlined], ["7", 36, 14, shaded], ["12", 40, 15, outlined], ["7", 13, 7, look]] };
    vi.mocked(blendSprite).mockClear();
    const inKernels = paint(new TextSprites(), f);
    expect(vi.mocked(blendSprite)).not.toHaveBeenCalled();
    // where no WebAssembly runs, the sprites are laid in script
    const g = globalThis as { WebAssembly?: unknown };
    const wasm = g.WebAssembly;
    g.WebAssembly = undefined;
    let inScript: Uint8ClampedArray;
    try {
      inScript = paint(new TextSprites(), f);
    } finally {
      g.WebAssembly = wasm;
    }
    expect(vi.mocked(blendSprite)).toHaveBeenCalled();
    expect(Math.max(...inScript.map((v, i) => Math.abs(v - inKernels[i])))).toBeLessThanOrEqual(1);
  });

  it("lays a frame's first texts as they are when so many others follow that the kept sprites are dropped", () => {
    const alone: Frame = { fills: [], texts: [["12", 10, 6, look]] };
    // the same text, then more distinct texts than are kept, all of them below the canvas
    const crowded: Frame = { fills: [], texts: [["12", 10, 6, look], ...Array.from({ length: 6100 }, (_, i): [string, number, number, TextLook] => [`${i}`, 10, 400, look])] };
    expect(paint(new TextSprites(), crowded)).toEqual(paint(new TextSprites(), alone));
  });
});
