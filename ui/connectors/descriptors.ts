// The connector registry: each connector's descriptor (capabilities, rate limit,
// history depth), its default settings and state, and the market entry of a symbol
// list.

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
