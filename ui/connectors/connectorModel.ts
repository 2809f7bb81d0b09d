// The connector context's logic apart from React: start-up configurations, the
// streaming-server pass, connection tests and symbol loads. Each step talks to
// the backend through the bridge and turns failures into state.

import { errorText, hasBackend, invoke } from "../platform/bridge/bridge";
import {
  CONNECTOR_REGISTRY,
  defaultConnectorConfig,
  toConnectorSymbol,
  type ConnectorConfig,
  type ConnectorState,
  type ConnectorSymbol,
} from "./descriptors";

/** One config per registry row, the stored key or the key store's, and the on/off repairs. */
export function initialConnectorConfigs(saved: ConnectorConfig[] | undefined, storedKey: string | null): ConnectorConfig[] {
  return CONNECTOR_REGISTRY.map((d) => {
    const stored = saved?.find((c) => c && c.id === d.id);
    const config: ConnectorConfig = stored ? { ...stored } : defaultConnectorConfig(d.id);
    if (d.id === "zuv") {
      const key = storedKey?.trim() ? storedKey.trim() : stored?.apiKey;
      if (key) config.apiKey = key;
      else delete config.apiKey;
      if (config.enabled && !config.apiKey) config.enabled = false;
    }
    if (d.id === "streaming" && !config.enabled) config.enabled = true;
    return config;
  });
}

/** Reads the key store; null when there is no backend or no key. */
export async function readStoredApiKey(): Promise<string | null> {
  if (!hasBackend()) return null;
  try {
    const key = await invoke<unknown>("get_zuv_api_key");
    return typeof key === "string" ? key : null;
  } catch {
    return null;
  }
}

export function withoutKeys(configs: ConnectorConfig[]): ConnectorConfig[] {
  return configs.map(({ apiKey: _k, ...rest }) => rest);
}

export function mergeConfig(configs: ConnectorConfig[], id: string, partial: Partial<ConnectorConfig>): ConnectorConfig[] {
  const i = configs.findIndex((c) => c.id === id);
  if (i < 0) return [...configs, { ...defaultConnectorConfig(id), ...partial, id }];
  const next = [...configs];
  next[i] = { ...configs[i], ...partial, id };
  return next;
}

/** The streaming server as the backend knows it: what a registration pass depends on. */
export function streamingSignature(configs: ConnectorConfig[]): string | null {
  const s = configs.find((c) => c.id === "streaming");
  if (!s || !s.enabled) return null;
  return JSON.stringify([s.endpoint ?? "", s.wsUrl ?? ""]);
}

/**
 * Registers the streaming server, starts its stream and the integrity checker.
 * Each call starts one more stream task in the backend, so the caller runs it only
 * when the signature changed.
 */
export function streamingPass(configs: ConnectorConfig[]): void {
  const s = configs.find((c) => c.id === "streaming");
  if (!hasBackend() || !s || !s.enabled) return;
  if (s.endpoint)
    invoke("register_streaming_provider", { endpoint: s.endpoint }).catch((e) =>
      console.warn("[Connector] register_streaming_provider failed:", e),
    );
  if (s.wsUrl)
    invoke("init_streaming_ws", { wsUrl: s.wsUrl }).catch((e) => console.warn("[Connector] init_streaming_ws failed:", e));
  invoke("start_integrity_checker", {}).catch((e) => console.warn("[Connector] start_integrity_checker failed:", e));
}

/** Tracks the last pass so that edits which leave the server unchanged start nothing. */
export function createStreamingRegistrar(pass: (configs: ConnectorConfig[]) => void = streamingPass) {
  let last: string | null = null;
  return (configs: ConnectorConfig[]) => {
    const sig = streamingSignature(configs);
    if (sig === null) {
      last = null;
      return;
    }
    if (sig === last) return;
    last = sig;
    pass(configs);
  };
}

export interface TestOutcome {
  result: { ok: boolean; error?: string };
  state?: Partial<ConnectorState>;
}

export async function testConnectorConnection(configs: ConnectorConfig[], id: string): Promise<TestOutcome> {
  if (!configs.some((c) => c.id === id)) return { result: { ok: false, error: "Connector not found" } };
  if (!hasBackend()) return { result: { ok: false, error: "The desktop shell is not available" } };
  console.log(`[Connector] testConnection ${id}...`);
  try {
    const r = (await invoke<unknown>("test_connector_connection", { connector: id })) === true;
    console.log(`[Connector] testConnection ${id} →`, r ? "🟢 OK" : "🔴 FAIL");
    const state: Partial<ConnectorState> = r
      ? { connected: true, error: undefined, lastConnectedAt: Date.now() }
      : { connected: false, error: "Connection test failed" };
    return { result: { ok: r }, state };
  } catch (e) {
    const error = errorText(e);
    return { result: { ok: false, error }, state: { connected: false, error, symbolCount: 0 } };
  }
}

export interface SymbolsOutcome {
  symbols?: ConnectorSymbol[];
  state?: Partial<ConnectorState>;
}

export async function loadConnectorSymbols(id: string): Promise<SymbolsOutcome> {
  try {
    const answer = await invoke<unknown>("fetch_symbols", { connector: id });
    const list = Array.isArray(answer) ? answer : [];
    console.log(`[Connector] fetch_symbols ${id} → ${list.length} symbols`);
    if (list.length === 0) return {};
    const symbols = list.map((e) => toConnectorSymbol(e as Record<string, unknown>, id));
    return { symbols, state: { connected: true, error: undefined, symbolCount: symbols.length, lastConnectedAt: Date.now() } };
  } catch (e) {
    console.warn(`[Connector] fetch_symbols failed for ${id}`, e);
    return { state: { connected: false, error: errorText(e) } };
  }
}
