import { describe, expect, it } from "vitest";
import { CrossPointMarker, EllipsePointMarker, FastLineRenderableSeries, ObservableArray, XyDataSeries, XyScatterRenderableSeries, type BaseRenderableSeries, type ChartSurface } from "../../chartkit";
import { syncMarkerSeries, type MarkerSeriesEntry, type MarkerSeriesSpec } from "./markerSeries";

function fakeSurface() {
  const renderableSeries = new ObservableArray<BaseRenderableSeries>(() => {}, () => {});
  return { renderableSeries } as unknown as ChartSurface;
}

const spec = (extra: Partial<MarkerSeriesSpec>): MarkerSeriesSpec => ({ key: "k", kind: "scatter", color: "#ff0000", width: 1, x: [1, 2], y: [3, 4], ...extra });

describe("syncMarkerSeries", () => {
  it("creates, restyles, refills, replaces on a new shape or kind and removes what is no longer listed", () => {
    const surface = fakeSurface();
    const store = new Map<string, MarkerSeriesEntry>();
    const owners = new Map<string, Set<string>>();
    syncMarkerSeries(surface, undefined, store, owners, "ma", [spec({ key: "a" }), spec({ key: "b", kind: "line", dash: "dot", width: 2 })]);
    const a = store.get("a")!;
    const b = store.get("b")!;
    expect(a.series).toBeInstanceOf(XyScatterRenderableSeries);
    expect(a.series.pointMarker).toBeInstanceOf(EllipsePointMarker);
    expect(a.series.pointMarker).toMatchObject({ width: 8, height: 8, fill: "#ff0000", stroke: "#ff0000", strokeThickness: 1 });
    expect(a.dataSeries).toBeInstanceOf(XyDataSeries);
    expect(a.dataSeries.isSorted).toBe(true);
    expect(a.dataSeries.containsNaN).toBe(false);
    expect(b.series).toBeInstanceOf(FastLineRenderableSeries);
    expect(b.series.strokeDashArray).toEqual([2, 4]);
    expect(surface.renderableSeries.asArray()).toEqual([a.series, b.series]);

    // same shape: restyled in place and refilled; another owner's keys are untouched
    syncMarkerSeries(surface, undefined, store, owners, "bb", [spec({ key: "c", kind: "line" })]);
    syncMarkerSeries(surface, undefined, store, owners, "ma", [spec({ key: "a", color: "#00ff00", strokeColor: "#0000ff", size: 5, width: 2, x: [9], y: [8] })]);
    expect(store.get("a")).toBe(a);
    expect(a.series.pointMarker).toMatchObject({ width: 5, height: 5, fill: "#00ff00", stroke: "#0000ff", strokeThickness: 2 });
    expect(Array.from(a.dataSeries.getNativeXValues().subarray(0, a.dataSeries.count()))).toEqual([9]);
    expect(b.series.isDeleted).toBe(true);
    expect(store.has("b")).toBe(false);
    expect(store.has("c")).toBe(true);

    // a new shape replaces the series; a new kind too
    syncMarkerSeries(surface, undefined, store, owners, "ma", [spec({ key: "a", markerShape: "cross" })]);
    const a2 = store.get("a")!;
    expect(a2).not.toBe(a);
    expect(a.series.isDeleted).toBe(true);
    expect(a2.series.pointMarker).toBeInstanceOf(CrossPointMarker);
    syncMarkerSeries(surface, undefined, store, owners, "ma", [spec({ key: "a", kind: "line", x: [], y: [] })]);
    expect(store.get("a")!.series).toBeInstanceOf(FastLineRenderableSeries);
    expect(store.get("a")!.dataSeries.count()).toBe(0);
    expect(surface.renderableSeries.asArray()).toHaveLength(2);
  });
});
