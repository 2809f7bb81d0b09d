// The tick-size cache the charts share (filled from symbol lists and asked of the
// backend through the connector's request queue), the cluster price step, and the
// short price text of chart labels.

import { hasBackend, invoke } from "../platform/bridge/bridge";
import type { ConnectorSymbol } from "./descriptors";
import { enqueueConnectorRequest } from "./requestQueue";

const ticks = new Map<string, number>();
const inFlight = new Map<string, Promise<number>>();

const tickKey = (connectorId: string, symbol: string) => `${connectorId}:${symbol.toUpperCase()}`;

export function fallbackTick(symbol: string): number {
  const up = symbol.toUpperCase();
  if (up === "BTCUSDT") return 0.1;
  return 0.01;
}

export function getCachedTickSize(connectorId: string, symbol: string): number | undefined {
  return ticks.get(tickKey(connectorId, symbol));
}

export function getBaseTick(connectorId: string, symbol: string): number {
  return getCachedTickSize(connectorId, symbol) ?? fallbackTick(symbol);
}

export function clusterPriceStep(connectorId: string, symbol: string, multiplier: number): number {
  return getBaseTick(connectorId, symbol) * Math.max(1, multiplier);
}

export function fetchTickSize(connectorId: string, symbol: string): Promise<number> {
  const key = tickKey(connectorId, symbol);
  const cached = ticks.get(key);
  if (cached !== undefined && cached > 0) return Promise.resolve(cached);
  if (!hasBackend()) return Promise.resolve(fallbackTick(symbol));
  const running = inFlight.get(key);
  if (running) return running;
  // a request that clearTickCache forgot still answers its callers, but neither
  // fills the emptied cache nor removes the request that replaced it
  const current = () => inFlight.get(key) === p;
  const p: Promise<number> = enqueueConnectorRequest(connectorId, () => invoke<unknown>("get_tick_size", { connector: connectorId, symbol }))
    .then((answer) => {
      const tick = typeof answer === "number" && Number.isFinite(answer) && answer > 0 ? answer : fallbackTick(symbol);
      if (current()) ticks.set(key, tick);
      return tick;
    })
    .finally(() => {
      if (current()) inFlight.delete(key);
    });
  inFlight.set(key, p);
  return p;
}

export function primeTickCache(symbols: ConnectorSymbol[]): void {
  for (const s of symbols) {
    if (s.ticker && Number.isFinite(s.baseTick) && s.baseTick > 0) ticks.set(tickKey(s.connectorId, s.ticker), s.baseTick);
  }
}

export function clearTickCache(): void {
  ticks.clear();
  inFlight.clear();
}

export function formatPrice(price: number): string {
  if (price === 0) return "0";
  const a = Math.abs(price);
  const digits = a >= 10000 ? 7 : a >= 1000 ? 6 : a >= 10 ? 5 : 4;
  let text = price.toPrecision(digits);
  if (text.includes(".")) text = text.replace(/0+$/, "").replace(/\.$/, "");
  return text;
}
