import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { hasBackend, invoke } from "../platform/bridge/bridge";
import { CONNECTOR_REGISTRY, defaultConnectorConfig, defaultConnectorState, type ConnectorConfig, type ConnectorDescriptor, type ConnectorState, type ConnectorSymbol } from "./descriptors";
import { primeTickCache } from "./tickSizes";
import {
  createStreamingRegistrar,
  initialConnectorConfigs,
  loadConnectorSymbols,
  mergeConfig,
  readStoredApiKey,
  testConnectorConnection,
  withoutKeys,
} from "./connectorModel";

export interface ConnectorEntry {
  descriptor: ConnectorDescriptor;
  config: ConnectorConfig;
  state: ConnectorState;
}

export interface ConnectorContextValue {
  connectors: ConnectorEntry[];
  activeConnectors: ConnectorEntry[];
  symbols: ConnectorSymbol[];
  symbolValues: string[];
  symbolsLoading: boolean;
  updateConfig(id: string, partial: Partial<ConnectorConfig>): void;
  testConnection(id: string): Promise<{ ok: boolean; error?: string }>;
  refreshSymbols(id?: string): Promise<void>;
}

const ConnectorContext = createContext<ConnectorContextValue | null>(null);

export function useConnectorContext(): ConnectorContextValue {
  const v = useContext(ConnectorContext);
  if (!v) throw new Error("useConnectorContext must be used within ConnectorProvider");
  return v;
}

export interface ConnectorProviderProps {
  savedConfigs?: ConnectorConfig[];
  onConfigsChange?: (configs: ConnectorConfig[]) => void;
  skipAutoConnect?: boolean;
  children?: ReactNode;
}

export function ConnectorProvider(props: ConnectorProviderProps) {
  const [storedKey, setStoredKey] = useState<string | null | undefined>(hasBackend() ? undefined : null);
  useEffect(() => {
    if (storedKey !== undefined) return;
    void readStoredApiKey().then((k) => setStoredKey(k));
  }, [storedKey]);
  if (storedKey === undefined) return null;
  return <ConnectorHost {...props} storedKey={storedKey} />;
}

function ConnectorHost({ savedConfigs, onConfigsChange, skipAutoConnect, children, storedKey }: ConnectorProviderProps & { storedKey: string | null }) {
  const [configs, setConfigs] = useState<ConnectorConfig[]>(() => initialConnectorConfigs(savedConfigs, storedKey));
  const [states, setStates] = useState<Record<string, ConnectorState>>({});
  const [lists, setLists] = useState<Record<string, ConnectorSymbol[]>>({});
  const [symbolsLoading, setSymbolsLoading] = useState(false);
  const configsRef = useRef(configs);
  configsRef.current = configs;
  const onChangeRef = useRef(onConfigsChange);
  onChangeRef.current = onConfigsChange;
  const registrar = useRef(createStreamingRegistrar());

  const patchState = useCallback((id: string, patch: Partial<ConnectorState>) => {
    setStates((s) => ({ ...s, [id]: { ...(s[id] ?? defaultConnectorState(id)), ...patch } }));
  }, []);

  useEffect(() => {
    onChangeRef.current?.(withoutKeys(configs));
    registrar.current(configs);
  }, [configs]);

  const refreshSymbols = useCallback(
    async (id?: string) => {
      if (!hasBackend()) return;
      setSymbolsLoading(true);
      const ids = id !== undefined ? [id] : configsRef.current.filter((c) => c.enabled).map((c) => c.id);
      for (const cid of ids) {
        const out = await loadConnectorSymbols(cid);
        if (out.symbols) setLists((l) => ({ ...l, [cid]: out.symbols as ConnectorSymbol[] }));
        if (out.state) patchState(cid, out.state);
      }
      setSymbolsLoading(false);
    },
    [patchState],
  );

  const testConnection = useCallback(
    async (id: string) => {
      const out = await testConnectorConnection(configsRef.current, id);
      if (out.state) patchState(id, out.state);
      return out.result;
    },
    [patchState],
  );

  const updateConfig = useCallback((id: string, partial: Partial<ConnectorConfig>) => {
    setConfigs((c) => mergeConfig(c, id, partial));
    if (id === "zuv" && partial.apiKey !== undefined && hasBackend())
      invoke("save_zuv_api_key", { key: partial.apiKey }).catch(() => {});
  }, []);

  useEffect(() => {
    if (!skipAutoConnect) void refreshSymbols();
    // only at start
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const value = useMemo<ConnectorContextValue>(() => {
    const connectors = CONNECTOR_REGISTRY.map((descriptor) => ({
      descriptor,
      config: configs.find((c) => c.id === descriptor.id) ?? defaultConnectorConfig(descriptor.id),
      state: states[descriptor.id] ?? defaultConnectorState(descriptor.id),
    }));
    const activeConnectors = connectors.filter((e) => e.config.enabled && e.state.connected);
    const symbols = activeConnectors.flatMap((e) => lists[e.descriptor.id] ?? []);
    const symbolValues = [...new Set(symbols.map((s) => s.ticker))];
    return { connectors, activeConnectors, symbols, symbolValues, symbolsLoading, updateConfig, testConnection, refreshSymbols };
  }, [configs, states, lists, symbolsLoading, updateConfig, testConnection, refreshSymbols]);

  useEffect(() => {
    if (value.symbols.length > 0) primeTickCache(value.symbols);
  }, [value.symbols]);

  return <ConnectorContext.Provider value={value}>{children}</ConnectorContext.Provider>;
}
