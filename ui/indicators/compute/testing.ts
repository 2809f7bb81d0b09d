// Small builders of bars and settings for the computations' tests.

import { defaultIndicatorSettings } from "../defaults";
import type { IndicatorBar, Settings } from "./types";

export const T0 = Date.UTC(2024, 0, 1) / 1000; // Monday 2024-01-01 00:00 UTC

/** Bars of the given closes, one per `step` seconds from `t0`; open = previous close. */
export function barsOfCloses(closes: readonly number[], step = 60, t0 = T0): IndicatorBar[] {
  return closes.map((c, i) => {
    const o = i === 0 ? c : closes[i - 1];
    return { x: t0 + i * step, o, h: Math.max(o, c), l: Math.min(o, c), c };
  });
}

/** A bar from a compact tuple [x, o, h, l, c] plus extra fields. */
export const bar = (x: number, o: number, h: number, l: number, c: number, extra: Partial<IndicatorBar> = {}): IndicatorBar => ({ x, o, h, l, c, ...extra });

/** The default map with the given records switched on and patched. */
export function settingsWith(patches: Record<string, Record<string, unknown>>): Settings {
  const s = defaultIndicatorSettings();
  for (const [k, p] of Object.entries(patches)) s[k] = { ...s[k], enabled: true, ...p };
  return s;
}

/** A seeded random walk (deterministic across runs). */
export function randomWalk(n: number, seed = 7, start = 100): number[] {
  let s = seed >>> 0;
  const rnd = () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const out: number[] = [];
  let v = start;
  for (let i = 0; i < n; i++) {
    v = Math.max(1, v + (rnd() - 0.5) * 2);
    out.push(v);
  }
  return out;
}

export const NO_CTX = {};

/** The zones the time-dependent cases run under: UTC and one with a non-zero offset (+05:30). */
export const ZONES = ["UTC", "Asia/Kolkata"] as const;

/** Runs `fn` with the process time zone set to `zone`, then puts the old one back. */
export function withTimeZone<T>(zone: string, fn: () => T): T {
  // Node reads TZ anew after each change; the tests run under Node.
  const env = (globalThis as unknown as { process: { env: Record<string, string | undefined> } }).process.env;
  const old = env.TZ;
  env.TZ = zone;
  try {
    return fn();
  } finally {
    if (old === undefined) delete env.TZ;
    else env.TZ = old;
  }
}

/**
 * Bars of a seeded random walk, each with a cluster row of `levels` prices one
 * `step` apart around its range and every order-flow field filled.
 */
export function richBars(n: number, levels = 20, seed = 3, step = 0.5, interval = 60, t0 = T0): IndicatorBar[] {
  let s = seed >>> 0;
  const rnd = () => ((s = (s * 1664525 + 1013904223) >>> 0) / 2 ** 32);
  const out: IndicatorBar[] = [];
  let c = 1000;
  for (let i = 0; i < n; i++) {
    const o = c;
    c = Math.max(10, o + (rnd() - 0.5) * levels * step * 0.6);
    const lo = Math.min(o, c) - rnd() * levels * step * 0.2;
    const base = Math.floor(lo / step) * step;
    const p: number[] = [];
    const b: number[] = [];
    const sv: number[] = [];
    for (let k = 0; k < levels; k++) {
      p.push(base + k * step);
      b.push(Math.floor(rnd() * 400) * (rnd() < 0.1 ? 10 : 1));
      sv.push(Math.floor(rnd() * 400) * (rnd() < 0.1 ? 10 : 1));
    }
    const vb = b.reduce((a, v) => a + v, 0);
    const vs = sv.reduce((a, v) => a + v, 0);
    const h = base + (levels - 1) * step;
    out.push({
      x: t0 + i * interval, o, h: Math.max(h, o, c), l: Math.min(base, o, c), c,
      v: vb + vs, vb, vs, tb: Math.floor(vb / 7), ts: Math.floor(vs / 7), delta: vb - vs, vp: { p, b, s: sv },
    });
  }
  return out;
}
