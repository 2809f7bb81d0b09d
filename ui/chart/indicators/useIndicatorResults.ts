// The chart's indicator results: every computation run over the chart's indicator
// bars, incrementally (a computation runs again only when its inputs changed).

import { useMemo, useRef } from "react";
import { COMPUTATIONS, PricePaneIndicators, setProfileComputations, type IndicatorBar, type IndicatorContext, type IndicatorResults } from "../../indicators";
import { computeSessionVolumeProfiles } from "../../drawing/profiles";

// The session volume profiles run in their place of the pipeline; their sessions land
// under `volumeProfileLines` of the results.
setProfileComputations({ volumeProfile: computeSessionVolumeProfiles });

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
