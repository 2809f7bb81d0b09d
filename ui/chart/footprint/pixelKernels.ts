// The pixel kernels compiled from pixelKernels.c: one instance per pixel buffer, over a memory of
// its own in which the caller keeps the buffer and the sprites it lays. Null where the engine
// runs no WebAssembly: the callers then lay their pixels in script.
import { scalar, simd } from "virtual:footprint-kernels";

export interface PixelKernels {
  memory: WebAssembly.Memory;
  /** the first byte of the memory free for the caller */
  heapBase: number;
  /** see pixelKernels.c; pointers are byte offsets into `memory` */
  blit(buf: number, bw: number, ends: number, runs: number, nruns: number, src: number, px: number, py: number): void;
  blendPixels(dst: number, src: number, n: number): void;
  fillRects(buf: number, bw: number, bh: number, ends: number, fills: number, n: number, box: number): void;
  layFrame(buf: number, bw: number, bh: number, ends: number, fills: number, nf: number, texts: number, nt: number,
    old0: number, old1: number, rows: number, scratch: number, scratchLen: number, box: number): number;
  /** Grows the memory to hold at least `bytes` bytes; views of it made before then are void. */
  reserve(bytes: number): void;
}

const compiled = new Map<boolean, WebAssembly.Module | null>();

const decode = (b64: string) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));

/** The kernels' module, with SIMD where asked for and the engine validates it, else without. */
function compile(withSimd: boolean): WebAssembly.Module | null {
  try {
    if (typeof WebAssembly !== "object") return null;
    const fast = withSimd ? decode(simd) : null;
    return new WebAssembly.Module(fast && WebAssembly.validate(fast) ? fast : decode(scalar));
  } catch {
    return null;
  }
}

/** A fresh instance of the kernels (`withSimd` false: the build without SIMD, as an engine without it runs). */
export function makeKernels(withSimd = true): PixelKernels | null {
  if (!compiled.has(withSimd)) compiled.set(withSimd, compile(withSimd));
  const module = compiled.get(withSimd);
  if (!module) return null;
  try {
    const memory = new WebAssembly.Memory({ initial: 16 });
    const e = new WebAssembly.Instance(module, { env: { memory } }).exports;
    return {
      memory,
      heapBase: (e.__heap_base as WebAssembly.Global).value as number,
      blit: e.blit as PixelKernels["blit"],
      blendPixels: e.blend_pixels as PixelKernels["blendPixels"],
      fillRects: e.fill_rects as PixelKernels["fillRects"],
      layFrame: e.lay_frame as PixelKernels["layFrame"],
      reserve(bytes: number) {
        const more = Math.ceil((bytes - memory.buffer.byteLength) / 65536);
        if (more > 0) memory.grow(more);
      },
    };
  } catch {
    return null;
  }
}
