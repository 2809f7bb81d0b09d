// The pan the chart benchmark measures: the pointer drags the plot 800 px to the right
// in 2 s, one pointer move per animation frame; frame times are the intervals between
// frames (the browser runs without a frame-rate limit).
import { makeCandles } from "../../../ui/chartkit/demo/data";
import type { installFakeBridge } from "../../../ui/platform/bridge/bridge.fake";

export const PAN_BARS = 2000;
export const PAN_IV = 60;
export const panCandles = makeCandles(PAN_BARS, 7, PAN_IV);

export function dragPan(el: HTMLElement, px = 800, ms = 2000): Promise<number[]> {
  const b = el.getBoundingClientRect();
  const y = b.top + b.height / 2;
  const x0 = b.left + b.width * 0.25;
  const fire = (type: string, x: number) =>
    el.dispatchEvent(new PointerEvent(type, { clientX: x, clientY: y, pointerId: 1, pointerType: "mouse", button: 0, buttons: 1, bubbles: true }));
  return new Promise((resolve) => {
    const frames: number[] = [];
    fire("pointerdown", x0);
    const t0 = performance.now();
    let last = t0;
    const step = () => {
      const now = performance.now();
      if (now > t0) frames.push(now - last);
      last = now;
      const f = Math.min(1, (now - t0) / ms);
      fire("pointermove", x0 + f * px);
      if (f >= 1) {
        fire("pointerup", x0 + px);
        resolve(frames.slice(1));
        return;
      }
      requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

/** The pan candles as the backend's candle rows, open times moved back by `shift` seconds, with `extra(i)` laid over each. */
export function panCandleRows(shift = 0, extra: (i: number) => Record<string, number> = () => ({})) {
  const k = panCandles;
  return Array.from({ length: PAN_BARS }, (_, i) => ({
    open_time: k.x[i] - shift,
    open: k.o[i],
    high: k.h[i],
    low: k.l[i],
    close: k.c[i],
    volume: k.v[i],
    ...extra(i),
    close_time: k.x[i] - shift + PAN_IV - 1,
  }));
}

/** Answers a chart's candle, tick-size and subscription commands on a fake bridge. */
export function answerChartCommands(fake: ReturnType<typeof installFakeBridge>, rows: unknown[]) {
  fake.handle("fetch_candles", () => rows);
  fake.handle("get_tick_size", () => 0.1);
  for (const c of ["update_zuv_stream_subs", "update_zuv_volumes_subs", "update_streaming_subs", "update_streaming_volumes_subs"]) fake.answer(c, null);
}
