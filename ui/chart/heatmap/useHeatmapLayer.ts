// The order-book heatmap on the chart's main surface: one kit heatmap series at
// the bottom of the series list, rebuilt when its inputs change (never per frame),
// reused while the matrix keeps its dimensions; and the hover table's listeners.

import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import {
  EDataChangeType,
  HeatmapColorMap,
  Point,
  UniformHeatmapDataSeries,
  UniformHeatmapRenderableSeries,
  translateFromCanvasToSeriesViewRect,
  type ChartSurface,
  type TChartContext,
} from "../../chartkit";
import type { ChartBar, HeatmapRow } from "../chart/helpers";
import { intervalSeconds } from "../chart/helpers";
import {
  buildHeatmapMatrix,
  colorMaximum,
  heatmapGradientStops,
  layerSettings,
  tooltipTable,
  type HeatmapLayout,
  type HeatmapSettings,
  type HeatmapTooltipState,
} from "./heatmapModel";

/** The book layer must not stretch the axes: its extent is the whole book, far beyond the candles. */
class BookHeatmapSeries extends UniformHeatmapRenderableSeries {
  getXRange() {
    return undefined;
  }
  getYRange() {
    return undefined;
  }
}

interface SeriesPair {
  series: UniformHeatmapRenderableSeries;
  data: UniformHeatmapDataSeries;
  map: HeatmapColorMap;
}

export interface HeatmapLayerInputs {
  holder: RefObject<{ surface: ChartSurface | null; wasmContext: TChartContext | null }>;
  /** The surface's container element (pointer positions are read against it). */
  containerRef: RefObject<HTMLElement | null>;
  snapshots: readonly HeatmapRow[];
  visibleBars: readonly ChartBar[];
  visibleSignature: string;
  interval: string;
  heatmapMode: boolean;
  /** The effective `heatmap` settings: none while all indicators are hidden. */
  settings: HeatmapSettings | undefined;
  surfaceReady: boolean;
  requestRedraw: () => void;
}

const quiet = (fn: () => void) => {
  try {
    fn();
  } catch {
    // the kit object is gone already
  }
};

function dropPair(surface: ChartSurface | null, pair: SeriesPair | null) {
  if (!pair) return;
  quiet(() => surface?.renderableSeries.remove(pair.series));
  quiet(() => pair.series.delete());
  quiet(() => pair.data.delete());
}

/** Rows of the flat cell buffer, as the data series takes them. */
function rowsOf(z: Float64Array, width: number, height: number): Float64Array[] {
  const rows = new Array<Float64Array>(height);
  for (let r = 0; r < height; r++) rows[r] = z.subarray(r * width, (r + 1) * width);
  return rows;
}

