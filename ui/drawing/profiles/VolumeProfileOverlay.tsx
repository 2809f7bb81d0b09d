// The canvas over the chart's plot rectangle that draws the session volume profiles:
// each session's histogram rows, value-area band, volume numbers and shape label. The
// POC, VAH/VAL and filter lines and their labels are the chart's own (line series and
// text annotations), so that they scroll and clip with the candles.

import { useEffect, useRef } from "react";
import type { ChartSurface } from "../../chartkit";
import { layoutOverlay, type OverlayLook } from "./overlayModel";
import type { VolumeProfileSession, VolumeProfileSettings } from "./volumeProfile";

export interface VolumeProfileOverlayProps {
  volumeProfileLines: readonly VolumeProfileSession[];
  settings: VolumeProfileSettings;
  width: number;
  height: number;
  chartWidth: number;
  plotLeft?: number;
  plotTop?: number;
  dataEndX?: number;
  surface: ChartSurface;
}

type Ctx = CanvasRenderingContext2D;

function rightRounded(ctx: Ctx, x: number, y: number, w: number, h: number, r: number): void {
  ctx.beginPath();
  ctx.moveTo(x, y);
  ctx.lineTo(x + w - r, y);
  ctx.arcTo(x + w, y, x + w, y + r, r);
  ctx.lineTo(x + w, y + h - r);
  ctx.arcTo(x + w, y + h, x + w - r, y + h, r);
  ctx.lineTo(x, y + h);
  ctx.closePath();
}

function roundedPill(ctx: Ctx, x: number, y: number, w: number, h: number, r: number): void {
  const rr = Math.min(r, w / 2, h / 2);
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

/** Paints a laid-out picture on a cleared context (CSS pixels). */
export function paintOverlay(ctx: Ctx, look: OverlayLook): void {
  for (const ses of look.sessions) {
    if (ses.band) {
      ctx.globalAlpha = ses.band.alpha;
      ctx.fillStyle = ses.band.color;
      ctx.fillRect(ses.boxLeft, ses.band.y, ses.boxWidth, ses.band.h);
    }
    for (const r of ses.rows) {
      ctx.globalAlpha = r.alpha;
      ctx.fillStyle = r.color;
      if (r.radius > 0) {
        rightRounded(ctx, r.x, r.y, r.w, r.h, r.radius);
        ctx.fill();
      } else ctx.fillRect(r.x, r.y, r.w, r.h);
      if (look.border && look.border.width > 0) {
        ctx.strokeStyle = look.border.color;
        ctx.lineWidth = look.border.width;
        if (r.radius > 0) ctx.stroke();
        else ctx.strokeRect(r.x, r.y, r.w, r.h);
      }
    }
    ctx.globalAlpha = 1;
    if (ses.numbers.length) {
      ctx.textAlign = "left";
      ctx.textBaseline = "middle";
      for (const n of ses.numbers) {
        ctx.font = n.font;
        ctx.fillStyle = n.color;
        ctx.fillText(n.text, n.x, n.y);
      }
    }
    const pill = ses.pill;
    if (pill) {
      const font = `600 ${pill.fontSize}px sans-serif`;
      ctx.font = font;
      const w = ctx.measureText(pill.text).width + 16;
      const h = pill.fontSize + 4;
      roundedPill(ctx, pill.x, pill.y, w, h, 8);
      ctx.fillStyle = "rgba(0,0,0,0.35)";
      ctx.fill();
      ctx.strokeStyle = "rgba(255,255,255,0.2)";
      ctx.lineWidth = 1;
      ctx.stroke();
      ctx.fillStyle = pill.color;
      ctx.textAlign = "left";
      ctx.textBaseline = "middle";
      ctx.fillText(pill.text, pill.x + 8, pill.y + h / 2);
    }
  }
  ctx.globalAlpha = 1;
}

export function VolumeProfileOverlay(props: VolumeProfileOverlayProps) {
  const { volumeProfileLines, settings, width, height, chartWidth, plotLeft = 0, plotTop = 0, dataEndX, surface } = props;
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const inputs = useRef(props);
  inputs.current = props;
  const hidden = settings.onlyPOC === true || settings.hideProfile === true || volumeProfileLines.length === 0;

  // Redraw at once on any input change.
  useEffect(() => {
    if (!hidden) draw(canvasRef.current, inputs.current);
  }, [hidden, volumeProfileLines, settings, width, height, chartWidth, dataEndX, surface]);

  // And after view changes and renders of the surface, at most once per frame.
  useEffect(() => {
    if (hidden) return;
    let frame = 0;
    const schedule = () => {
      if (!frame)
        frame = requestAnimationFrame(() => {
          frame = 0;
          draw(canvasRef.current, inputs.current);
        });
    };
    const xAxis = surface.xAxes.get(0);
    const yAxis = surface.yAxes.get(0);
    xAxis?.visibleRangeChanged.subscribe(schedule);
    yAxis?.visibleRangeChanged.subscribe(schedule);
    surface.rendered.subscribe(schedule);
    return () => {
      cancelAnimationFrame(frame);
      xAxis?.visibleRangeChanged.unsubscribe(schedule);
      yAxis?.visibleRangeChanged.unsubscribe(schedule);
      surface.rendered.unsubscribe(schedule);
    };
  }, [hidden, surface]);

  if (hidden) return null;
  return (
    <canvas
      ref={canvasRef}
      className="volume-profile-overlay"
      style={{ position: "absolute", left: plotLeft, top: plotTop, width, height, zIndex: 30, pointerEvents: "none" }}
    />
  );
}

/** One picture; nothing (the last picture stays) without axes, calculators, sessions or a visible span. */
function draw(canvas: HTMLCanvasElement | null, p: VolumeProfileOverlayProps): void {
  if (!canvas || p.volumeProfileLines.length === 0) return;
  let xAxis, yAxis;
  try {
    xAxis = p.surface.xAxes.get(0);
    yAxis = p.surface.yAxes.get(0);
  } catch {
    return;
  }
  if (!xAxis || !yAxis) return;
  const xc = xAxis.getCurrentCoordinateCalculator?.();
  const yc = yAxis.getCurrentCoordinateCalculator?.();
  const xr = xAxis.visibleRange;
  const yr = yAxis.visibleRange;
  if (!xc || !yc || !xr || !yr || !(xr.max - xr.min > 0) || !(yr.max - yr.min > 0)) return;
  const ratio = window.devicePixelRatio || 1;
  const W = Math.round(p.width);
  const H = Math.round(p.height);
  const bw = Math.max(1, Math.round(W * ratio));
  const bh = Math.max(1, Math.round(H * ratio));
  if (canvas.width !== bw) canvas.width = bw;
  if (canvas.height !== bh) canvas.height = bh;
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.clearRect(0, 0, W, H);
  const look = layoutOverlay(p.volumeProfileLines, p.settings, {
    width: p.width,
    height: p.height,
    chartWidth: p.chartWidth,
    dataEndX: p.dataEndX,
    xPx: (t) => xc.getCoordinate(t),
    yPx: (v) => yc.getCoordinate(v),
    yMin: yr.min,
    yMax: yr.max,
  });
  paintOverlay(ctx, look);
}
