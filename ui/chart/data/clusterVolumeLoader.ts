// The loading rules of the cluster volume hook apart from React. Until a load has
// delivered rows, a load goes in stages: the cache's memory, the cache's
// database, a quick fetch of the last two days, then a progressive fetch of the
// whole span with progress per chunk, cancelled when a newer load starts. After
// that, loads take the cache's gap-filling path with one retry on rate limits and
// network errors. Span changes are debounced by 150 ms.

import { errorText, invoke, listen, type UnlistenFn } from "../../platform/bridge/bridge";
import {
  fetchVolumesCached,
  isPersistentCacheEnabled,
  peekCachedVolumes,
  queuePersistentPoints,
  readPersistentPoints,
  storeCachedVolumes,
  type PersistentRead,
  type Row,
} from "./pointCache";
import { toSeconds } from "./seriesTime";
import { canLoad, seriesIdentity, type FetchMeta, type SpanInputs } from "./spanLoader";

export interface LoadProgress {
  loaded: number;
  total: number;
}

export interface ClusterVolumeState {
  volumes: Row[];
  volumesMeta: FetchMeta | null;
  loading: boolean;
  error: string | null;
  progress: LoadProgress | null;
}

export const QUICK_FETCH_MS = 172_800_000;
export const SPAN_DEBOUNCE_MS = 150;
/** How long a finished progressive fetch waits for its last progress report when the answer came first. */
export const FINAL_PROGRESS_GRACE_MS = 500;

interface ProgressPayload {
  requestId?: unknown;
  chunksLoaded?: unknown;
  chunksTotal?: unknown;
  done?: unknown;
  chunksFailed?: unknown;
}

export function logClusterDiag(tag: string, detail: unknown): void {
  console.warn(`[ClusterDiag][${tag}]`, detail);
}

