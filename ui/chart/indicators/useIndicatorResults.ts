// The chart's indicator results: every computation run over the chart's indicator
// bars, incrementally (a computation runs again only when its inputs changed).

import { useMemo, useRef } from "react";
import { COMPUTATIONS, PricePaneIndicators, type IndicatorBar, type IndicatorContext, type IndicatorResults } from "../../indicators";

export function useIndicatorResults(bars: readonly IndicatorBar[], settings: Record<string, unknown> | undefined, context: IndicatorContext): IndicatorResults | undefined {
  const engine = useRef<PricePaneIndicators | null>(null);
  engine.current ??= new PricePaneIndicators(COMPUTATIONS);
  const { tickSize, intervalSec, clusterValues, clusterPriceStep, presetId } = context;
  // The context is compared field by field: a new record with equal fields keeps the cached results.
  const ctx = useMemo<IndicatorContext>(() => ({ tickSize, intervalSec, clusterValues, clusterPriceStep, presetId }), [tickSize, intervalSec, clusterValues, clusterPriceStep, presetId]);
  return useMemo(
    () => engine.current!.update({ bars, settings: settings as never, context: ctx, visible: true }),
    [bars, settings, ctx],
  );
}
