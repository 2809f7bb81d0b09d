// The calendar's chart markers as plain geometry: which events a chart shows, their
// five-minute buckets, the marker colours, the canvas pixel scale, the hit test and
// the card's place. The overlay component only draws what these give.

import type { EconomicEvent } from "./calendarEvents";
import { impactLevel } from "./calendarWeek";

export const BUCKET_SEC = 300;
export const MARKER_SIZE = 20;
export const MARKER_BASELINE_FROM_BOTTOM = 14;
export const HIT_BOX = { width: 24, height: 28 } as const;
const EDGE_SLACK_PX = 20;
const HIT_SLACK_PX = 4;

const IMPACT_COLOURS: Record<string, string> = { High: "#ef4444", Medium: "#f59e0b", Low: "#6b7280", Holiday: "#94a3b8" };

export function impactColour(impact: string): string {
  return IMPACT_COLOURS[impact] ?? "#6b7280";
}

export interface MarkerSettings {
  showOnChart?: boolean;
  minImpact?: string;
  countries?: readonly string[];
}

export interface EventPoint {
  /** Start in seconds since the epoch, fractions kept. */
  t: number;
  event: EconomicEvent;
}

/**
 * The shown events with a readable date, by start. A record held only in part (the
 * key alone) reads with the defaults, so only a stored false hides the markers.
 */
export function eventPoints(events: readonly EconomicEvent[], settings: MarkerSettings | undefined): EventPoint[] {
  if (!settings || settings.showOnChart === false) return [];
  const least = impactLevel(settings.minImpact ?? "High");
  const countries = settings.countries ?? [];
  const out: EventPoint[] = [];
  for (const event of events) {
    if (impactLevel(event.impact) < least) continue;
    if (countries.length > 0 && !countries.includes(event.country)) continue;
    const ms = typeof event.date === "string" ? Date.parse(event.date) : NaN;
    if (!Number.isNaN(ms)) out.push({ t: ms / 1000, event });
  }
  return out.sort((a, b) => a.t - b.t);
}

export interface Bucket {
  /** The bucket's time: a multiple of 300 s. */
  t: number;
  events: EconomicEvent[];
}

/** Points near the visible range, by their nearest multiple of 300 s (halves up), in order of first use. */
export function bucketPoints(points: readonly EventPoint[], range: { min: number; max: number }): Bucket[] {
  const buckets = new Map<number, Bucket>();
  for (const p of points) {
    if (p.t < range.min - BUCKET_SEC || p.t > range.max + BUCKET_SEC) continue;
    const t = Math.floor(p.t / BUCKET_SEC + 0.5) * BUCKET_SEC;
    const b = buckets.get(t);
    if (b) b.events.push(p.event);
    else buckets.set(t, { t, events: [p.event] });
  }
  return [...buckets.values()];
}

/** The colour of a bucket's highest impact; among equals the first event's impact counts. */
export function bucketColour(events: readonly EconomicEvent[]): string {
  let best = events[0];
  for (const e of events) if (impactLevel(e.impact) > impactLevel(best.impact)) best = e;
  return impactColour(best?.impact ?? "");
}

export interface Marker {
  x: number;
  y: number;
  colour: string;
  events: EconomicEvent[];
}

/** The markers to draw for a plot `width` x `height`; `toX` gives a bucket time's pixel. */
export function layoutMarkers(buckets: readonly Bucket[], toX: (t: number) => number, width: number, height: number): Marker[] {
  const y = height - MARKER_BASELINE_FROM_BOTTOM;
  const out: Marker[] = [];
  for (const b of buckets) {
    const x = toX(b.t);
    if (!Number.isFinite(x) || x < -EDGE_SLACK_PX || x > width + EDGE_SLACK_PX) continue;
    out.push({ x, y, colour: bucketColour(b.events), events: b.events });
  }
  return out;
}

/** The first marker whose hit box (with 4 px of slack) holds the point, in canvas pixels. */
export function hitMarker<M extends { x: number; y: number }>(markers: readonly M[], px: number, py: number): M | undefined {
  return markers.find((m) => Math.abs(px - m.x) < HIT_BOX.width / 2 + HIT_SLACK_PX && Math.abs(py - m.y) < HIT_BOX.height / 2 + HIT_SLACK_PX);
}

/** Canvas pixels per CSS pixel: 2.5 from a ratio of 2.5, 2 from 1.75, else 1. */
export function pixelScale(devicePixelRatio: number): number {
  const r = Math.max(1, devicePixelRatio || 1);
  return r >= 2.5 ? 2.5 : r >= 1.75 ? 2 : 1;
}

export const CARD_WIDTH = { min: 240, max: 320 } as const;

/** The bottom centre of a marker's card, in container pixels. */
export function cardAnchor(marker: { x: number; y: number }, plot: { left: number; top: number; width: number }): { x: number; y: number } {
  return { x: Math.min(plot.left + marker.x, plot.left + plot.width - 280), y: plot.top + marker.y - 40 };
}

/** The bolt's polygon in units of size / 18, before moving it to (x - 7s, y - 9s). */
export const BOLT_POINTS: readonly (readonly [number, number])[] = [
  [8.5, 0.5],
  [1, 10.5],
  [6.5, 10.5],
  [5, 17.5],
  [13, 7.5],
  [7.5, 7.5],
];
