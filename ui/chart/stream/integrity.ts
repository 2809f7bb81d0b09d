// The interface's view of data integrity: the series registry shared by every
// chart of a streaming server, the rule that turns findings into refetches,
// the chart's own bar-count check against the server's digest (level 4), and
// the comparison of candle volumes with cluster-row sums.
import type { ClusterRow } from "./records";

export interface IntegritySub {
  exchange: string;
  symbol: string;
  tf: string;
  server_url: string;
}

export interface IntegrityFinding {
  exchange: string;
  symbol: string;
  tf: string;
  level: number;
  kind: string;
  detail: string;
  should_refetch: boolean;
  refetch_kind: string;
  refetch_from: number;
  refetch_to: number;
}

export type IntegrityKind = "candles" | "volumes";

// ---------------------------------------------------------------------------
// Registry: the backend checker keeps one list, so every mounted chart's series
// goes into it. Sends are made one after another, each with the list as it is
// when it leaves, so a slow answer can never bring back an older list.

type Send = (subs: IntegritySub[]) => Promise<unknown>;

const subKey = (s: IntegritySub) => JSON.stringify([s.exchange, s.symbol, s.tf, s.server_url]);

export class IntegrityRegistry {
  private readonly entries = new Map<number, IntegritySub>();
  private nextId = 1;
  private inFlight: Promise<void> | null = null;
  private queued: Promise<void> | null = null;

  constructor(private readonly send: Send) {}

  /** Every registered series once, in the order first registered. */
  union(): IntegritySub[] {
    const seen = new Map<string, IntegritySub>();
    for (const s of this.entries.values()) if (!seen.has(subKey(s))) seen.set(subKey(s), s);
    return [...seen.values()];
  }

  /** Adds one chart's series; `sent` settles with the first send that carries it. */
  add(sub: IntegritySub): { id: number; sent: Promise<void> } {
    const id = this.nextId++;
    this.entries.set(id, { ...sub });
    return { id, sent: this.flush() };
  }

  remove(id: number): Promise<void> {
    this.entries.delete(id);
    return this.flush();
  }

  /** Sends the current list: now when nothing is in flight, else once the send in flight has settled. */
  flush(): Promise<void> {
    if (!this.inFlight) return this.launch();
    if (!this.queued) {
      const after = this.inFlight.then(
        () => {},
        () => {},
      );
      this.queued = after.then(() => {
        this.queued = null;
        return this.launch();
      });
    }
    return this.queued;
  }

  private launch(): Promise<void> {
    let p: Promise<void>;
    try {
      p = Promise.resolve(this.send(this.union())).then(() => {});
    } catch (e) {
      p = Promise.reject(e);
    }
    this.inFlight = p;
    const clear = () => {
      if (this.inFlight === p) this.inFlight = null;
    };
    p.then(clear, clear);
    return p;
  }
}

// ---------------------------------------------------------------------------
// Findings

export const REFETCH_GAP_MS = 30_000;

export interface RefetchActions {
  onRefetchCandles?: () => void;
  onRefetchVolumes?: () => void;
  onRefetchOi?: () => void;
}

/**
 * Handles one finding for a chart of `exchange` and `symbol` (any interval):
 * at most one refetch per refetch kind and level per 30 s. `memory` maps
 * "kind_level" to the time of the last refetch it caused.
 */
export function handleFinding(
  finding: Partial<IntegrityFinding> | null | undefined,
  chart: { exchange: string; symbol: string },
  actions: RefetchActions,
  memory: Map<string, number>,
  nowMs: number,
): boolean {
  if (!finding || finding.exchange !== chart.exchange || finding.symbol !== chart.symbol) return false;
  if (finding.should_refetch !== true) return false;
  const kind = String(finding.refetch_kind ?? "");
  const key = `${kind}_${finding.level}`;
  const last = memory.get(key);
  if (last !== undefined && nowMs - last < REFETCH_GAP_MS) return false;
  memory.set(key, nowMs);
  if (kind === "candles" || kind === "all") actions.onRefetchCandles?.();
  if (kind === "volumes" || kind === "all") actions.onRefetchVolumes?.();
  if (kind === "oi" || kind === "all") actions.onRefetchOi?.();
  return true;
}

// ---------------------------------------------------------------------------
// Level 4: the chart's bar counts against the server's digest

const UNIT_SECONDS: Record<string, number> = { s: 1, m: 60, h: 3600, d: 86_400, w: 604_800 };

/** Seconds of an interval text such as "15m" or "30s"; anything else (and zero) counts as 60. */
export function integrityIntervalSeconds(tf: string | null | undefined): number {
  const m = /^(\d+)([smhdw])$/i.exec(tf ?? "");
  if (!m) return 60;
  const n = Number(m[1]) * UNIT_SECONDS[m[2].toLowerCase()];
  return n > 0 ? n : 60;
}

export const RECENT_BARS = 10;
export const FIRST_RUN_MS = 60_000;
export const RUN_EVERY_MS = 45_000;
export const LOCAL_FINDING_GAP_MS = 60_000;
export const TOLERATED_MISSING = 2;

export function longWindowBars(intervalSeconds: number): number {
  return Math.max(60, Math.ceil(3600 / intervalSeconds));
}

export interface LocalCheckDeps {
  exchange: string;
  symbol: string;
  tf: string;
  /** Bars of the kind the chart holds with times in [from, to) (seconds); -1 while it cannot tell. */
  getLocalBarCount(kind: IntegrityKind, from: number, to: number): number | null | undefined;
  /** The server's bar count for the window; rejects on any failure. */
  fetchDigestCount(kind: IntegrityKind, from: number, to: number): Promise<number>;
  onFinding(finding: IntegrityFinding): void;
  now?(): number;
}