export function useHeatmapLayer(inp: HeatmapLayerInputs) {
  const { holder, containerRef, snapshots, visibleBars, visibleSignature, interval, heatmapMode, settings, surfaceReady, requestRedraw } = inp;
  const s = layerSettings(settings);
  const on = (heatmapMode || s.enabled) && snapshots.length > 0;
  const pair = useRef<SeriesPair | null>(null);
  const pairSurface = useRef<ChartSurface | null>(null);
  const layout = useRef<HeatmapLayout | null>(null);
  const colorMax = useRef(1);
  const peakRef = useRef(1);
  const [observedPeak, setObservedPeak] = useState(1);
  const barsRef = useRef(visibleBars);
  barsRef.current = visibleBars;
  /** the matrix's working buffer, kept between builds (the data series copies the cells) */
  const scratch = useRef(new Float64Array(0));
  const redraw = useRef(requestRedraw);
  redraw.current = requestRedraw;

  useEffect(() => {
    const h = holder.current;
    const surface = h?.surface ?? null;
    if (!surface) return;
    // a new surface forgets the old one's series with it
    if (pairSurface.current !== surface) {
      pair.current = null;
      pairSurface.current = surface;
    }
    if (!on) {
      if (pair.current) {
        dropPair(surface, pair.current);
        pair.current = null;
      }
      redraw.current();
      return;
    }
    // room for a few more bars, so that a window holding one bar more keeps the buffer (a new
    // one costs megabytes of memory faulted in by its first fill)
    const need = barsRef.current.length * 4 * 2050;
    if (scratch.current.length < need) scratch.current = new Float64Array(need + (need >> 3));
    const m = buildHeatmapMatrix(snapshots, barsRef.current, interval, s.lowSize, scratch.current);
    if (!m) return;
    layout.current = m.layout;
    if (m.observedPeak !== peakRef.current) {
      peakRef.current = m.observedPeak;
      setObservedPeak(m.observedPeak);
    }
    const max = colorMaximum(s.peakSize, m.observedPeak);
    colorMax.current = max;
    const stops = heatmapGradientStops(s.colorScheme);
    const rows = rowsOf(m.z, m.width, m.height);
    const cur = pair.current;
    if (!cur || cur.data.arrayWidth !== m.width || cur.data.arrayHeight !== m.height) {
      dropPair(surface, cur);
      pair.current = null;
      quiet(() => {
        const ctx = h?.wasmContext ?? undefined;
        const data = new UniformHeatmapDataSeries(ctx, { xStart: m.xStart, xStep: m.xStep, yStart: m.yStart, yStep: m.yStep, zValues: rows, containsNaN: true, dataSeriesName: "Order Value" });
        const map = new HeatmapColorMap({ minimum: 0, maximum: max, gradientStops: stops });
        const series = new BookHeatmapSeries(ctx, { dataSeries: data as never, colorMap: map, opacity: s.opacity });
        series.useLinearTextureFiltering = false;
        surface.renderableSeries.insert(0, series);
        pair.current = { series, data, map };
      });
    } else {
      quiet(() => {
        cur.data.setZValues(rows);
        cur.data.xStart = m.xStart;
        cur.data.xStep = m.xStep;
        cur.data.yStart = m.yStart;
        cur.data.yStep = m.yStep;
        cur.map.minimum = 0;
        cur.map.maximum = max;
        cur.map.gradientStops = stops;
        cur.series.opacity = s.opacity;
        cur.data.notifyDataChanged(EDataChangeType.Update);
      });
    }
    redraw.current();
    // a change of bar prices alone does not rebuild: the bars are read through the reference
  }, [on, heatmapMode, s.enabled, s.opacity, s.lowSize, s.peakSize, s.colorScheme, snapshots, visibleSignature, interval, surfaceReady, holder]); // eslint-disable-line react-hooks/exhaustive-deps

  // the series goes with the chart
  useEffect(
    () => () => {
      dropPair(pairSurface.current, pair.current);
      pair.current = null;
    },
    [],
  );

  // ---- the hover table
  const [tooltip, setTooltip] = useState<HeatmapTooltipState | null>(null);
  const pointer = useRef<{ x: number; y: number } | null>(null);
  const ivSec = intervalSeconds(interval);
  const evaluate = useCallback(() => {
    const p = pointer.current;
    const el = containerRef.current;
    const surface = holder.current?.surface;
    if (!p || !el || !surface) return setTooltip(null);
    const box = el.getBoundingClientRect();
    const rect = surface.seriesViewRect;
    const at = translateFromCanvasToSeriesViewRect(new Point(p.x - box.left, p.y - box.top), rect, true);
    if (!at || !(rect.width > 0) || !(rect.height > 0) || at.x < 0 || at.x > rect.width || at.y < 0 || at.y > rect.height) return setTooltip(null);
    let time = NaN;
    let price = NaN;
    quiet(() => {
      time = surface.xAxes.get(0).getCurrentCoordinateCalculator().getDataValue(at.x);
      price = surface.yAxes.get(0).getCurrentCoordinateCalculator().getDataValue(at.y);
    });
    const table = tooltipTable(layout.current, time, price, ivSec);
    if (!table) return setTooltip(null);
    setTooltip({ ...table, left: p.x - box.left + 12, top: p.y - box.top - 8 });
  }, [containerRef, holder, ivSec]);
  const hasContainer = !!containerRef.current;
  useEffect(() => {
    const el = containerRef.current;
    if (!on || !el || !holder.current?.surface) {
      pointer.current = null;
      setTooltip(null);
      return;
    }
    const move = (e: MouseEvent) => {
      pointer.current = { x: e.clientX, y: e.clientY };
      evaluate();
    };
    const leave = () => {
      pointer.current = null;
      setTooltip(null);
    };
    el.addEventListener("mousemove", move);
    el.addEventListener("mouseleave", leave);
    const timer = setInterval(() => {
      if (pointer.current) evaluate();
    }, 15_000);
    return () => {
      el.removeEventListener("mousemove", move);
      el.removeEventListener("mouseleave", leave);
      clearInterval(timer);
    };
    // listening starts again on these changes only; a change of the surface alone does not re-attach
  }, [on, heatmapMode, s.enabled, snapshots, interval, surfaceReady, hasContainer]); // eslint-disable-line react-hooks/exhaustive-deps

  return { on, observedPeak, colorMax, layout, tooltip, colorScheme: s.colorScheme };
}
