// The calendar's event markers over the plot: a lightning bolt per five-minute bucket
// along the bottom of the plot, coloured by the bucket's highest impact, with a count
// badge for several events; a click on a bolt opens a card listing its events. The
// overlay draws on a canvas of its own, at most once per animation frame, and only
// reads the chart's axes.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import type { ChartSurface } from "../../../chartkit";
import type { EconomicEvent } from "../../../calendar/calendarEvents";
import {
  BOLT_POINTS,
  bucketPoints,
  CARD_WIDTH,
  cardAnchor,
  eventPoints,
  hitMarker,
  impactColour,
  layoutMarkers,
  MARKER_SIZE,
  pixelScale,
  type Marker,
  type MarkerSettings,
} from "../../../calendar/calendarMarkers";
import { useI18n } from "../services";

interface Props {
  surface: ChartSurface;
  containerRef: RefObject<HTMLElement | null>;
  events: readonly unknown[];
  settings?: unknown;
}

interface Card {
  x: number;
  y: number;
  events: EconomicEvent[];
}

const FIRST_DRAW_MS = 100;

function drawBolt(ctx: CanvasRenderingContext2D, x: number, y: number, colour: string): void {
  const s = MARKER_SIZE / 18;
  ctx.save();
  ctx.translate(x - 7 * s, y - 9 * s);
  ctx.beginPath();
  BOLT_POINTS.forEach(([px, py], i) => (i === 0 ? ctx.moveTo(px * s, py * s) : ctx.lineTo(px * s, py * s)));
  ctx.closePath();
  ctx.fillStyle = colour;
  ctx.shadowColor = colour;
  ctx.shadowBlur = 6;
  ctx.fill();
  ctx.shadowBlur = 0;
  ctx.shadowColor = "transparent";
  ctx.strokeStyle = "#000";
  ctx.lineWidth = 0.7 * s;
  ctx.lineJoin = "round";
  ctx.stroke();
  ctx.restore();
}

function drawBadge(ctx: CanvasRenderingContext2D, x: number, y: number, n: number): void {
  ctx.beginPath();
  ctx.arc(x + 8, y - 12, 6, 0, Math.PI * 2);
  ctx.fillStyle = "#ef4444";
  ctx.fill();
  ctx.strokeStyle = "#000";
  ctx.lineWidth = 0.8;
  ctx.stroke();
  ctx.fillStyle = "#fff";
  ctx.font = "bold 8px sans-serif";
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(String(n), x + 8, y - 11.5);
}

const cardTime = (e: EconomicEvent) => new Date(Date.parse(e.date)).toLocaleTimeString([], { hour: "2-digit", minute: "2-digit" });

