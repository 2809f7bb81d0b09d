// The connector registry and the services the charts share: a spaced request
// queue per connector, the tick-size cache with the cluster price step, and the
// short price text of chart labels.

import { hasBackend, invoke } from "../platform/bridge/bridge";
import type { ConnectorConfig } from "../config/schema";

export interface ConnectorCapabilities {
  candles: boolean;
  clusters: boolean;
  heatmap: boolean;
  orderbook: boolean;
  openInterest: boolean;
  stats: boolean;
  realtimeStream: boolean;
  realtimeVolumes: boolean;
  tickData: boolean;
  aggregation: boolean;
}

export interface ConnectorDescriptor {
  id: string;
  label: string;
  icon: string;
  authType: "api-key-header" | "none";
  description: string;
  capabilities: ConnectorCapabilities;
  rateLimit: { requestsPerMinute: number; minDelayMs: number };
  maxHistoryDays: number;
}

/** A connector's stored settings: part of the configuration record. */
export type { ConnectorConfig };

export interface ConnectorState {
  id: string;
  connected: boolean;
  symbolCount: number;
  error?: string;
  lastConnectedAt?: number;
}

export interface ConnectorSymbol {
  ticker: string;
  connectorId: string;
  displayName: string;
  baseTick: number;
  category: "crypto-futures";
  exchange?: string;
  exchangeId?: string;
}

const CAPABILITIES: ConnectorCapabilities = {
  candles: true,
  clusters: true,
  heatmap: true,
  orderbook: true,
  openInterest: true,
  stats: true,
  realtimeStream: true,
  realtimeVolumes: true,
  tickData: false,
  aggregation: false,
};

export const CONNECTOR_REGISTRY: readonly ConnectorDescriptor[] = [
  {
    id: "zuv",
    label: "ZUV",
    icon: "📊",
    authType: "api-key-header",
    description: "Zuv — кластеры, хитмэп, OI, стрим",
    capabilities: { ...CAPABILITIES },
    rateLimit: { requestsPerMinute: 40, minDelayMs: 1500 },
    maxHistoryDays: 89,
  },
  {
    id: "streaming",
    label: "Сервер",
    icon: "🌐",
    authType: "none",
    description: "Self-hosted сервер — свечи, кластеры, OI, стрим. Полная история из архивов.",
    capabilities: { ...CAPABILITIES },
    rateLimit: { requestsPerMinute: 600, minDelayMs: 100 },
    maxHistoryDays: 730,
  },
];

export function getConnectorDescriptor(id: string): ConnectorDescriptor | undefined {
  return CONNECTOR_REGISTRY.find((d) => d.id === id);
}

export function connectorCapabilities(id: string): ConnectorCapabilities | null {
  return getConnectorDescriptor(id)?.capabilities ?? null;
}

export function defaultConnectorConfig(id: string): ConnectorConfig {
  return { id, enabled: id === "streaming" };
}

export function defaultConnectorState(id: string): ConnectorState {
  return { id, connected: false, symbolCount: 0 };
}

/** One market entry of `fetch_symbols` as the interface lists it. */
export function toConnectorSymbol(entry: Record<string, unknown>, connectorId: string): ConnectorSymbol {
  const s: ConnectorSymbol = {
    ticker: String(entry.exchange_ticker),
    connectorId,
    displayName: String(entry.exchange_ticker),
    baseTick: Number(entry.tick_size),
    category: "crypto-futures",
  };
  if (entry.exchange !== undefined && entry.exchange !== null) s.exchange = String(entry.exchange);
  if (entry.exchange_id !== undefined && entry.exchange_id !== null) s.exchangeId = String(entry.exchange_id);
  return s;
}

// ---------------------------------------------------------------------------
// Request queue: one task at a time per connector, spaced from the end of one
// to the start of the next.

type Task = { run: () => Promise<unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void };
interface Queue {
  tasks: Task[];
  lastFinished: number;
  running: boolean;
  spacing: number;
}

const queues = new Map<string, Queue>();

function spacingFor(id: string): number {
  if (id === "zuv") return 1500;
  if (id === "streaming") return 0;
  return 500;
}

function queueFor(id: string): Queue {
  let q = queues.get(id);
  if (!q) {
    q = { tasks: [], lastFinished: 0, running: false, spacing: spacingFor(id) };
    queues.set(id, q);
  }
  return q;
}

const wait = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

async function runQueue(id: string, q: Queue): Promise<void> {
  q.running = true;
  while (q.tasks.length > 0) {
    if (q.lastFinished !== 0) {
      const left = q.lastFinished + q.spacing - Date.now();
      if (left > 0) await wait(left);
    }
    const task = q.tasks.shift() as Task;
    try {
      task.resolve(await task.run());
    } catch (e) {
      console.warn(`[${id} queue] request failed:`, e);
      task.reject(e);
    }
    q.lastFinished = Date.now();
  }
  q.running = false;
}

export function enqueueConnectorRequest<T>(connectorId: string, task: () => Promise<T>): Promise<T> {
  const q = queueFor(connectorId);
  return new Promise<T>((resolve, reject) => {
    q.tasks.push({ run: task, resolve: resolve as (v: unknown) => void, reject });
    if (!q.running) void runQueue(connectorId, q);
  });
}

/** Forgets every queue; for tests. */
export function resetConnectorQueues(): void {
  queues.clear();
}

// ---------------------------------------------------------------------------
// Tick sizes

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

// ---------------------------------------------------------------------------

export function formatPrice(price: number): string {
  if (price === 0) return "0";
  const a = Math.abs(price);
  const digits = a >= 10000 ? 7 : a >= 1000 ? 6 : a >= 10 ? 5 : 4;
  let text = price.toPrecision(digits);
  if (text.includes(".")) text = text.replace(/0+$/, "").replace(/\.$/, "");
  return text;
}