export function progressiveRequestId(now = Date.now()): string {
  let tail = "";
  for (let i = 0; i < 6; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `vol_${now}_${tail}`;
}

/** The wait before the one retry of a regular load, or null when the failure is not retried. */
export function retryDelayMs(text: string): number | null {
  const rateLimited = text.includes("429") || text.includes("Rate limited");
  if (rateLimited) {
    const m = /retry after (\d+)s/i.exec(text);
    return m ? Math.max(5, Number(m[1])) * 1000 : 8000;
  }
  return text.includes("fetch") || text.includes("timeout") || text.includes("network") ? 2000 : null;
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export class ClusterVolumeLoader {
  state: ClusterVolumeState = { volumes: [], volumesMeta: null, loading: false, error: null, progress: null };
  private reqId = 0;
  private inputs: SpanInputs | undefined;
  private fullLoadDone = false;
  private heldRequestId: string | null = null;
  private lastTriggerKey = "";
  private debounce: ReturnType<typeof setTimeout> | null = null;
  private ended = false;

  constructor(private readonly publish: (s: ClusterVolumeState) => void) {}

  private set(patch: Partial<ClusterVolumeState>): void {
    if (this.ended) return;
    this.state = { ...this.state, ...patch };
    this.publish(this.state);
  }

  private metaOf(i: SpanInputs, reqId: number): FetchMeta {
    return { reqId, symbol: i.symbol, interval: i.interval, startMs: i.startMs, endMs: i.endMs, sessionId: i.sessionId, fetchedAtMs: Date.now() };
  }

  private current(id: number): boolean {
    return id === this.reqId && !this.ended;
  }

  /** The first render and every change of an input of the load or of refreshTrigger. */
  update(inputs: SpanInputs): void {
    const prev = this.inputs;
    this.inputs = inputs;
    if (prev && seriesIdentity(prev) !== seriesIdentity(inputs)) {
      console.log("[volumes] series changed, state cleared");
      this.fullLoadDone = false;
      this.set({ volumes: [], error: null, volumesMeta: null, progress: null });
    }
    this.cancelDebounce();
    const key = seriesIdentity(inputs);
    if (inputs.refreshTrigger > 0) {
      console.log("[volumes] trigger: refresh");
      void this.load(true, Date.now());
    } else if (key !== this.lastTriggerKey) {
      console.log("[volumes] trigger: series");
      void this.load(true);
    } else {
      this.debounce = setTimeout(() => {
        this.debounce = null;
        console.log("[volumes] trigger: span");
        void this.load(true);
      }, SPAN_DEBOUNCE_MS);
    }
    this.lastTriggerKey = key;
  }

  private cancelDebounce(): void {
    if (this.debounce !== null) clearTimeout(this.debounce);
    this.debounce = null;
  }

  /** The caches were cleared: start over from empty rows, shown, the staged way. */
  cacheCleared(): void {
    this.fullLoadDone = false;
    this.set({ volumes: [], progress: null });
    void this.load(false);
  }

  readonly refetch = (silent = false, cacheBust?: number): Promise<void> => this.load(silent, cacheBust);

  private cancelHeld(): void {
    const held = this.heldRequestId;
    if (held === null) return;
    this.heldRequestId = null;
    console.log(`[volumes] cancelling ${held}`);
    void invoke("cancel_progressive_fetch", { requestId: held }).catch(() => {});
  }

  async load(silent: boolean, cacheBust?: number): Promise<void> {
    const i = this.inputs;
    if (!canLoad(i) || this.ended) return;
    const id = ++this.reqId;
    this.set(silent ? { error: null } : { loading: true, error: null });
    this.cancelHeld();
    const progressive = !this.fullLoadDone && !cacheBust;
    console.log(
      `[volumes] load ${i.symbol}/${i.interval} ${((i.endMs - i.startMs) / 86_400_000).toFixed(1)}d silent=${silent} cacheBust=${!!cacheBust} progressive=${progressive} fullLoadDone=${this.fullLoadDone}`,
    );
    if (progressive) await this.progressivePath(id, i, silent);
    else await this.regularPath(id, i, silent, cacheBust);
  }

  private async progressivePath(id: number, i: SpanInputs, silent: boolean): Promise<void> {
    const done = (volumes: Row[]) => {
      this.fullLoadDone = true;
      this.set(silent ? { volumes, volumesMeta: this.metaOf(i, id) } : { volumes, volumesMeta: this.metaOf(i, id), loading: false });
    };
    const t0 = Date.now();

    const memory = peekCachedVolumes(i.connector, i.symbol, i.interval, i.startMs, i.endMs, i.exchange);
    if (memory && memory.length > 0) {
      console.log(`[volumes] memory hit: ${memory.length} rows in ${Date.now() - t0}ms`);
      done(memory);
      return;
    }

    if (isPersistentCacheEnabled()) {
      let read: PersistentRead;
      try {
        read = await readPersistentPoints(`${i.connector}:volumes`, i.symbol, i.interval, i.startMs, i.endMs, i.exchange);
      } catch {
        read = { points: [], coveredRange: null };
      }
      if (!this.current(id)) return;
      if (read.points.length > 0 && read.coveredRange) {
        console.log(`[volumes] database hit: ${read.points.length} rows in ${Date.now() - t0}ms`);
        // kept in memory under the range the rows cover, so that a later load fills the rest
        const { minX, maxX } = read.coveredRange;
        storeCachedVolumes(i.connector, i.symbol, i.interval, minX * 1000, maxX * 1000, read.points, i.exchange);
        done(read.points);
        return;
      }
    }

    const quickFrom = Math.max(i.startMs, Date.now() - QUICK_FETCH_MS);
    if (quickFrom < i.endMs) {
      const q0 = Date.now();
      try {
        const rows = await fetchVolumesCached(i.connector, i.symbol, i.interval, quickFrom, i.endMs, undefined, i.exchange);
        if (!this.current(id)) return;
        console.log(`[volumes-quickfetch] ${rows.length} rows in ${Date.now() - q0}ms`);
        if (rows.length > 0) this.set({ volumes: rows, volumesMeta: this.metaOf(i, id) });
      } catch (e) {
        if (!this.current(id)) return;
        console.warn(`[volumes-quickfetch] ${i.symbol}/${i.interval} failed in ${Date.now() - q0}ms:`, e);
      }
    }

    const requestId = progressiveRequestId();
    this.heldRequestId = requestId;
    this.set({ progress: { loaded: 0, total: 1 } });
    let unlisten: UnlistenFn | null = null;
    let final: ProgressPayload | null = null;
    let onFinal: (() => void) | null = null;
    try {
      unlisten = await listen<ProgressPayload>("fetch-progress", (ev) => {
        const p = ev.payload;
        if (!p || p.requestId !== requestId) return;
        if (this.current(id)) this.set({ progress: { loaded: Number(p.chunksLoaded), total: Number(p.chunksTotal) } });
        if (p.done === true || Number(p.chunksLoaded) >= Number(p.chunksTotal)) {
          final = p;
          onFinal?.();
        }
      });
      if (!this.current(id)) return;
      console.log(`[volumes] progressive start ${requestId}`);
      const answer = await invoke<unknown>("fetch_volumes_progressive", {
        connector: i.connector,
        symbol: i.symbol,
        interval: i.interval,
        startMs: Math.floor(i.startMs),
        endMs: Math.floor(i.endMs),
        requestId,
        exchange: i.exchange || null,
      });
      if (!this.current(id)) {
        console.log("[volumes] progressive answer overtaken, dropped");
        return;
      }
      const rows = Array.isArray(answer) ? (answer as Row[]) : [];
      if (rows.length > 0 && final === null) {
        // the answer can overtake the last progress report on the served transport
        await new Promise<void>((resolve) => {
          const timer = setTimeout(resolve, FINAL_PROGRESS_GRACE_MS);
          onFinal = () => {
            clearTimeout(timer);
            resolve();
          };
        });
        if (!this.current(id)) return;
      }
      const failed = Number((final as ProgressPayload | null)?.chunksFailed ?? 0);
      console.log(`[volumes] progressive done: ${rows.length} rows${failed > 0 ? `, ${failed} chunks failed` : ""}`);
      if (rows.length > 0) {
        this.fullLoadDone = true;
        // a fetch with holes is shown but not kept as the span's complete answer
        if (!(failed > 0)) {
          storeCachedVolumes(i.connector, i.symbol, i.interval, i.startMs, i.endMs, rows, i.exchange);
          if (isPersistentCacheEnabled()) {
            queuePersistentPoints(`${i.connector}:volumes`, i.symbol, i.interval, rows.map((r) => ({ ...r, x: toSeconds(Number(r.t)) })), i.exchange);
          }
        }
      }
      this.set({ volumes: rows, volumesMeta: this.metaOf(i, id) });
    } catch (e) {
      if (!this.current(id)) return;
      const text = errorText(e);
      if (text.includes("Cancelled")) return;
      this.set({ error: text, volumes: [], volumesMeta: this.metaOf(i, id) });
    } finally {
      unlisten?.();
      if (this.current(id)) {
        if (this.heldRequestId === requestId) this.heldRequestId = null;
        this.set(silent ? { progress: null } : { progress: null, loading: false });
      }
    }
  }

  private async regularPath(id: number, i: SpanInputs, silent: boolean, cacheBust: number | undefined): Promise<void> {
    try {
      for (let attempt = 0; ; attempt++) {
        const t0 = Date.now();
        try {
          const rows = (await fetchVolumesCached(i.connector, i.symbol, i.interval, i.startMs, i.endMs, cacheBust, i.exchange)) ?? [];
          if (!this.current(id)) {
            console.log("[volumes] stale answer, dropped");
            return;
          }
          console.log(`[volumes] attempt ${attempt}: ${rows.length} rows in ${Date.now() - t0}ms`);
          if (rows.length > 0) this.fullLoadDone = true;
          this.set({ volumes: rows, volumesMeta: this.metaOf(i, id) });
          return;
        } catch (e) {
          if (!this.current(id)) return;
          const text = errorText(e);
          const delay = attempt === 0 ? retryDelayMs(text) : null;
          if (delay === null) {
            this.set({ error: text, volumes: [], volumesMeta: this.metaOf(i, id) });
            return;
          }
          logClusterDiag("volumes-retry", {
            connector: i.connector,
            symbol: i.symbol,
            interval: i.interval,
            attempt: 1,
            is429: text.includes("429") || text.includes("Rate limited"),
            delayMs: delay,
            err: text.slice(0, 80),
          });
          await sleep(delay);
          if (!this.current(id)) return;
        }
      }
    } finally {
      if (!silent && this.current(id)) this.set({ loading: false });
    }
  }

  /** The hook ended: a held progressive fetch is cancelled and nothing is published any more. */
  end(): void {
    this.cancelDebounce();
    this.cancelHeld();
    this.ended = true;
  }
}
