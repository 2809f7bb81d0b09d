// The overlay's objects: the cloud objects (a shaded 3D body or a flat glowing shape per
// marked level group, sized by its value, with the value as a label) and the Absorption
// Alpha lines and signals. The layout of what is painted is computed apart from the
// canvas, so that sizes, shapes and labels can be checked without one.

import { darkenRgb, lightenRgb, overlayAlpha, parseColor } from "./overlayModel";

type Rec = Record<string, unknown>;
type Ctx = CanvasRenderingContext2D;

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const txt = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const rgba = (c: readonly number[], a: number) => `rgba(${c[0]}, ${c[1]}, ${c[2]}, ${a})`;

// ------------------------------------------------------------------ shapes

/** Sets the current path to a named shape centred on (x, y), s pixels large. */
export function shapePath(ctx: Ctx, name: string, x: number, y: number, s: number): void {
  const r = s / 2;
  const poly = (pts: readonly (readonly [number, number])[]) => {
    ctx.moveTo(pts[0][0], pts[0][1]);
    for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i][0], pts[i][1]);
    ctx.closePath();
  };
  const ring = (n: number, at: (k: number) => [number, number]) => poly(Array.from({ length: n }, (_, k) => at(k)));
  ctx.beginPath();
  switch (name) {
    case "square":
    case "rectangle":
      if (typeof ctx.roundRect === "function") ctx.roundRect(x - r, y - r, s, s, s * 0.12);
      else ctx.rect(x - r, y - r, s, s);
      return;
    case "diamond":
      return poly([[x, y - r], [x + r, y], [x, y + r], [x - r, y]]);
    case "triangle":
    case "triangleUp":
      return poly([[x, y - r], [x + r, y + r], [x - r, y + r]]);
    case "triangleDown":
      return poly([[x, y + r], [x + r, y - r], [x - r, y - r]]);
    case "arrowUp":
    case "arrowDown": {
      const a = 0.7 * r;
      const t = 0.18 * s;
      const d = name === "arrowUp" ? 1 : -1;
      const Y = (v: number) => y + d * v;
      return poly([[x, Y(-r)], [x + 0.6 * r, Y(-r + a)], [x + t, Y(-r + a)], [x + t, Y(r)], [x - t, Y(r)], [x - t, Y(-r + a)], [x - 0.6 * r, Y(-r + a)]]);
    }
    case "star":
      return ring(10, (k) => {
        const q = k % 2 === 0 ? r : 0.4 * r;
        const ang = (Math.PI * k) / 5 - Math.PI / 2;
        return [x + q * Math.cos(ang), y + q * Math.sin(ang)];
      });
    case "hexagon":
      return ring(6, (k) => [x + r * Math.cos((Math.PI * k) / 3 - Math.PI / 2), y + r * Math.sin((Math.PI * k) / 3 - Math.PI / 2)]);
    case "pentagon":
      return ring(5, (k) => [x + r * Math.cos((2 * Math.PI * k) / 5 - Math.PI / 2), y + r * Math.sin((2 * Math.PI * k) / 5 - Math.PI / 2)]);
    case "plus": {
      const t = 0.2 * s;
      return poly([[x - t, y - r], [x + t, y - r], [x + t, y - t], [x + r, y - t], [x + r, y + t], [x + t, y + t], [x + t, y + r], [x - t, y + r], [x - t, y + t], [x - r, y + t], [x - r, y - t], [x - t, y - t]]);
    }
    case "cross": {
      const u = 0.2 * s * 0.707;
      const v = r * 0.707;
      return poly([[x, y - u], [x + v - u, y - v], [x + v, y - v + u], [x + u, y], [x + v, y + v - u], [x + v - u, y + v], [x, y + u], [x - v + u, y + v], [x - v, y + v - u], [x - u, y], [x - v, y - v + u], [x - v + u, y - v]]);
    }
    default:
      ctx.arc(x, y, r, 0, Math.PI * 2);
  }
}

