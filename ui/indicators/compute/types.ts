// The records the indicator computations read and produce.

import type { IndicatorSettingsMap } from "../../config/schema";

/** A bar's cluster row: prices with the volume bought (`b`) and sold (`s`) at each. */
export interface BarClusterRow {
  p: readonly number[];
  b: readonly number[];
  s: readonly number[];
}

/** One chart bar as the computations see it (open time in seconds). */
export interface IndicatorBar {
  x: number;
  o: number;
  h: number;
  l: number;
  c: number;
  v?: number;
  vb?: number;
  vs?: number;
  tb?: number;
  ts?: number;
  delta?: number;
  vp?: BarClusterRow;
}

export interface IndicatorContext {
  tickSize?: number;
  intervalSec?: number;
  clusterValues?: { minValue?: unknown } | Record<string, unknown>;
  clusterPriceStep?: number;
  presetId?: string;
}

/** Parallel lists of times and values. */
export interface PointSeries {
  x: number[];
  y: number[];
}

/** One price level of a cluster row: `bid` carries the bought, `ask` the sold volume. */
export interface ClusterLevel {
  price: number;
  bid: number;
  ask: number;
}

export interface LineRecord {
  x: [number, number];
  y: [number, number];
}

/** The merged results: a key is present only when its computation produced it. */
export type IndicatorResults = Record<string, unknown>;

export type Settings = IndicatorSettingsMap;

/** The shared signature of every computation of the pipeline. */
export type Computation = (
  bars: readonly IndicatorBar[],
  settings: Settings,
  context: IndicatorContext,
  priceStep: number,
  soFar: IndicatorResults,
) => IndicatorResults;
