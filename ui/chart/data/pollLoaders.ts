// The loading rules of the ratio, funding and liquidation hooks apart from React.
// Ratios and funding poll their command; liquidations load the last 29 days of
// the span on every change. Each loader keeps a request counter and drops
// overtaken answers.

import { errorText, invoke } from "../../platform/bridge/bridge";
import { canLoad, seriesIdentity } from "./spanLoader";

export const DEFAULT_POLL_MS = 300_000;
export const LIQUIDATION_DAYS_MS = 29 * 86_400_000;

export interface PollState<T> {
  value: T | null;
  loading: boolean;
  error: string | null;
}

export interface PollInputs {
  connector: string;
  symbol: string;
  enabled: boolean;
  exchange?: string | null;
  /** Everything else the command is given; a change reloads without clearing. */
  args: Record<string, unknown>;
}

export interface PollSpec {
  command: string;
  /** "[ratios]" / "[funding]" */
  tag: string;
  /** Ratios keep the failure's text; funding keeps none. */
  keepsError: boolean;
}

export const RATIOS: PollSpec = { command: "fetch_ratios", tag: "ratios", keepsError: true };
export const FUNDING: PollSpec = { command: "fetch_funding", tag: "funding", keepsError: false };

const pollIdentity = (i: PollInputs) => `${i.connector}|${i.symbol}|${i.exchange ?? ""}`;

/** One polled command. The hook calls `update` on every change of an input of the load and runs the timer. */
export class PollLoader<T = unknown> {
  state: PollState<T> = { value: null, loading: false, error: null };
  private reqId = 0;
  private inputs: PollInputs | undefined;
  private ended = false;
  private timer: ReturnType<typeof setInterval> | null = null;

  constructor(
    private readonly spec: PollSpec,
    private readonly publish: (s: PollState<T>) => void,
  ) {}

  private set(patch: Partial<PollState<T>>): void {
    if (this.ended) return;
    this.state = { ...this.state, ...patch };
    this.publish(this.state);
  }

  /** A change of any input of the load (and the first render): load shown, and restart the poll timer. */
  update(inputs: PollInputs, pollMs: number): void {
    const prev = this.inputs;
    this.inputs = inputs;
    if (prev && pollIdentity(prev) !== pollIdentity(inputs)) this.set({ value: null, error: null });
    void this.load(false);
    this.stopTimer();
    if (inputs.enabled && pollMs > 0) this.timer = setInterval(() => void this.load(true), pollMs);
  }

  private stopTimer(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
  }

  readonly refetch = (silent = false): Promise<void> => this.load(silent);

  async load(silent: boolean): Promise<void> {
    const i = this.inputs;
    if (!i || !i.symbol || !i.enabled) return;
    const id = ++this.reqId;
    const patch: Partial<PollState<T>> = {};
    if (!silent) patch.loading = true;
    if (this.spec.keepsError) patch.error = null;
    if (Object.keys(patch).length > 0) this.set(patch);
    try {
      const value = await invoke<T>(this.spec.command, { connector: i.connector, symbol: i.symbol, ...i.args, exchange: i.exchange || null });
      if (id !== this.reqId) return;
      this.set({ value: value ?? null });
    } catch (e) {
      if (id !== this.reqId) return;
      console.error(`[${this.spec.tag}] error:`, e);
      if (this.spec.keepsError) this.set({ error: errorText(e) });
    } finally {
      if (id === this.reqId && this.state.loading) this.set({ loading: false });
    }
  }

  end(): void {
    this.stopTimer();
    this.ended = true;
  }
}

export interface LiquidationInputs {
  connector: string;
  symbol: string;
  interval: string;
  startMs: number;
  endMs: number;
  enabled: boolean;
  refreshTrigger: number;
  exchange?: string | null;
}

export interface LiquidationState {
  liquidations: unknown[];
  loading: boolean;
  error: string | null;
}

/** Liquidations over the last 29 days of the span, without a cache. */
export class LiquidationLoader {
  state: LiquidationState = { liquidations: [], loading: false, error: null };
  private reqId = 0;
  private inputs: LiquidationInputs | undefined;
  private ended = false;

  constructor(private readonly publish: (s: LiquidationState) => void) {}

  private set(patch: Partial<LiquidationState>): void {
    if (this.ended) return;
    this.state = { ...this.state, ...patch };
    this.publish(this.state);
  }

  update(inputs: LiquidationInputs): void {
    const prev = this.inputs;
    this.inputs = inputs;
    if (prev && seriesIdentity(prev) !== seriesIdentity(inputs)) this.set({ liquidations: [], error: null });
    void this.load(inputs.refreshTrigger === 0);
  }

  readonly refetch = (silent = false): Promise<void> => this.load(silent);

  async load(silent: boolean): Promise<void> {
    const i = this.inputs;
    if (!canLoad(i)) return;
    const id = ++this.reqId;
    this.set(silent ? { error: null } : { loading: true, error: null });
    try {
      const answer = await invoke<unknown>("fetch_liquidations", {
        connector: i.connector,
        symbol: i.symbol,
        interval: i.interval,
        startMs: Math.floor(Math.max(i.startMs, i.endMs - LIQUIDATION_DAYS_MS)),
        endMs: Math.floor(i.endMs),
        exchange: i.exchange || null,
      });
      if (id !== this.reqId) return;
      this.set({ liquidations: Array.isArray(answer) ? answer : [] });
    } catch (e) {
      if (id !== this.reqId) return;
      console.error("[enhanced-liq] error:", e);
      this.set({ error: errorText(e) });
    } finally {
      if (id === this.reqId && this.state.loading) this.set({ loading: false });
    }
  }

  end(): void {
    this.ended = true;
  }
}
