// Reading numeric settings: one rule for every computation. Stored values may be
// missing, null, texts or fractions (the forms accept any number); a count that is
// used as a whole number is floored, and anything that is not a finite number takes
// the fallback before the clamp.

import type { Settings } from "./types";

export type Rec = Record<string, unknown>;

const EMPTY: Rec = Object.freeze({}) as Rec;

/** The record of `key`, or an empty one. */
export function recordOf(settings: Settings | undefined, key: string): Rec {
  const r = settings?.[key];
  return r && typeof r === "object" && !Array.isArray(r) ? (r as Rec) : EMPTY;
}

export const isOn = (r: Rec) => r.enabled === true;

/** A finite number, else undefined (null, texts, NaN and infinities count as missing). */
export function finite(v: unknown): number | undefined {
  return typeof v === "number" && Number.isFinite(v) ? v : undefined;
}

interface Opts {
  min?: number;
  max?: number;
  /** A stored 0 also takes the fallback. */
  zeroIsMissing?: boolean;
}

/** A number setting: the fallback when missing, then clamped. */
export function numberParam(v: unknown, fallback: number, o: Opts = {}): number {
  let n = finite(v);
  if (n === undefined || (o.zeroIsMissing && n === 0)) n = fallback;
  if (o.min !== undefined && n < o.min) n = o.min;
  if (o.max !== undefined && n > o.max) n = o.max;
  return n;
}

/** A count setting: floored, the fallback when missing, then clamped. */
export function wholeParam(v: unknown, fallback: number, o: Opts = {}): number {
  let n = finite(v);
  if (n !== undefined) n = Math.floor(n);
  if (n === undefined || (o.zeroIsMissing && n === 0)) n = fallback;
  if (o.min !== undefined && n < o.min) n = o.min;
  if (o.max !== undefined && n > o.max) n = o.max;
  return n;
}

/** The first present operand (a present 0 included), then the floor of 1e-12. */
export function stepOf(...operands: unknown[]): number {
  for (const v of operands) {
    const n = finite(v);
    if (n !== undefined) return Math.max(1e-12, n);
  }
  return 1e-12;
}

/** A bar interval: `intervalSec`, else the first spacing of the bars, else `dflt`. */
export function intervalOf(intervalSec: unknown, bars: readonly { x: number }[], dflt: number): number {
  const i = finite(intervalSec);
  if (i !== undefined && i > 0) return i;
  if (bars.length >= 2) return bars[1].x - bars[0].x;
  return dflt;
}
