// The alert hub as the application root hosts it: it attaches the Telegram sender
// (its start gate counts from this mount), runs the price-alert check every 500 ms,
// and hands the layout its two alert entries. Everything stops on unmount.

import { useCallback, useEffect, useMemo, useRef } from "react";
import { dispatchAlert, handleDrawingAlert, type AlertDefLookup, type DrawingAlertShape, type IndicatorAlertEvent } from "./alertHub";
import type { AlertHost } from "./host";
import { checkPriceAlerts, type PriceMap } from "./priceAlerts";
import { markAlertHubMounted, markAlertHubUnmounted } from "./telegramAlerts";

export const PRICE_CHECK_INTERVAL_MS = 500;

export interface AlertHubEntries {
  onIndicatorAlert: (event: IndicatorAlertEvent) => void;
  onDrawingAlert: (shape: DrawingAlertShape, tabId?: string) => void;
}

/** `alertDefs` names the indicator alert definitions (label, event-type labels) for indicator alerts. */
export function useAlertHub(host: AlertHost, latestPrices: { current: PriceMap }, alertDefs?: AlertDefLookup): AlertHubEntries {
  const hostRef = useRef(host);
  const pricesRef = useRef(latestPrices);
  const defsRef = useRef(alertDefs);
  useEffect(() => {
    hostRef.current = host;
    pricesRef.current = latestPrices;
    defsRef.current = alertDefs;
  });

  useEffect(() => {
    const previous: PriceMap = {};
    markAlertHubMounted({ config: () => hostRef.current.configRef.current, t: (key) => hostRef.current.t(key) });
    const timer = setInterval(() => checkPriceAlerts(hostRef.current, pricesRef.current.current, previous), PRICE_CHECK_INTERVAL_MS);
    return () => {
      clearInterval(timer);
      markAlertHubUnmounted();
    };
  }, []);

  const onIndicatorAlert = useCallback((event: IndicatorAlertEvent) => dispatchAlert(hostRef.current, event, defsRef.current), []);
  const onDrawingAlert = useCallback((shape: DrawingAlertShape, tabId?: string) => handleDrawingAlert(hostRef.current, shape, tabId), []);
  return useMemo(() => ({ onIndicatorAlert, onDrawingAlert }), [onIndicatorAlert, onDrawingAlert]);
}
