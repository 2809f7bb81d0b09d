// Shared pan driver of the benchmark pages: one pan step per animation frame, frame times from
// the intervals between consecutive frames (the browser runs without a frame-rate limit).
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

export function measurePan(bench: Bench, frames = 200, warmup = 30): Promise<PanResult> {
  return new Promise((resolve) => {
    const out: number[] = [];
    let k = 0;
    let last = 0;
    const step = () => {
      const now = performance.now();
      if (k > warmup) out.push(now - last);
      last = now;
      if (out.length >= frames) {
        resolve({ frames: out });
        return;
      }
      // sweep back and forth over the last few thousand bars, 1.5 bars per frame
      const phase = (k * 1.5) % 6000;
      const offset = phase < 3000 ? phase : 6000 - phase;
      bench.pan(BARS - VISIBLE - 50 - offset);
      k++;
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

export function publish(name: string, bench: Bench, extra: Record<string, unknown> = {}): void {
  Object.assign(window, { bench: { name, run: (f?: number, w?: number) => measurePan(bench, f, w), ...extra } });
  document.title = `${name} ready`;
}
