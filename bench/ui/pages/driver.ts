// Shared drivers of the benchmark pages: one step (a pan, a live tick, a repaint) per animation frame,
// measured as the interval between consecutive frames (the browser runs without a frame-rate limit)
// or as the chart's own paint time within the frame.
import { makeCandles } from "../../../ui/chartkit/demo/data";

export const BARS = 100_000;
export const VISIBLE = 300;
export const IV = 60;
export const candles = makeCandles(BARS);

export interface Bench {
  /** Shows the bars [first, first + VISIBLE) (fractional first allowed). */
  pan(first: number): void;
}

export interface PanResult {
  frames: number[];
}

/**
 * Runs `step(k)` once per animation frame and collects the intervals between consecutive frames
 * after `warmup` of them (the browser runs without a frame-rate limit, so an interval is the work of a frame).
 */
export function measureFrames(step: (k: number) => void, frames = 200, warmup = 30): Promise<PanResult> {
  return new Promise((resolve) => {
    const out: number[] = [];
    let k = 0;
    let last = 0;
    const tick = () => {
      const now = performance.now();
      if (k > warmup) out.push(now - last);
      last = now;
      if (out.length >= frames) {
        resolve({ frames: out });
        return;
      }
      step(k);
      k++;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  });
}

/**
 * Paint times: `step(k)` once per frame, and the time from the start of the next frame's callbacks
 * to after the chart's paint in it, with what the paint drew rasterised (reading one pixel of each
 * canvas forces that). Leaves out what the browser does after the callbacks (compositing).
 */
export function measurePaint(step: (k: number) => void, canvases: () => HTMLCanvasElement[], frames = 200, warmup = 30): Promise<PanResult> {
  return new Promise((resolve) => {
    const out: number[] = [];
    let k = 0;
    let t0 = 0;
    const start = () => {
      t0 = performance.now();
    };
    const end = () => {
      for (const c of canvases()) c.getContext("2d")?.getImageData(0, 0, 1, 1);
      if (k > warmup) out.push(performance.now() - t0);
      if (out.length >= frames) {
        resolve({ frames: out });
        return;
      }
      next();
    };
    const next = () => {
      // callbacks of one frame run in the order they were asked for: start, the chart's paint, end
      requestAnimationFrame(start);
      step(k);
      k++;
      requestAnimationFrame(end);
    };
    next();
  });
}

export function measurePan(bench: Bench, frames = 200, warmup = 30): Promise<PanResult> {
  // sweep back and forth over the last few thousand bars, 1.5 bars per frame
  return measureFrames(
    (k) => {
      const phase = (k * 1.5) % 6000;
      const offset = phase < 3000 ? phase : 6000 - phase;
      bench.pan(BARS - VISIBLE - 50 - offset);
    },
    frames,
    warmup,
  );
}

export function publish(name: string, bench: Bench, extra: Record<string, unknown> = {}): void {
  Object.assign(window, { bench: { name, run: (f?: number, w?: number) => measurePan(bench, f, w), ...extra } });
  document.title = `${name} ready`;
}