/** A flat shape: filled and outlined, or, for "plus" and "cross", two strokes through the centre. */
export function flatShape(ctx: Ctx, name: string, x: number, y: number, s: number, fill: string, border: string, lineWidth: number): void {
  const r = s / 2;
  if (name === "plus" || name === "cross") {
    ctx.beginPath();
    if (name === "plus") {
      ctx.moveTo(x - r, y);
      ctx.lineTo(x + r, y);
      ctx.moveTo(x, y - r);
      ctx.lineTo(x, y + r);
    } else {
      ctx.moveTo(x - r, y - r);
      ctx.lineTo(x + r, y + r);
      ctx.moveTo(x + r, y - r);
      ctx.lineTo(x - r, y + r);
    }
    ctx.strokeStyle = border;
    ctx.lineWidth = lineWidth;
    ctx.stroke();
    return;
  }
  shapePath(ctx, name, x, y, s);
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.strokeStyle = border;
  ctx.lineWidth = lineWidth;
  ctx.stroke();
}

// ------------------------------------------------------------------ 3D style

export interface Style3d {
  /** Body alpha from the colour's own alpha. */
  body: (a: number) => number;
  haloH: number;
  haloBlur: number;
  haloFill: (a: number) => number;
  shadow: string;
  shadowBlur: number;
  shadowOffset: [number, number];
  rim: (a: number) => number;
  rimMin: number;
  rimFactor: number;
  highlight: [number, number];
  under: number;
}

export const CLOUD_3D: Style3d = {
  body: (a) => (a < 0.99 ? a : 0.65),
  haloH: 0.4, haloBlur: 0.5, haloFill: () => 0.1,
  shadow: "rgba(0,0,0,0.35)", shadowBlur: 0.3, shadowOffset: [0.05, 0.1],
  rim: () => 0.6, rimMin: 0.6, rimFactor: 0.7,
  highlight: [0.45, 0.1], under: 0.1,
};

export const SIGNAL_3D: Style3d = {
  body: (a) => a,
  haloH: 0.5, haloBlur: 0.55, haloFill: (a) => a * 0.15,
  shadow: "rgba(0,0,0,0.45)", shadowBlur: 0.35, shadowOffset: [0.06, 0.12],
  rim: (a) => a * 0.7, rimMin: 0.8, rimFactor: 0.8,
  highlight: [0.55, 0.15], under: 0.12,
};

/** One shaded body: halo, drop shadow, radial body, rim, highlight and under-light. */
export function object3d(ctx: Ctx, name: string, x: number, y: number, s: number, color: string, lineWidth: number, k: Style3d): void {
  const [R, G, B, a] = parseColor(color);
  const r = s / 2;
  const body = k.body(a);
  ctx.save();
  ctx.shadowColor = rgba([R, G, B], Math.min(body, k.haloH));
  ctx.shadowBlur = s * k.haloBlur;
  shapePath(ctx, name, x, y, s);
  ctx.fillStyle = rgba([R, G, B], k.haloFill(a));
  ctx.fill();
  ctx.restore();
  ctx.save();
  ctx.shadowColor = k.shadow;
  ctx.shadowBlur = s * k.shadowBlur;
  ctx.shadowOffsetX = s * k.shadowOffset[0];
  ctx.shadowOffsetY = s * k.shadowOffset[1];
  shapePath(ctx, name, x, y, s);
  ctx.fillStyle = rgba([R, G, B], body);
  ctx.fill();
  ctx.restore();
  const g = ctx.createRadialGradient(x - 0.3 * r, y - 0.3 * r, 0.05 * s, x + 0.15 * r, y + 0.25 * r, 1.3 * r);
  g.addColorStop(0, rgba(lightenRgb(R, G, B, 0.4), body));
  g.addColorStop(0.55, rgba([R, G, B], body));
  g.addColorStop(1, rgba(darkenRgb(R, G, B, 0.35), body));
  shapePath(ctx, name, x, y, s);
  ctx.fillStyle = g;
  ctx.fill();
  ctx.strokeStyle = rgba(darkenRgb(R, G, B, 0.5), k.rim(a));
  ctx.lineWidth = Math.max(k.rimMin, lineWidth * k.rimFactor);
  ctx.stroke();
  ctx.save();
  shapePath(ctx, name, x, y, s);
  ctx.clip();
  const hl = ctx.createRadialGradient(x - 0.2 * r, y - 0.45 * r, 0.05 * r, x, y - 0.1 * r, 0.85 * r);
  hl.addColorStop(0, `rgba(255, 255, 255, ${k.highlight[0]})`);
  hl.addColorStop(0.4, `rgba(255, 255, 255, ${k.highlight[1]})`);
  hl.addColorStop(1, "rgba(255, 255, 255, 0)");
  ctx.fillStyle = hl;
  ctx.fillRect(x - r - 1, y - r - 1, s + 2, 0.6 * s);
  const ul = ctx.createLinearGradient(0, y + 0.3 * r, 0, y + r);
  ul.addColorStop(0, "rgba(255, 255, 255, 0)");
  ul.addColorStop(1, `rgba(255, 255, 255, ${k.under})`);
  ctx.fillStyle = ul;
  ctx.fillRect(x - r - 1, y + 0.3 * r, s + 2, 0.8 * r);
  ctx.restore();
}

