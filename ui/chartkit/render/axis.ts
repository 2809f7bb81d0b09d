// The axis painter: background, border line, tick labels stamped from cached sprites, and the title.
import type { AxisBase2D } from "../axes";
import { EAxisAlignment } from "../core";
import type { TextSpriteCache } from "../labels";
import type { ThemeProvider } from "../theme";
import { isVisibleColor } from "./color";

/** Paints one axis into its view rectangle (surface coordinates). */
export function drawAxis(ctx: CanvasRenderingContext2D, a: AxisBase2D, theme: ThemeProvider, sprites: TextSpriteCache, dpr: number): void {
  if (!a.isVisible) return;
  const r = a.viewRect;
  if (r.width <= 0 || r.height <= 0) return;
  const bg = a.backgroundColor ?? theme.axisBackground;
  if (isVisibleColor(bg)) {
    ctx.fillStyle = bg;
    ctx.fillRect(r.left, r.top, r.width, r.height);
  }
  ctx.strokeStyle = a.axisBorder.color ?? theme.axisBorderColor;
  ctx.lineWidth = 1;
  ctx.beginPath();
  if (a.isXAxis) {
    const y = a.axisAlignment === EAxisAlignment.Top ? r.bottom - 0.5 : r.top + 0.5;
    ctx.moveTo(r.left, y);
    ctx.lineTo(r.right, y);
  } else {
    const x = a.axisAlignment === EAxisAlignment.Left ? r.right - 0.5 : r.left + 0.5;
    ctx.moveTo(x, r.top);
    ctx.lineTo(x, r.bottom);
  }
  ctx.stroke();
  if (!a.drawLabels) return;
  const calc = a.getCurrentCoordinateCalculator();
  const font = a.labelFont();
  const fs = a.labelStyle.fontSize ?? 11;
  const color = a.labelProvider.color ?? a.labelStyle.color ?? theme.labelColor;
  const snap = (v: number) => Math.round(v * dpr) / dpr;
  const ticks = a.ticks.major;
  if (a.isXAxis) {
    for (const t of ticks) {
      const x = r.left + calc.getCoordinate(t);
      if (x < r.left - 1 || x > r.right + 1) continue;
      const sp = sprites.get(a.labelProvider.labelFor(t), font, fs, color, dpr);
      ctx.drawImage(sp.canvas, snap(x - sp.w / 2), snap(r.top + 3), sp.w, sp.h);
    }
  } else {
    const left = a.axisAlignment === EAxisAlignment.Left;
    const x = left ? r.right - 6 : r.left + 5;
    for (const t of ticks) {
      const y = r.top + calc.getCoordinate(t);
      if (y < r.top + fs / 2 - 1 || y > r.bottom - fs / 2 + 1) continue;
      const sp = sprites.get(a.labelProvider.labelFor(t), font, fs, color, dpr);
      ctx.drawImage(sp.canvas, snap(left ? x - sp.w : x), snap(y - sp.h / 2), sp.w, sp.h);
    }
  }
  if (a.axisTitle) {
    ctx.save();
    ctx.fillStyle = a.axisTitleStyle.color ?? theme.labelColor;
    ctx.font = `${a.axisTitleStyle.fontSize ?? 12}px ${a.axisTitleStyle.fontFamily ?? "sans-serif"}`;
    ctx.textAlign = "center";
    if (a.isXAxis) ctx.fillText(a.axisTitle, r.left + r.width / 2, r.bottom - 4);
    else {
      ctx.translate(r.right - 6, r.top + r.height / 2);
      ctx.rotate(Math.PI / 2);
      ctx.fillText(a.axisTitle, 0, 0);
    }
    ctx.restore();
  }
}
