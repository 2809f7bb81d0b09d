// Canvas helpers shared by the drawing layer's painters.
import type { Px } from "./hitTest";

export type Ctx = CanvasRenderingContext2D;

/** A colour (#RRGGBB or rgb()/rgba()) at the given alpha; other texts are used as they are. */
export const rgba = (hex: string, a: number): string => {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  if (!m) {
    const c = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*[\d.]+\s*)?\)$/i.exec(hex.trim());
    return c ? `rgba(${c[1]},${c[2]},${c[3]},${Math.max(0, Math.min(1, a))})` : hex;
  }
  const n = parseInt(m[1], 16);
  return `rgba(${(n >> 16) & 255},${(n >> 8) & 255},${n & 255},${Math.max(0, Math.min(1, a))})`;
};

export function line(ctx: Ctx, pts: Px[], color: string, alpha: number, width: number, dash: number[] = []) {
  if (pts.length < 2) return;
  ctx.beginPath();
  ctx.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
  ctx.strokeStyle = rgba(color, alpha);
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.stroke();
}

export function text(ctx: Ctx, s: string, x: number, y: number, color: string, alpha: number, size: number, font: string, align: CanvasTextAlign = "left", base: CanvasTextBaseline = "middle", bold: boolean | number = false) {
  const weight = bold === true ? "bold " : typeof bold === "number" ? `${bold} ` : "";
  ctx.font = `${weight}${size}px ${font}`;
  ctx.fillStyle = rgba(color, alpha);
  ctx.textAlign = align;
  ctx.textBaseline = base;
  ctx.fillText(s, x, y);
}

export function fillRect(ctx: Ctx, x: number, y: number, w: number, h: number, color: string, alpha: number, radius = 0) {
  ctx.beginPath();
  if (radius > 0) ctx.roundRect(x, y, w, h, radius);
  else ctx.rect(x, y, w, h);
  ctx.fillStyle = rgba(color, alpha);
  ctx.fill();
}

export function fillPolygon(ctx: Ctx, pts: Px[], color: string, alpha: number) {
  if (pts.length < 3) return;
  ctx.beginPath();
  ctx.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length; i++) ctx.lineTo(pts[i].x, pts[i].y);
  ctx.closePath();
  ctx.fillStyle = rgba(color, alpha);
  ctx.fill();
}

export function dot(ctx: Ctx, at: Px, r: number, color: string, alpha: number) {
  ctx.beginPath();
  ctx.arc(at.x, at.y, r, 0, Math.PI * 2);
  ctx.fillStyle = rgba(color, alpha);
  ctx.fill();
}