// ------------------------------------------------------------------ cloud objects

export interface CloudsOverlay {
  points: readonly { x: number; y: number; value: number; selected?: boolean; layerIdx: number }[];
  layers: readonly Rec[];
}

export interface CloudObject {
  x: number;
  y: number;
  size: number;
  shape: string;
  color: string;
  border: string;
  lineWidth: number;
  style: "3d" | "flat";
  glow: number;
  label?: { text: string; fontSize: number; color: string };
}

/**
 * The cloud objects a pass paints, in list order, with their labels: points with finite
 * values within 40 px of the plot, sized between the layer's least and largest object
 * by their value within the layer's range.
 */
export function layoutCloudObjects(o: CloudsOverlay, toPx: (x: number, y: number) => [number, number], plot: { width: number; height: number }): CloudObject[] {
  if (o.layers.length === 0) return [];
  const lo = new Map<number, number>();
  const hi = new Map<number, number>();
  for (const p of o.points) {
    if (!Number.isFinite(p.value)) continue;
    lo.set(p.layerIdx, Math.min(lo.get(p.layerIdx) ?? Infinity, p.value));
    hi.set(p.layerIdx, Math.max(hi.get(p.layerIdx) ?? -Infinity, p.value));
  }
  const out: CloudObject[] = [];
  for (const p of o.points) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y) || !Number.isFinite(p.value)) continue;
    const [px, py] = toPx(p.x, p.y);
    if (!(px >= -40 && px <= plot.width + 40 && py >= -40 && py <= plot.height + 40)) continue;
    const layer = o.layers[p.layerIdx] ?? o.layers[0];
    const a = Math.max(2, num(layer.objectMinSize, 5));
    const b = Math.max(a, num(layer.objectMaxSize, 20));
    const v0 = lo.get(p.layerIdx)!;
    const range = Math.max(1e-9, hi.get(p.layerIdx)! - v0);
    const t = clamp((p.value - v0) / range, 0, 1);
    const size = a + t * (b - a);
    const obj: CloudObject = {
      x: px, y: py, size, shape: txt(layer.objectType, "circle"),
      color: txt(layer.objectBackColor, "#3b82f6"), border: txt(layer.objectBorderColor, "#ffffff"),
      lineWidth: p.selected ? 2 : 1, style: txt(layer.objectStyle, "3d") === "3d" ? "3d" : "flat",
      glow: clamp(num(layer.objectGlowIntensity, 0) / 100, 0, 1),
    };
    const value = num(p.value, 0);
    if (layer.showValues === true && value >= Math.max(0, num(layer.minValueForLabel, 0))) {
      const fmin = Math.max(1, num(layer.minFontSize, 8));
      const fmax = Math.max(fmin, num(layer.maxFontSize, 12));
      const q = b > a ? (size - a) / (b - a) : 1;
      obj.label = { text: Math.round(value).toLocaleString("en-US"), fontSize: clamp(fmin + q * (fmax - fmin), fmin, fmax), color: txt(layer.labelColor, "#ffffff") };
    }
    out.push(obj);
  }
  return out;
}

