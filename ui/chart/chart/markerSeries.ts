// Keeps the marker series that one owner (an indicator layer such as "ma" or
// "session") draws on a surface equal to its latest list of specs: series of
// keys no longer listed go, a changed kind or marker shape replaces the series,
// styles are applied and the data refilled on every call.

import {
  BasePointMarker,
  CrossPointMarker,
  EllipsePointMarker,
  FastLineRenderableSeries,
  XyDataSeries,
  XyScatterRenderableSeries,
  type BaseRenderableSeries,
  type ChartSurface,
  type PointMarkerOptions,
  type TChartContext,
} from "../../chartkit";

export interface MarkerSeriesSpec {
  key: string;
  kind: "line" | "scatter";
  color: string;
  strokeColor?: string;
  width: number;
  /** marker size, 8 when absent */
  size?: number;
  /** "circle" when absent */
  markerShape?: string;
  dash?: "dot" | "dash";
  x: ArrayLike<number>;
  y: ArrayLike<number>;
}

export interface MarkerSeriesEntry {
  kind: "line" | "scatter";
  markerShape: string;
  series: BaseRenderableSeries;
  dataSeries: XyDataSeries;
}

export type PointMarkerFactory = (context: TChartContext | undefined, shape: string, options: PointMarkerOptions) => BasePointMarker;

/** The kit's own markers: its cross for "cross", a round marker for every other shape. */
export const kitPointMarker: PointMarkerFactory = (context, shape, options) =>
  shape === "cross" ? new CrossPointMarker(context, options) : new EllipsePointMarker(context, options);

const DASHES: Record<string, number[]> = { dot: [2, 4], dash: [6, 4] };

function drop(surface: ChartSurface, store: Map<string, MarkerSeriesEntry>, key: string): void {
  const e = store.get(key);
  if (!e) return;
  store.delete(key);
  try {
    surface.renderableSeries.remove(e.series);
  } catch {
    // already gone
  }
  try {
    e.series.delete();
  } catch {
    // ignored
  }
  try {
    e.dataSeries.delete();
  } catch {
    // ignored
  }
}

export function syncMarkerSeries(
  surface: ChartSurface,
  context: TChartContext | undefined,
  store: Map<string, MarkerSeriesEntry>,
  keysByOwner: Map<string, Set<string>>,
  owner: string,
  specs: readonly MarkerSeriesSpec[],
  makeMarker: PointMarkerFactory = kitPointMarker,
): void {
  const next = new Set(specs.map((s) => s.key));
  for (const key of keysByOwner.get(owner) ?? []) if (!next.has(key)) drop(surface, store, key);
  keysByOwner.set(owner, next);

  for (const spec of specs) {
    const shape = spec.markerShape ?? "circle";
    const size = spec.size ?? 8;
    const stroke = spec.strokeColor ?? spec.color;
    const held = store.get(spec.key);
    if (held && (held.kind !== spec.kind || (spec.kind === "scatter" && held.markerShape !== shape))) drop(surface, store, spec.key);

    let entry = store.get(spec.key);
    if (!entry) {
      const dataSeries = new XyDataSeries(context, { isSorted: true, containsNaN: false });
      const series =
        spec.kind === "scatter"
          ? new XyScatterRenderableSeries(context, {
              dataSeries,
              pointMarker: makeMarker(context, shape, { width: size, height: size, fill: spec.color, stroke, strokeThickness: spec.width }),
            })
          : new FastLineRenderableSeries(context, { dataSeries, stroke: spec.color, strokeThickness: spec.width });
      surface.renderableSeries.add(series);
      entry = { kind: spec.kind, markerShape: shape, series, dataSeries };
      store.set(spec.key, entry);
    }

    if (spec.kind === "scatter") {
      const m = entry.series.pointMarker;
      if (m) {
        m.fill = spec.color;
        m.stroke = stroke;
        m.strokeThickness = spec.width;
        m.width = size;
        m.height = size;
        m.invalidateCache?.();
      }
    } else {
      entry.series.stroke = spec.color;
      entry.series.strokeThickness = spec.width;
      entry.series.strokeDashArray = spec.dash ? [...DASHES[spec.dash]] : [];
    }

    entry.dataSeries.clear();
    if (spec.x.length > 0) entry.dataSeries.appendRange(spec.x, spec.y);
  }
}
