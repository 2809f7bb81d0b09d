// The chart's side of the session volume profiles: their POC, VAH/VAL and filter
// lines as the line group "vp", their "POC", "VAH" and "VAL" text labels, and the
// profile canvas mounted over the plot once the overlays are ready.

import { useEffect, useRef, useState } from "react";
import { EHorizontalAnchorPoint, EVerticalAnchorPoint, TextAnnotation, type ChartSurface, type TChartContext } from "../../chartkit";
import type { IndicatorResults } from "../../indicators";
import { profileLabels, profileLines, VolumeProfileOverlay, type VolumeProfileSession, type VolumeProfileSettings } from "../../drawing/profiles";
import { SeriesRegistry } from "../indicators/priceSeries";
import type { ChartBar } from "./types";
import type { Published } from "./useChartSurface";
import { formatPrice } from "./services";

export interface ChartVolumeProfileProps {
  surface: ChartSurface | null;
  wasmContext: TChartContext | null;
  /** The tab's effective indicator settings (none while all indicators are hidden). */
  settings: Record<string, unknown> | undefined;
  results: IndicatorResults | undefined;
  bars: readonly ChartBar[];
  published: Published;
  /** Cluster display is on and its rows have not arrived yet. */
  waitingForClusters: boolean;
  symbol?: string;
  interval?: string;
  tickSize?: number;
  chartFontSize?: number;
  fontFamily: string;
  requestRedraw: () => void;
}

const NO_SESSIONS: VolumeProfileSession[] = [];
const ALIGN = { left: EHorizontalAnchorPoint.Left, center: EHorizontalAnchorPoint.Center, right: EHorizontalAnchorPoint.Right } as const;

/** True 120 ms and one frame after the surface is ready with a plot of at least 20 x 20; reset with a new surface, symbol or interval. */
function useOverlaysReady(surface: ChartSurface | null, published: Published, symbol?: string, interval?: string): boolean {
  const [ready, setReady] = useState(false);
  const plot = published.plotRect;
  const big = !!plot && plot.width >= 20 && plot.height >= 20;
  useEffect(() => {
    setReady(false);
  }, [surface, symbol, interval]);
  useEffect(() => {
    if (ready || !surface || !published.surfaceReady || !big) return;
    let frame = 0;
    const timer = setTimeout(() => (frame = requestAnimationFrame(() => setReady(true))), 120);
    return () => {
      clearTimeout(timer);
      cancelAnimationFrame(frame);
    };
  }, [ready, surface, published.surfaceReady, big, symbol, interval]);
  return ready;
}

export function ChartVolumeProfile(p: ChartVolumeProfileProps) {
  const { surface, wasmContext, settings, results, bars, published, requestRedraw } = p;
  const record = settings?.volumeProfile as VolumeProfileSettings | undefined;
  const enabled = record?.enabled === true;
  const raw = results?.volumeProfileLines;
  const sessions = enabled && Array.isArray(raw) ? (raw as VolumeProfileSession[]) : NO_SESSIONS;
  const noDrawings = !settings || bars.length === 0;

  // the view's left edge as last recorded, read when the lines are rebuilt
  const visibleMin = useRef<number | undefined>(undefined);
  visibleMin.current = published.visibleXRange?.min;
  const redraw = useRef(requestRedraw);
  redraw.current = requestRedraw;

  // ---- the "vp" line group
  const registry = useRef(new SeriesRegistry());
  useEffect(() => {
    const reg = registry.current;
    return () => reg.clear(surface);
  }, [surface]);
  useEffect(() => {
    if (!surface || !wasmContext) return;
    const reg = registry.current;
    const held = reg.entries.size > 0;
    if (noDrawings || !enabled || !record) reg.sync(surface, wasmContext, "vp", []);
    else {
      const lastX = bars.length ? bars[bars.length - 1].x : undefined;
      const specs = profileLines(sessions, record, lastX, visibleMin.current).map((l) => ({ ...l, x: l.x as readonly number[], y: l.y as readonly number[] }));
      reg.sync(surface, wasmContext, "vp", specs);
    }
    if (held || reg.entries.size > 0) redraw.current();
  }, [surface, wasmContext, record, enabled, sessions, bars, noDrawings]);

  // ---- the text labels, kept by key
  const labels = useRef(new Map<string, TextAnnotation>());
  const dropLabel = (key: string, a: TextAnnotation) => {
    try {
      surface?.annotations.remove(a);
    } catch {
      // no longer on the surface
    }
    labels.current.delete(key);
  };
  useEffect(() => {
    const held = labels.current;
    return () => {
      for (const [key, a] of [...held]) {
        try {
          surface?.annotations.remove(a);
        } catch {
          // no longer on the surface
        }
        held.delete(key);
      }
    };
  }, [surface]);
  useEffect(() => {
    if (!surface) return;
    const held = labels.current;
    const hadAny = held.size > 0;
    const wanted = noDrawings || !enabled || !record ? [] : profileLabels(sessions, record, bars, visibleMin.current, formatPrice);
    const keys = new Set(wanted.map((l) => l.key));
    for (const [key, a] of [...held]) if (!keys.has(key)) dropLabel(key, a);
    for (const l of wanted) {
      const vertical = l.above ? EVerticalAnchorPoint.Bottom : EVerticalAnchorPoint.Top;
      const a = held.get(l.key);
      if (a) {
        Object.assign(a, { x1: l.x, y1: l.y, text: l.text, textColor: l.color, fontSize: l.fontSize, fontFamily: p.fontFamily, horizontalAnchorPoint: ALIGN[l.align], verticalAnchorPoint: vertical });
        continue;
      }
      const created = new TextAnnotation({
        id: l.key,
        x1: l.x,
        y1: l.y,
        text: l.text,
        textColor: l.color,
        fontSize: l.fontSize,
        fontFamily: p.fontFamily,
        background: "transparent",
        isEditable: false,
        horizontalAnchorPoint: ALIGN[l.align],
        verticalAnchorPoint: vertical,
      });
      surface.annotations.add(created);
      held.set(l.key, created);
    }
    if (hadAny || held.size > 0) redraw.current();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [surface, record, enabled, sessions, bars, noDrawings, p.tickSize, p.chartFontSize, p.fontFamily]);

  // ---- the profile canvas
  const ready = useOverlaysReady(surface, published, p.symbol, p.interval);
  const { plotRect, visibleXRange, visibleYRange, containerSize } = published;
  const mounted =
    ready &&
    !!surface &&
    !!record &&
    enabled &&
    sessions.length > 0 &&
    !p.waitingForClusters &&
    !!visibleXRange &&
    visibleXRange.max - visibleXRange.min > 60 &&
    !!visibleYRange &&
    visibleYRange.max - visibleYRange.min > 0 &&
    !!plotRect &&
    plotRect.width > 20 &&
    plotRect.height > 20 &&
    !!containerSize &&
    containerSize.width > 0 &&
    containerSize.height > 0 &&
    record.onlyPOC !== true &&
    record.hideProfile !== true;
  if (!mounted) return null;
  return (
    <VolumeProfileOverlay
      volumeProfileLines={sessions}
      settings={record}
      width={plotRect.width}
      height={plotRect.height}
      chartWidth={plotRect.width}
      plotLeft={plotRect.left}
      plotTop={plotRect.top}
      dataEndX={bars.length ? bars[bars.length - 1].x : undefined}
      surface={surface}
    />
  );
}