export default function EconomicCalendarCanvasOverlay({ surface, containerRef, events, settings }: Props) {
  const { t } = useI18n();
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const cardRef = useRef<HTMLDivElement | null>(null);
  const markers = useRef<Marker[]>([]);
  const [card, setCard] = useState<Card | null>(null);
  const [, setFrameTick] = useState(0);
  const points = useMemo(() => eventPoints(events as EconomicEvent[], settings as MarkerSettings | undefined), [events, settings]);

  // a change of the points closes the card
  useEffect(() => setCard(null), [points]);

  // ---- drawing
  useEffect(() => {
    let range: { min: number; max: number } | null = null;
    let frame = 0;

    const draw = () => {
      frame = 0;
      const canvas = canvasRef.current;
      const xAxis = surface.xAxes.get(0);
      if (!canvas || !xAxis) return;
      const rect = surface.seriesViewRect;
      const w = Math.max(1, Math.round(rect.width));
      const h = Math.max(1, Math.round(rect.height));
      if (w <= 1 || h <= 1) return;
      canvas.style.left = `${Math.round(rect.left)}px`;
      canvas.style.top = `${Math.round(rect.top)}px`;
      canvas.style.width = `${w}px`;
      canvas.style.height = `${h}px`;
      const scale = pixelScale(window.devicePixelRatio);
      const bw = Math.max(1, Math.round(w * scale));
      const bh = Math.max(1, Math.round(h * scale));
      if (canvas.width !== bw) canvas.width = bw;
      if (canvas.height !== bh) canvas.height = bh;
      const ctx = canvas.getContext("2d");
      if (!ctx) return;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.clearRect(0, 0, bw, bh);
      ctx.scale(scale, scale);

      const visible = range ?? xAxis.visibleRange;
      if (points.length === 0 || !visible || !(visible.max > visible.min)) {
        markers.current = [];
        canvas.dataset.markers = "0";
        return;
      }
      const calc = xAxis.getCurrentCoordinateCalculator();
      const drawn = layoutMarkers(bucketPoints(points, visible), (sec) => calc.getCoordinate(sec), w, h);
      for (const m of drawn) {
        drawBolt(ctx, m.x, m.y, m.colour);
        if (m.events.length > 1) drawBadge(ctx, m.x, m.y, m.events.length);
      }
      markers.current = drawn;
      // how many markers the last drawing left, for diagnostics and the end-to-end tests
      canvas.dataset.markers = String(drawn.length);
    };
    const request = () => {
      if (!frame) frame = requestAnimationFrame(draw);
    };
    const onX = (args: { visibleRange?: { min: number; max: number } } | undefined) => {
      const r = args?.visibleRange;
      if (r && Number.isFinite(r.min) && Number.isFinite(r.max)) range = { min: r.min, max: r.max };
      request();
    };

    const xAxis = surface.xAxes.get(0);
    const yAxis = surface.yAxes.get(0);
    xAxis?.visibleRangeChanged.subscribe(onX);
    yAxis?.visibleRangeChanged.subscribe(request);
    surface.rendered.subscribe(request);
    const first = setTimeout(() => {
      draw();
      setFrameTick((n) => n + 1);
    }, FIRST_DRAW_MS);
    return () => {
      clearTimeout(first);
      cancelAnimationFrame(frame);
      xAxis?.visibleRangeChanged.unsubscribe(onX);
      yAxis?.visibleRangeChanged.unsubscribe(request);
      surface.rendered.unsubscribe(request);
    };
  }, [surface, points]);

  // ---- clicks on a marker open its card, before the chart sees them
  useEffect(() => {
    const onClick = (e: MouseEvent) => {
      const canvas = canvasRef.current;
      if (!canvas) return;
      if (cardRef.current && e.target instanceof Node && cardRef.current.contains(e.target)) return;
      // a chart of a tab in the background keeps its place under the shown one
      if (getComputedStyle(canvas).visibility !== "visible") return;
      const box = canvas.getBoundingClientRect();
      if (e.clientX < box.left || e.clientX > box.right || e.clientY < box.top || e.clientY > box.bottom) return;
      const hit = hitMarker(markers.current, e.clientX - box.left, e.clientY - box.top);
      if (!hit) return;
      e.stopPropagation();
      e.stopImmediatePropagation();
      e.preventDefault();
      setCard({ x: hit.x, y: hit.y, events: hit.events });
    };
    document.addEventListener("click", onClick, true);
    return () => document.removeEventListener("click", onClick, true);
  }, []);

  // ---- a press anywhere outside the open card closes it
  useEffect(() => {
    if (!card) return;
    const onDown = (e: MouseEvent) => {
      if (cardRef.current && e.target instanceof Node && cardRef.current.contains(e.target)) return;
      setCard(null);
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [card]);

  const close = useCallback(() => setCard(null), []);

  const container = containerRef.current;
  if (!container) return null;
  const plot = surface.seriesViewRect;
  const anchor = card ? cardAnchor(card, plot) : null;
  return (
    <div
      className="chart-calendar-overlay"
      style={{ position: "absolute", left: 0, top: 0, width: container.clientWidth, height: container.clientHeight, pointerEvents: "none", overflow: "hidden" }}
    >
      <canvas ref={canvasRef} className="chart-calendar-markers" style={{ position: "absolute", pointerEvents: "none", zIndex: 14 }} />
      {card && anchor && (
        <div
          ref={cardRef}
          className="chart-calendar-card rounded-md border text-[12px] shadow-lg"
          style={{
            position: "absolute",
            left: anchor.x,
            top: anchor.y,
            transform: "translate(-50%, -100%)",
            minWidth: CARD_WIDTH.min,
            maxWidth: CARD_WIDTH.max,
            zIndex: 100,
            pointerEvents: "auto",
            background: "var(--panel-surface, var(--surface))",
            borderColor: "var(--panel-border, var(--border))",
            color: "var(--text)",
          }}
        >
          <div className="flex items-center justify-between gap-2 border-b px-2.5 py-1.5 text-[11px] font-semibold" style={{ borderColor: "var(--panel-border, var(--border))" }}>
            <span>⚡ {t("calendar.overlayTitle")}</span>
            <button type="button" className="chart-calendar-card-close cursor-pointer opacity-50 hover:opacity-100" onClick={close}>
              ✕
            </button>
          </div>
          {card.events.map((e, i) => (
            <div
              key={i}
              className="chart-calendar-card-event px-2.5 py-1.5"
              style={i > 0 ? { borderTop: "1px solid var(--panel-border, var(--border))" } : undefined}
            >
              <div className="flex items-center gap-1.5">
                <span className="font-mono">{cardTime(e)}</span>
                <span
                  className="chart-calendar-card-impact rounded px-1 text-[10px] font-bold"
                  style={{ color: impactColour(e.impact), background: `${impactColour(e.impact)}22` }}
                >
                  {e.impact}
                </span>
                <span className="chart-calendar-card-country">{e.country}</span>
              </div>
              <div className="chart-calendar-card-title">{e.title}</div>
              {(e.forecast || e.previous) && (
                <div className="text-[11px] opacity-50">
                  {e.forecast ? `${t("calendar.forecast")} ${e.forecast}` : ""}
                  {e.forecast && e.previous ? " | " : ""}
                  {e.previous ? `${t("calendar.previous")} ${e.previous}` : ""}
                </div>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
