// The cluster volume hook: the staged first load with progress, then gap-filling
// loads; the rules are in clusterVolumeLoader.ts.

import { useEffect } from "react";
import { ClusterVolumeLoader, type ClusterVolumeState, type LoadProgress } from "./clusterVolumeLoader";
import type { Row } from "./pointCache";
import { useCacheCleared, useLoader } from "./seriesHooks";
import type { FetchMeta } from "./spanLoader";

const initial = (): ClusterVolumeState => ({ volumes: [], volumesMeta: null, loading: false, error: null, progress: null });

export function useClusterVolumes(
  connector: string,
  symbol: string,
  interval: string,
  startMs: number,
  endMs: number,
  enabled: boolean,
  refreshTrigger = 0,
  sessionId?: unknown,
  exchange?: string | null,
): {
  volumes: Row[];
  volumesMeta: FetchMeta | null;
  loading: boolean;
  error: string | null;
  progress: LoadProgress | null;
  refetch: (silent?: boolean, cacheBust?: number) => Promise<void>;
} {
  const [loader, s] = useLoader((publish: (s: ClusterVolumeState) => void) => new ClusterVolumeLoader(publish), initial);
  useEffect(() => {
    loader.update({ connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange });
  }, [loader, connector, symbol, interval, startMs, endMs, enabled, refreshTrigger, sessionId, exchange]);
  useCacheCleared(() => loader.cacheCleared());
  return { ...s, refetch: loader.refetch };
}
