// The surface's rules as plain functions and small controllers: the first visible
// range and the reuse of a saved one, the zoom lock's span test, the display
// decision between cluster cells and candles, volume-column options, the resize
// rule, the crosshair dash, the TPO price fit, and the two timers that guard range
// reports and publications.

import type { ChartBar, ValueRange, VisibleRange } from "./types";

export interface FirstRange {
  x: ValueRange;
  y: ValueRange;
  reused: boolean;
}

const TPO_WINDOW_SEC = 665_280;

/** The first visible range: the saved one when it fits the last 97 bars, else that window padded. */
export function firstVisibleRange(bars: readonly ChartBar[], intervalSec: number, saved: VisibleRange | null | undefined, tpoOnly: boolean): FirstRange {
  const iv = intervalSec || 900;
  const n = bars.length;
  const last = bars[n - 1].x;
  let startIndex: number;
  if (tpoOnly) {
    startIndex = bars.findIndex((b) => b.x >= last - TPO_WINDOW_SEC);
    if (startIndex < 0) startIndex = n - 1;
  } else {
    startIndex = Math.max(0, n - 97);
  }
  const first = bars[startIndex].x;
  let low = Infinity;
  let high = -Infinity;
  for (let i = startIndex; i < n; i++) {
    if (Number.isFinite(bars[i].l)) low = Math.min(low, bars[i].l);
    if (Number.isFinite(bars[i].h)) high = Math.max(high, bars[i].h);
  }
  const S = saved;
  if (
    S &&
    !tpoOnly &&
    S.x.min < last &&
    S.x.max > first &&
    Math.min(S.x.max, last) - Math.max(S.x.min, first) >= 2 * iv &&
    S.y.min < S.y.max &&
    S.y.min < high &&
    S.y.max > low
  ) {
    return {
      x: { min: Math.max(S.x.min, first - iv / 2), max: Math.min(S.x.max, last + iv / 2) },
      y: { min: S.y.min, max: S.y.max },
      reused: true,
    };
  }
  let y: ValueRange;
  if (!Number.isFinite(low) || !Number.isFinite(high)) y = { min: 0, max: 1 };
  else {
    const pad = high - low === 0 ? 1 : 0.05 * (high - low);
    y = { min: low - pad, max: high + pad };
  }
  const span = last - first || 96 * iv;
  let x = { min: first - 0.01 * span, max: last + 0.1 * span };
  if (x.max - x.min < 1) x = { min: x.min - 48 * iv, max: x.max + 48 * iv };
  return { x, y, reused: false };
}

/** Whether a new span differs from the locked one by more than the lock tolerates. */
export function spanBroken(locked: ValueRange, next: ValueRange): boolean {
  const ls = locked.max - locked.min;
  return Math.abs(next.max - next.min - ls) > Math.max(1e-9, Math.abs(ls) * 1e-6);
}

export interface DisplayInputs {
  presetId: string | undefined;
  clusterEnabled: boolean;
  visibleXRange: ValueRange | null;
  plotWidth: number | undefined;
  containerWidth: number | undefined;
  intervalSec: number;
  minBarWidth: number | undefined;
}

/** True when bars are too narrow for cluster cells (or none are wanted). */
export function compactBarsFor(d: DisplayInputs): boolean {
  if (d.presetId === "candles" || !d.clusterEnabled || !d.visibleXRange) return true;
  const width = d.plotWidth || d.containerWidth;
  if (!width || width < 10) return true;
  const iv = d.intervalSec || 900;
  const span = Math.max(iv, d.visibleXRange.max - d.visibleXRange.min);
  const barsVisible = Math.max(1, Math.ceil(span / iv));
  const pxPerBar = (width / barsVisible) * 0.92;
  const threshold = Math.max(30, Math.min(d.minBarWidth ?? 8, 50));
  return pxPerBar < threshold;
}

export function candleFallbackFor(o: {
  surfaceReady: boolean;
  tpoOnly: boolean;
  compactBars: boolean;
  presetId: string | undefined;
  clusterEnabled: boolean;
  hasClusterRows: boolean;
  bootstrapReady: boolean;
}): boolean {
  return (
    o.surfaceReady &&
    !o.tpoOnly &&
    (o.compactBars || (o.presetId !== "candles" && o.clusterEnabled && (!o.hasClusterRows || !o.bootstrapReady)))
  );
}

/** `heightPercent` clamped to 5..50 (20 when absent), as the volume axis's upper growth. */
export function volumeGrowBy(heightPercent: unknown): number {
  const h = typeof heightPercent === "number" && Number.isFinite(heightPercent) ? Math.min(50, Math.max(5, heightPercent)) : 20;
  return (100 - h) / h;
}

