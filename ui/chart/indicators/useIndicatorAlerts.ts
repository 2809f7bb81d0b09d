// Runs the indicator alert conditions of one chart instance after each change of
// their inputs and hands the firings to the chart's callback. The bookkeeping lives
// as long as the chart instance.

import { useEffect, useMemo, useRef } from "react";
import { chartLiquidationLevels, type IndicatorResults, type OiRecord } from "../../indicators";
import { createAlertState, evaluateIndicatorAlerts, type AlertBar, type DiamondSignalInput } from "../../indicators/alertConditions";

export interface IndicatorAlertInputs {
  results: IndicatorResults | undefined;
  bars: readonly (AlertBar & { o: number; h: number; l: number })[];
  symbol: string;
  exchange?: string;
  settings: Record<string, unknown> | undefined;
  priceStep: number | undefined;
  oi: readonly unknown[];
  diamonds: readonly DiamondSignalInput[] | undefined;
  onAlert: ((e: object) => void) | undefined;
}

export function useIndicatorAlerts(p: IndicatorAlertInputs): void {
  const state = useRef<ReturnType<typeof createAlertState> | null>(null);
  state.current ??= createAlertState(Date.now());
  const onAlert = useRef(p.onAlert);
  onAlert.current = p.onAlert;
  const liqOn = (p.settings?.liqLevels as { enabled?: unknown } | undefined)?.enabled === true;
  const liqLines = useMemo(
    () => (liqOn ? chartLiquidationLevels(p.settings as never, p.oi as OiRecord[], p.bars)?.lines : undefined),
    [liqOn, p.settings, p.oi, p.bars],
  );
  const last = p.bars.length ? p.bars[p.bars.length - 1] : undefined;
  const lastClose = last?.c;
  useEffect(() => {
    evaluateIndicatorAlerts(
      state.current!,
      {
        results: p.results,
        bars: p.bars,
        symbol: p.symbol,
        exchange: p.exchange,
        settings: p.settings,
        priceStep: p.priceStep ?? 0,
        liqLines,
        diamonds: p.diamonds,
      },
      Date.now(),
      (e) => onAlert.current?.(e),
    );
    // the bar list itself matters only through its last bar and length
  }, [p.results, p.settings, lastClose, last?.x, p.bars.length, p.symbol, p.exchange, p.priceStep, liqLines, p.diamonds]); // eslint-disable-line react-hooks/exhaustive-deps
}
