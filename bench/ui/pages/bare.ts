// Baseline: a bare canvas that draws only the visible candles, with no chart machinery.
import { IV, VISIBLE, candles as k, publish } from "./driver";

const host = document.getElementById("chart")!;
const canvas = document.createElement("canvas");
const dpr = Math.max(1, devicePixelRatio || 1);
canvas.width = host.clientWidth * dpr;
canvas.height = host.clientHeight * dpr;
canvas.style.cssText = "width:100%;height:100%;display:block";
host.appendChild(canvas);
const ctx = canvas.getContext("2d")!;
const W = host.clientWidth;
const H = host.clientHeight;
let pending = false;
let first = 0;

function draw() {
  pending = false;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = "#1c1c1e";
  ctx.fillRect(0, 0, W, H);
  const i0 = Math.max(0, Math.floor(first));
  const i1 = Math.min(k.x.length, Math.ceil(first + VISIBLE));
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = i0; i < i1; i++) {
    if (k.l[i] < lo) lo = k.l[i];
    if (k.h[i] > hi) hi = k.h[i];
  }
  const pad = (hi - lo) * 0.05;
  const ys = H / (hi - lo + 2 * pad);
  const y = (v: number) => H - (v - lo + pad) * ys;
  const slot = W / VISIBLE;
  const bw = Math.max(1, Math.round(slot * 0.7));
  for (let i = i0; i < i1; i++) {
    const x = ((k.x[i] - k.x[0]) / IV - first) * slot;
    const up = k.c[i] >= k.o[i];
    ctx.fillStyle = up ? "#22c55e" : "#ef4444";
    ctx.fillRect(Math.round(x), Math.round(y(k.h[i])), 1, Math.max(1, Math.round(y(k.l[i]) - y(k.h[i]))));
    const top = y(Math.max(k.o[i], k.c[i]));
    ctx.fillRect(Math.round(x - bw / 2), Math.round(top), bw, Math.max(1, Math.round(y(Math.min(k.o[i], k.c[i])) - top)));
  }
}

publish("bare", {
  pan(f) {
    first = f;
    if (!pending) {
      pending = true;
      requestAnimationFrame(draw);
    }
  },
});
