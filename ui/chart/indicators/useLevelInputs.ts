// What the level-line groups need besides the indicator results: the chart's
// liquidation levels (from open interest and the bars) and the bar-statistics records
// of the liquidation map.

import { useMemo } from "react";
import { chartLiquidationLevels, type OiRecord } from "../../indicators";
import type { PriceExtras } from "./priceSeries";

type Rec = Record<string, unknown>;
const NONE: readonly Rec[] = [];

export function useLevelInputs(settings: Rec | undefined, oi: unknown, bars: readonly { x: number; o: number; h: number; l: number; c: number }[], stats: unknown): PriceExtras {
  const liq = settings?.liqLevels as Rec | undefined;
  const on = liq?.enabled === true;
  const liquidationLevels = useMemo(
    () => (on && settings && Array.isArray(oi) ? chartLiquidationLevels(settings as never, oi as OiRecord[], bars) : undefined),
    // the whole map matters only through its liquidation-level record
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [on, liq, oi, bars],
  );
  const mapOn = (settings?.liquidationMap as Rec | undefined)?.enabled === true;
  const records = mapOn && Array.isArray(stats) ? (stats as Rec[]) : NONE;
  return useMemo(() => ({ liquidationLevels, stats: records }), [liquidationLevels, records]);
}