/** A #rrggbb colour with the opacity as two lower-case hexadecimal digits. */
export function withOpacityHex(color: string, opacity: unknown): string {
  const o = typeof opacity === "number" && Number.isFinite(opacity) ? Math.min(1, Math.max(0, opacity)) : 0.35;
  return `${color}${Math.round(o * 255).toString(16).padStart(2, "0")}`;
}

export interface VolumeBarsSettings {
  enabled?: boolean;
  upColor?: string;
  downColor?: string;
  opacity?: number;
  heightPercent?: number;
  useThemeColors?: boolean;
}

export function volumeFills(v: VolumeBarsSettings | undefined, themeUp: string | undefined, themeDown: string | undefined) {
  const theme = v?.useThemeColors !== false;
  const up = theme ? themeUp || "#22c55e" : v?.upColor || "#22c55e";
  const down = theme ? themeDown || "#ef4444" : v?.downColor || "#ef4444";
  return { up: withOpacityHex(up, v?.opacity), down: withOpacityHex(down, v?.opacity) };
}

/** Up and down column points: each bar adds its volume to one list and 0 to the other. */
export function volumeColumns(bars: readonly { x: number; o: number; c: number; v?: number }[]) {
  const up = { x: [] as number[], y: [] as number[] };
  const down = { x: [] as number[], y: [] as number[] };
  for (const b of bars) {
    const v = b.v;
    if (typeof v !== "number" || !Number.isFinite(v)) continue;
    const [a, z] = b.c >= b.o ? [up, down] : [down, up];
    a.x.push(b.x);
    a.y.push(v);
    z.x.push(b.x);
    z.y.push(0);
  }
  return { up, down };
}

/** The x range after a resize: the right edge stays and bars keep their pixel width. */
export function resizedRange(r: ValueRange, oldWidth: number, newWidth: number): ValueRange {
  const span = r.max - r.min;
  return { min: r.max - (span * newWidth) / oldWidth, max: r.max };
}

export function crosshairDash(lineType: string | undefined): number[] | undefined {
  if (lineType === "dash") return [6, 4];
  if (lineType === "dot") return [2, 4];
  return undefined;
}

export interface TpoSession {
  sessionStartX: number;
  sessionEndX: number;
  lowPrice: number;
  highPrice: number;
  maxCount: number;
  tpoByPrice: { price: number }[];
}

/** The price range that lets the TPO letters fit, or null. */
export function tpoPriceFit(bars: readonly ChartBar[], sessions: readonly TpoSession[], plot: { width: number; height: number }): ValueRange | null {
  const n = bars.length;
  if (n === 0) return null;
  const start = bars[Math.max(0, n - 97)].x;
  const end = bars[n - 1].x;
  const z = end - start;
  let low = Infinity;
  let high = -Infinity;
  for (let i = Math.max(0, n - 97); i < n; i++) {
    low = Math.min(low, bars[i].l, bars[i].h);
    high = Math.max(high, bars[i].l, bars[i].h);
  }
  for (const s of sessions) {
    low = Math.min(low, s.lowPrice, s.highPrice);
    high = Math.max(high, s.lowPrice, s.highPrice);
  }
  if (!Number.isFinite(low) || !Number.isFinite(high)) return null;
  let required = Infinity;
  for (const s of sessions) {
    if (s.sessionEndX < start || s.sessionStartX > end) continue;
    const column = Math.max(8, ((s.sessionEndX - s.sessionStartX) / (z || 1)) * plot.width);
    const usable = Math.max(80, 0.7 * column);
    const letters = Math.max(1, s.maxCount);
    const letter = Math.max(2, Math.min(14, (usable - (letters - 1)) / letters));
    const prices = s.tpoByPrice.map((r) => r.price).sort((a, b) => a - b);
    let step = Infinity;
    for (let i = 1; i < prices.length; i++) step = Math.min(step, prices[i] - prices[i - 1]);
    if (!Number.isFinite(step)) step = s.highPrice - s.lowPrice || 1;
    const need = (step * plot.height) / letter;
    if (need > 0) required = Math.min(required, need);
  }
  let span = (high - low) * 1.05 || 1;
  if (Number.isFinite(required)) span = Math.max(span, required);
  const centre = (low + high) / 2;
  return { min: centre - span / 2, max: centre + span / 2 };
}

export interface Scheduler {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
  requestAnimationFrame(fn: () => void): unknown;
  cancelAnimationFrame(handle: unknown): void;
}

export const browserScheduler: Scheduler = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
  requestAnimationFrame: (fn) => requestAnimationFrame(fn),
  cancelAnimationFrame: (h) => cancelAnimationFrame(h as number),
};

