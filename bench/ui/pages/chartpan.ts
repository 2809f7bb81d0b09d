// The pan the chart benchmark measures: the pointer drags the plot 800 px to the right
// in 2 s, one pointer move per animation frame; frame times are the intervals between
// frames (the browser runs without a frame-rate limit).
import { makeCandles } from "../../../ui/chartkit/demo/data";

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
