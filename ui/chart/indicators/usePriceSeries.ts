// Keeps the price pane's indicator series in step with the settings and results:
// every group refreshed after each change, everything removed while the tab hides
// its indicators or has no bars.

import { useEffect, useRef } from "react";
import type { ChartSurface, TChartContext } from "../../chartkit";
import type { IndicatorResults } from "../../indicators";
import { priceGroups, SeriesRegistry, type PriceExtras } from "./priceSeries";

export function usePriceSeries(input: {
  surface: ChartSurface | null;
  wasmContext: TChartContext | null;
  settings: Record<string, unknown> | undefined;
  results: IndicatorResults | undefined;
  barCount: number;
  extras?: PriceExtras;
  requestRedraw: () => void;
}): void {
  const { surface, wasmContext, settings, results, barCount, extras, requestRedraw } = input;
  const registry = useRef(new SeriesRegistry());
  // A new surface starts with no series of ours.
  useEffect(() => {
    const reg = registry.current;
    return () => reg.clear(surface);
  }, [surface]);
  useEffect(() => {
    const reg = registry.current;
    if (!surface || !wasmContext) return;
    // Nothing held and nothing to show: no repaint (a live tick then repaints its live layer alone).
    const held = reg.entries.size > 0;
    if (!settings || barCount === 0) reg.clear(surface);
    else for (const [group, specs] of priceGroups(settings, results, extras)) reg.sync(surface, wasmContext, group, specs);
    if (held || reg.entries.size > 0) requestRedraw();
  }, [surface, wasmContext, settings, results, barCount, extras, requestRedraw]);
}
