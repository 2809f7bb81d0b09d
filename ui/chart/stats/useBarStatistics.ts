// The statistics the table shows, computed from the chart's bars while the
// barStatistics indicator is on.

import { useMemo } from "react";
import { computeBarStatistics } from "../../indicators/compute/barMetrics";
import type { BarStatistics, BarStatsSettings } from "./statsModel";

export function useBarStatistics(bars: readonly unknown[], settings: Record<string, unknown> | undefined): { data: BarStatistics | undefined; settings: BarStatsSettings | undefined } {
  const record = settings?.barStatistics as (BarStatsSettings & { enabled?: boolean }) | undefined;
  const on = record?.enabled === true;
  const data = useMemo(() => {
    if (!on || bars.length === 0) return undefined;
    const out = computeBarStatistics(bars as never, settings as never, {} as never, 0, {} as never) as { barStatistics?: BarStatistics };
    return out.barStatistics;
  }, [on, bars, settings]);
  return { data, settings: on ? record : undefined };
}