/** One running level-4 check: a run at 60 s and one every 45 s, until stop(). */
export class LocalCountCheck {
  private runs = 0;
  private lastFindingMs = 0;
  private ended = false;
  private readonly timers: ReturnType<typeof setTimeout>[] = [];
  private interval: ReturnType<typeof setInterval> | null = null;
  private readonly now: () => number;

  constructor(private readonly deps: LocalCheckDeps) {
    this.now = deps.now ?? (() => Date.now());
  }

  start(): void {
    this.timers.push(setTimeout(() => void this.run(), FIRST_RUN_MS));
    this.interval = setInterval(() => void this.run(), RUN_EVERY_MS);
  }

  stop(): void {
    this.ended = true;
    for (const t of this.timers) clearTimeout(t);
    if (this.interval !== null) clearInterval(this.interval);
  }

  async run(): Promise<void> {
    const run = ++this.runs;
    const a = integrityIntervalSeconds(this.deps.tf);
    const nowS = Math.floor(this.now() / 1000);
    const n = Math.floor(nowS / a) * a;
    const recent = `recent-${RECENT_BARS}bars`;
    await this.check("candles", n - RECENT_BARS * a, n - 1, recent, run);
    await this.check("volumes", n - RECENT_BARS * a, n - 1, recent, run);
    if (run % 3 === 0) {
      const d = longWindowBars(a);
      await this.check("candles", n - d * a, n - 1, `long-${d}bars`, run);
      await this.check("volumes", n - d * a, n - 1, `long-${d}bars`, run);
    }
  }

  private async check(kind: IntegrityKind, from: number, to: number, label: string, run: number): Promise<void> {
    if (this.ended) return;
    const { exchange, symbol } = this.deps;
    const local = this.deps.getLocalBarCount(kind, from, to) ?? -1;
    if (!(local > 0)) return;
    let count: number;
    try {
      count = await this.deps.fetchDigestCount(kind, from, to);
    } catch {
      return;
    }
    if (this.ended || !Number.isFinite(count) || count === 0) return;
    if (local < count) {
      const missing = count - local;
      if (missing <= TOLERATED_MISSING) {
        if (run % 5 === 0)
          console.debug(`[integrity] L4 DRIFT (ok): ${exchange} ${symbol} — ${kind} ${label}: local=${local} server=${count} (within tolerance)`);
        return;
      }
      console.warn(`[integrity] L4 LOCAL_BEHIND: ${exchange} ${symbol} — ${kind} ${label}: local=${local} server=${count} (missing ${missing})`);
      const now = this.now();
      if (this.lastFindingMs !== 0 && now - this.lastFindingMs < LOCAL_FINDING_GAP_MS) return;
      this.lastFindingMs = now;
      this.deps.onFinding({
        exchange,
        symbol,
        tf: this.deps.tf,
        level: 4,
        kind: "local_behind",
        detail: `Local ${kind} behind server by ${missing} bars (${label})`,
        should_refetch: true,
        refetch_kind: kind,
        refetch_from: from,
        refetch_to: to,
      });
    } else if (run % 3 === 0) {
      console.debug(`[integrity] L4 OK: ${exchange} ${symbol} — ${kind} ${label}: local=${local} server=${count}`);
    }
  }
}

/** The `count` of a digest reply; rejects when there is none. */
export function digestCount(reply: unknown): number {
  const count = (reply as { count?: unknown } | null)?.count;
  if (typeof count !== "number" || !Number.isFinite(count)) throw new Error("digest reply without a count");
  return count;
}

// ---------------------------------------------------------------------------
// Candle volumes against cluster rows

export interface IntegrityReport {
  ok: number;
  bad: number;
  missing: number;
  total: number;
  integrityPercent: number;
  sampleErrors?: { t: number; ohlcVol: number; clusterVol: number; diffPct: number }[];
}

const MAX_SAMPLES = 5;

export function compareBarVolumes(
  candles: readonly { open_time: number; volume: number }[],
  rows: readonly Pick<ClusterRow, "t" | "b" | "s">[],
): IntegrityReport {
  const sums = new Map<number, number>();
  for (const r of rows) {
    let sum = 0;
    for (const x of r.b ?? []) sum += x;
    for (const x of r.s ?? []) sum += x;
    sums.set(r.t, sum);
  }
  let ok = 0;
  let bad = 0;
  let missing = 0;
  const samples: NonNullable<IntegrityReport["sampleErrors"]> = [];
  for (const c of candles) {
    const t = c.open_time >= 1e12 ? Math.floor(c.open_time / 1000) : c.open_time;
    const v = c.volume;
    const sum = sums.get(t);
    if (sum === undefined) {
      missing++;
      continue;
    }
    const diff = Math.abs(sum - v);
    const tolerance = Math.max((v * 2) / 100, 0.01);
    const diffPct = v > 0 ? (diff / v) * 100 : 0;
    if (diff <= tolerance) ok++;
    else {
      bad++;
      if (samples.length < MAX_SAMPLES) samples.push({ t, ohlcVol: v, clusterVol: sum, diffPct });
    }
  }
  const total = candles.length;
  const report: IntegrityReport = { ok, bad, missing, total, integrityPercent: total === 0 ? 100 : (ok / total) * 100 };
  if (samples.length > 0) report.sampleErrors = samples;
  return report;
}
