// The calendar's event markers over the plot: a dashed line at each event's time,
// coloured by its impact, redrawn after every render of the surface. The calendar's
// own pop-ups and filters are not drawn yet.

import { useEffect, useRef, type RefObject } from "react";
import type { ChartSurface } from "../../../chartkit";

interface CalendarEvent {
  title?: string;
  date?: string;
  impact?: string;
}

const IMPACT_COLOURS: Record<string, string> = { High: "rgba(239,68,68,0.7)", Medium: "rgba(249,115,22,0.6)", Low: "rgba(234,179,8,0.5)" };

/** Event times in seconds with their colours, for the events whose date can be read. */
export function eventMarks(events: readonly unknown[]): { t: number; color: string }[] {
  const out: { t: number; color: string }[] = [];
  for (const e of events as CalendarEvent[]) {
    const ms = typeof e?.date === "string" ? Date.parse(e.date) : NaN;
    if (Number.isFinite(ms)) out.push({ t: ms / 1000, color: IMPACT_COLOURS[e.impact ?? ""] ?? "rgba(148,163,184,0.5)" });
  }
  return out;
}

export default function EconomicCalendarCanvasOverlay({ surface, containerRef, events }: { surface: ChartSurface; containerRef: RefObject<HTMLElement | null>; events: unknown[]; settings?: unknown }) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  useEffect(() => {
    const marks = eventMarks(events);
    const draw = () => {
      const c = canvas.current;
      const root = containerRef.current;
      if (!c || !root) return;
      const dpr = Math.max(1, window.devicePixelRatio || 1);
      const w = root.clientWidth;
      const h = root.clientHeight;
      if (c.width !== Math.round(w * dpr) || c.height !== Math.round(h * dpr)) {
        c.width = Math.round(w * dpr);
        c.height = Math.round(h * dpr);
      }
      const ctx = c.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.clearRect(0, 0, w, h);
      const r = surface.seriesViewRect;
      const axis = surface.xAxes.get(0);
      if (!axis || !(r.width > 0)) return;
      const calc = axis.getCurrentCoordinateCalculator();
      ctx.setLineDash([3, 3]);
      ctx.lineWidth = 1;
      for (const m of marks) {
        const x = Math.round(r.left + calc.getCoordinate(m.t)) + 0.5;
        if (x < r.left || x > r.left + r.width) continue;
        ctx.strokeStyle = m.color;
        ctx.beginPath();
        ctx.moveTo(x, r.top);
        ctx.lineTo(x, r.top + r.height);
        ctx.stroke();
      }
    };
    surface.rendered.subscribe(draw);
    draw();
    return () => surface.rendered.unsubscribe(draw);
  }, [surface, containerRef, events]);
  return <canvas ref={canvas} className="chart-calendar-markers" style={{ position: "absolute", inset: 0, width: "100%", height: "100%", zIndex: 14, pointerEvents: "none" }} />;
}