/** Reports a visible range 200 ms after the last change; `flush` reports at once. */
export class RangeReporter {
  private timer: unknown = null;
  constructor(
    private readonly read: () => VisibleRange | null,
    private readonly report: (r: VisibleRange) => void,
    private readonly sched: Scheduler = browserScheduler,
  ) {}
  schedule(): void {
    this.cancel();
    this.timer = this.sched.setTimeout(() => {
      this.timer = null;
      const r = this.read();
      if (r) this.report(r);
    }, 200);
  }
  cancel(): void {
    if (this.timer !== null) this.sched.clearTimeout(this.timer);
    this.timer = null;
  }
  /** Cancels a pending report and reports the given range now. */
  flush(r: VisibleRange | null): void {
    this.cancel();
    if (r) this.report(r);
  }
}

const sameRange = (a: ValueRange | null, b: ValueRange | null) => a === b || (!!a && !!b && a.min === b.min && a.max === b.max);

export interface Publication<R> {
  x: ValueRange;
  y: ValueRange;
  rect: R;
}

/**
 * Publishes the visible ranges and the plot rectangle at most once per animation
 * frame, and stops after 8 consecutive changing publications until 200 ms pass
 * quietly or the user touches the chart.
 */
export class PublicationGuard<R extends { left: number; top: number; width: number; height: number }> {
  private seen: Publication<R> | null = null;
  private published: Publication<R> | null = null;
  private frame: unknown = null;
  private quiet: unknown = null;
  private streak = 0;
  constructor(
    private readonly publish: (changed: { x?: ValueRange; y?: ValueRange; rect?: R }) => void,
    private readonly sched: Scheduler = browserScheduler,
  ) {}
  get tripped(): boolean {
    return this.streak >= 8;
  }
  /** Called on every render of the surface with what it shows now. */
  observe(p: Publication<R>): boolean {
    const s = this.seen;
    if (s && sameRange(s.x, p.x) && sameRange(s.y, p.y) && sameRect(s.rect, p.rect)) return false;
    this.seen = p;
    if (this.frame === null && !this.tripped) this.frame = this.sched.requestAnimationFrame(() => this.onFrame());
    return true;
  }
  private onFrame(): void {
    this.frame = null;
    if (this.tripped || !this.seen) return;
    const next = this.seen;
    const prev = this.published;
    const changed: { x?: ValueRange; y?: ValueRange; rect?: R } = {};
    if (!prev || !sameRange(prev.x, next.x)) changed.x = next.x;
    if (!prev || !sameRange(prev.y, next.y)) changed.y = next.y;
    if (!prev || !sameRect(prev.rect, next.rect)) changed.rect = next.rect;
    this.published = next;
    if (changed.x || changed.y || changed.rect) {
      this.publish(changed);
      this.streak++;
      if (this.quiet !== null) this.sched.clearTimeout(this.quiet);
      this.quiet = this.sched.setTimeout(() => this.reset(), 200);
    } else {
      this.streak = 0;
    }
  }
  /** User input or 200 ms of quiet: publishing resumes. */
  reset(): void {
    const was = this.tripped;
    this.streak = 0;
    if (this.quiet !== null) this.sched.clearTimeout(this.quiet);
    this.quiet = null;
    if (was && this.frame === null && this.seen && this.seen !== this.published) this.frame = this.sched.requestAnimationFrame(() => this.onFrame());
  }
  dispose(): void {
    if (this.frame !== null) this.sched.cancelAnimationFrame(this.frame);
    if (this.quiet !== null) this.sched.clearTimeout(this.quiet);
    this.frame = null;
    this.quiet = null;
  }
}

function sameRect(a: { left: number; top: number; width: number; height: number } | null, b: { left: number; top: number; width: number; height: number } | null): boolean {
  return a === b || (!!a && !!b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);
}

/**
 * The zoom lock's judgement of axis changes: while locked, a change that alters
 * the locked span is undone (`revert` tells what to set back), a pan becomes the
 * new locked range. Changes made while reverting are ignored.
 */
export class ZoomLock {
  x: ValueRange | null = null;
  y: ValueRange | null = null;
  reverting = false;
  /** The `compactBars` value kept while locked. */
  compact: boolean | null = null;
  take(x: ValueRange | null, y: ValueRange | null): void {
    this.x = x;
    this.y = y;
    this.compact = null;
  }
  release(): void {
    this.x = null;
    this.y = null;
    this.compact = null;
  }
  get locked(): boolean {
    return this.x !== null || this.y !== null;
  }
  /** "ignore" while reverting, "revert" for a broken span, else "accept" (a pan moves the lock along). */
  judge(which: "x" | "y", next: ValueRange): "ignore" | "revert" | "accept" {
    if (this.reverting) return "ignore";
    const locked = which === "x" ? this.x : this.y;
    if (!locked) return "accept";
    if (spanBroken(locked, next)) return "revert";
    if (which === "x") this.x = next;
    else this.y = next;
    return "accept";
  }
}
