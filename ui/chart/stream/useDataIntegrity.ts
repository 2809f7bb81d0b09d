// useDataIntegrity: a chart of the streaming server registers its series with
// the backend checker, turns findings about its symbol into refetches and runs
// its own bar-count check against the server's digest.
import { useEffect, useRef } from "react";
import { invoke, listen } from "../../platform/bridge/bridge";
import {
  IntegrityRegistry,
  LocalCountCheck,
  digestCount,
  handleFinding,
  type IntegrityFinding,
  type IntegrityKind,
  type IntegritySub,
} from "./integrity";

export interface DataIntegrityArgs {
  serverUrl: string;
  exchange: string;
  symbol: string;
  tf: string;
  enabled: boolean;
  onRefetchCandles?: () => void;
  onRefetchVolumes?: () => void;
  onRefetchOi?: () => void;
  getLocalBarCount?: (kind: IntegrityKind, from: number, to: number) => number;
}

const RETRY_AFTER_FAILURE_MS = 1000;

let sharedRegistry: IntegrityRegistry | null = null;
/** The page's registry of every mounted chart's series. */
export function integrityRegistry(): IntegrityRegistry {
  sharedRegistry ??= new IntegrityRegistry((subs) => invoke("update_integrity_subs", { subs }));
  return sharedRegistry;
}

const trimSlashes = (url: string) => url.replace(/\/+$/, "");

/**
 * The server's bar count for a window. The page's own origin (and its content
 * policy) does not reach a self-hosted server, so the backend makes the same
 * GET request for it.
 */
export async function fetchDigestCount(
  serverUrl: string,
  q: { exchange: string; symbol: string; from: number; to: number; tf: string; kind: IntegrityKind },
): Promise<number> {
  const reply = await invoke("fetch_integrity_digest", {
    serverUrl: trimSlashes(serverUrl),
    exchange: q.exchange,
    symbol: q.symbol,
    from: Math.floor(q.from),
    to: Math.floor(q.to),
    tf: q.tf,
    kind: q.kind,
  });
  return digestCount(reply);
}

export function useDataIntegrity(args: DataIntegrityArgs): void {
  const { serverUrl, exchange, symbol, tf, enabled } = args;
  const latest = useRef(args);
  latest.current = args;
  const memory = useRef(new Map<string, number>());
  const active = enabled && !!serverUrl && !!symbol;
  const hasLocalCount = !!args.getLocalBarCount;

  // registration
  useEffect(() => {
    if (!active) return;
    const registry = integrityRegistry();
    const sub: IntegritySub = { exchange, symbol, tf, server_url: serverUrl };
    let ended = false;
    let retry: ReturnType<typeof setTimeout> | null = null;
    const { id, sent } = registry.add(sub);
    sent.catch(() => {
      if (ended) return;
      invoke("start_integrity_checker", {}).catch(() => {});
      retry = setTimeout(() => {
        if (!ended) registry.flush().catch(() => {});
      }, RETRY_AFTER_FAILURE_MS);
    });
    return () => {
      ended = true;
      if (retry !== null) clearTimeout(retry);
      registry.remove(id).catch(() => {});
    };
  }, [active, serverUrl, exchange, symbol, tf]);

  // findings of the backend checker, and the local ones
  const onFinding = useRef((finding: Partial<IntegrityFinding> | null | undefined) => {
    const a = latest.current;
    handleFinding(finding, { exchange: a.exchange, symbol: a.symbol }, a, memory.current, Date.now());
  });

  useEffect(() => {
    if (!active) return;
    let ended = false;
    let remove: (() => void) | null = null;
    listen<Partial<IntegrityFinding>>("integrity-event", (e) => {
      if (!ended) onFinding.current(e.payload);
    }).then(
      (r) => {
        if (ended) r();
        else remove = r;
      },
      () => {},
    );
    return () => {
      ended = true;
      remove?.();
    };
  }, [active, serverUrl, exchange, symbol, tf]);

  // level 4
  useEffect(() => {
    if (!active || !hasLocalCount) return;
    const check = new LocalCountCheck({
      exchange,
      symbol,
      tf,
      getLocalBarCount: (kind, from, to) => latest.current.getLocalBarCount?.(kind, from, to),
      fetchDigestCount: (kind, from, to) => fetchDigestCount(serverUrl, { exchange, symbol, from, to, tf, kind }),
      onFinding: (f) => onFinding.current(f),
    });
    check.start();
    return () => check.stop();
  }, [active, hasLocalCount, serverUrl, exchange, symbol, tf]);
}
