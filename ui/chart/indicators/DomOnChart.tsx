// The order book over the price pane: subscribes to the shared book of the tab's
// symbol and exchange while the overlay is on, and places the overlay on the plot.
// Grouping and the touch distance use the chart's cluster price step (the symbol's
// exchange tick times the tab's multiplier), never the bare multiplier.

import type { ChartSurface } from "../../chartkit";
import { useOrderBook } from "../../orderbook/orderBookStore";
import { usePriceStep } from "../../orderbook/usePriceStep";
import { DomOnChartOverlay } from "./DomOnChartOverlay";
import type { DomAlertEvent } from "./domModel";

type Rec = Record<string, unknown>;

export interface DomOnChartProps {
  surface: ChartSurface | null;
  /** The tab's `domOnChart` record; absent while the tab hides its indicators. */
  settings: Rec | undefined;
  symbol: string;
  exchange: string | undefined;
  connectorId: string;
  tickMultiplier: number;
  plot: { left: number; top: number; width: number; height: number } | null;
  settled: boolean;
  onAlert?: (event: DomAlertEvent) => void;
}

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

export function DomOnChart(p: DomOnChartProps) {
  const on = p.settings?.enabled === true;
  const { snapshot } = useOrderBook({
    symbol: p.symbol,
    exchange: p.exchange,
    levels: num(p.settings?.depthLevels, 500),
    pollIntervalMs: num(p.settings?.pollIntervalMs, 500),
    enabled: on,
  });
  const step = usePriceStep(p.connectorId, p.symbol, p.tickMultiplier);
  if (!on || !snapshot || !p.surface || !p.plot || !p.settled) return null;
  const r = p.plot;
  return (
    <DomOnChartOverlay
      surface={p.surface}
      snapshot={snapshot}
      settings={p.settings!}
      left={Math.round(r.left)}
      top={Math.round(r.top)}
      width={Math.round(r.width)}
      height={Math.round(r.height)}
      priceStep={step}
      symbol={p.symbol}
      onAlert={p.onAlert}
    />
  );
}
