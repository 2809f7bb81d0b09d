// Repaint levels: what a change needs painted again, merged per frame by taking the highest.
import { EDataChangeType } from "./core";

/**
 * Ordered from least to most work. A frame paints at the highest level asked for since the last one.
 * - Cursor: the top layer only (crosshair, annotations).
 * - Light: the live layer (the forming bar of each series) and the top layer.
 * - Full: layout, the static layer (grid, axes, series), the live layer and the top layer.
 */
export enum RepaintLevel {
  None = 0,
  Cursor = 1,
  Light = 2,
  Full = 3,
}

export function mergeLevels(a: RepaintLevel, b: RepaintLevel): RepaintLevel {
  return a >= b ? a : b;
}

/** What a child of a surface may ask of it: a repaint at a level. */
export interface Invalidator {
  invalidate(level: RepaintLevel): void;
}

/**
 * The level a data change asks for. Only a change of the last point alone, of a series that keeps
 * its last point on the live layer, can be painted there: every other change (an appended point,
 * a change further back, a bulk change, clearing) moves what the static layer shows.
 * `changedFrom` is the first index the change touched; `count` the number of points after it.
 */
export function levelForDataChange(
  type: EDataChangeType,
  changedFrom: number,
  count: number,
  hasLiveLayer: boolean,
): RepaintLevel {
  if (hasLiveLayer && type === EDataChangeType.Update && count > 0 && changedFrom === count - 1) return RepaintLevel.Light;
  return RepaintLevel.Full;
}

/** What a light frame found before it painted anything. */
export interface LightFrameCheck {
  /** Nothing was painted in full yet, or the canvas size or pixel ratio changed since. */
  stale: boolean;
  /** Highest level that applying automatic ranges asked for (a moved range asks for Full). */
  rangeLevel: RepaintLevel;
  /** The visible series (or their order) differ from those of the last full paint. */
  seriesChanged: boolean;
}

/** A light frame paints only the live and top layers, unless something it found needs a full paint. */
export function lightFrameLevel(check: LightFrameCheck): RepaintLevel {
  if (check.stale || check.seriesChanged || check.rangeLevel >= RepaintLevel.Full) return RepaintLevel.Full;
  return RepaintLevel.Light;
}

export type FrameRequester = (callback: () => void) => number;
export type FrameCanceller = (handle: number) => void;

/**
 * One animation frame per change: invalidations until the frame merge into one level, and the
 * frame paints at that level. A paint that invalidates again gets the next frame.
 */
export class RepaintScheduler {
  private level = RepaintLevel.None;
  private handle = 0;
  private waiting = false;
  constructor(
    private readonly paint: (level: RepaintLevel) => void,
    private readonly request: FrameRequester = (cb) => requestAnimationFrame(cb),
    private readonly cancelRequest: FrameCanceller = (h) => cancelAnimationFrame(h),
  ) {}
  /** The level the next frame will paint at (None when no frame is pending). */
  get pending(): RepaintLevel {
    return this.level;
  }
  invalidate(level: RepaintLevel): void {
    if (level <= RepaintLevel.None) return;
    this.level = mergeLevels(this.level, level);
    if (this.waiting) return;
    this.waiting = true;
    this.handle = this.request(() => this.run());
  }
  /** Takes the pending level now (for a paint made outside a frame); the frame, if any, stays. */
  take(): RepaintLevel {
    const l = this.level;
    this.level = RepaintLevel.None;
    return l;
  }
  cancel(): void {
    if (this.waiting) this.cancelRequest(this.handle);
    this.waiting = false;
    this.level = RepaintLevel.None;
  }
  private run(): void {
    this.waiting = false;
    const l = this.take();
    if (l > RepaintLevel.None) this.paint(l);
  }
}

/**
 * One animation frame shared by the surfaces of a chart: what they ask for until the frame runs in
 * one callback, in the order asked, so that a pan moving every pane costs the browser one frame
 * callback (and one microtask checkpoint after it) instead of one per pane. What a callback asks
 * for while the frame runs waits for the next frame, as with separate frames.
 */
export class SharedFrame {
  private readonly queue = new Map<number, () => void>();
  private next = 1;
  private handle = 0;
  private waiting = false;
  constructor(
    private readonly request: FrameRequester = (cb) => requestAnimationFrame(cb),
    private readonly cancelRequest: FrameCanceller = (h) => cancelAnimationFrame(h),
  ) {}
  /** Runs `callback` in the next shared frame; returns a handle for `cancel`. */
  requestFrame(callback: () => void): number {
    const id = this.next++;
    this.queue.set(id, callback);
    if (!this.waiting) {
      this.waiting = true;
      this.handle = this.request(() => this.run());
    }
    return id;
  }
  cancelFrame(id: number): void {
    this.queue.delete(id);
    if (this.queue.size === 0 && this.waiting) {
      this.waiting = false;
      this.cancelRequest(this.handle);
    }
  }
  private run(): void {
    this.waiting = false;
    const due = [...this.queue.values()];
    this.queue.clear();
    // each callback runs even when one before it throws, as separate frames would; the first error is thrown after
    let failed = false;
    let error: unknown;
    for (const cb of due) {
      try {
        cb();
      } catch (e) {
        if (!failed) error = e;
        failed = true;
      }
    }
    if (failed) throw error;
  }
}