export function paintCloudObjects(ctx: Ctx, objects: readonly CloudObject[], fontFamily: string): void {
  for (const o of objects) {
    if (o.style === "3d") {
      ctx.globalAlpha = 1;
      object3d(ctx, o.shape, o.x, o.y, o.size, o.color, o.lineWidth, CLOUD_3D);
      continue;
    }
    ctx.save();
    ctx.globalAlpha = 0.65;
    if (o.glow > 0.01) {
      ctx.shadowColor = overlayAlpha(o.color, o.glow * 0.9);
      ctx.shadowBlur = 2 + 10 * o.glow;
      ctx.shadowOffsetX = 0;
      ctx.shadowOffsetY = 0;
    }
    flatShape(ctx, o.shape, o.x, o.y, o.size, o.color, o.border, o.lineWidth);
    ctx.restore();
  }
  ctx.globalAlpha = 1;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  for (const o of objects) {
    if (!o.label) continue;
    ctx.font = `${o.label.fontSize}px ${fontFamily}`;
    ctx.fillStyle = o.label.color;
    ctx.fillText(o.label.text, o.x, o.y);
  }
}

// ------------------------------------------------------------------ Absorption Alpha

export interface AbsorptionOverlay {
  points: { long?: { x: readonly number[]; y: readonly number[] }; short?: { x: readonly number[]; y: readonly number[] } };
  lines: readonly { price: number; startX: number; endX: number; isLong: boolean; isActive?: boolean }[];
  settings: Rec;
}

export interface SignalStyle {
  shapes: { long: string; short: string };
  style: "3d" | "flat";
  size: number;
  penWidth: number;
  longFill: string;
  shortFill: string;
  border: string;
}

/** The signals' drawn size, shapes and colours from the record. */
export function signalStyle(r: Rec): SignalStyle {
  const shape = txt(r.markerShape, "arrow");
  const S = Math.max(2, num(r.signalSize, num(r.minObjectSize, 25)));
  const P = Math.max(0.5, num(r.signalPenWidth, num(r.minPenWidth, 1)));
  const v = clamp(num(r.signalOpacity, 255) / 255, 0, 1);
  const fill = v * clamp(num(r.markerFillOpacity, 255) / 255, 0, 1);
  const border = v * clamp(num(r.markerBorderOpacity, 255) / 255, 0, 1);
  const shapes = shape === "arrow" ? { long: "arrowUp", short: "arrowDown" } : shape === "triangle" ? { long: "triangleUp", short: "triangleDown" } : { long: shape, short: shape };
  return {
    shapes, style: txt(r.markerStyle, "3d") === "3d" ? "3d" : "flat",
    size: shape === "arrow" ? Math.max(14, Math.round(S * 1.35)) : S, penWidth: P,
    longFill: overlayAlpha(txt(r.longColor, "#22c55e"), fill), shortFill: overlayAlpha(txt(r.shortColor, "#ef4444"), fill),
    border: overlayAlpha(txt(r.markerBorderColor, "#111827"), border),
  };
}

/** Whether the Absorption Alpha canvas has anything to paint. */
export function absorptionPainted(o: AbsorptionOverlay | undefined): boolean {
  if (!o) return false;
  const signals = o.settings.showSignals !== false && ((o.points.long?.x.length ?? 0) > 0 || (o.points.short?.x.length ?? 0) > 0);
  const lines = o.settings.showAbsorptionLines !== false && o.lines.length > 0;
  return signals || lines;
}

export function paintSignals(ctx: Ctx, o: AbsorptionOverlay, toPx: (x: number, y: number) => [number, number], plot: { width: number; height: number }): void {
  if (o.settings.showSignals === false) return;
  const st = signalStyle(o.settings);
  ctx.globalAlpha = 1;
  for (const side of ["long", "short"] as const) {
    const p = o.points[side];
    if (!p) continue;
    const shape = st.shapes[side];
    const fill = side === "long" ? st.longFill : st.shortFill;
    for (let i = 0; i < p.x.length; i++) {
      const [x, y] = toPx(p.x[i], p.y[i]);
      if (!(x >= -40 && x <= plot.width + 40 && y >= -40 && y <= plot.height + 40)) continue;
      if (st.style === "3d") object3d(ctx, shape, x, y, st.size, fill, st.penWidth, SIGNAL_3D);
      else flatShape(ctx, shape, x, y, st.size, fill, st.border, st.penWidth);
    }
  }
}
