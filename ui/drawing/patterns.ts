// Figures of the chart pattern drawings: the head-and-shoulders neckline and target, the
// XABCD leg ratios, quasimodo labels and band, and which Wyckoff events the trajectory runs
// through when some are hidden.
import { WYCKOFF_TEMPLATES } from "./catalogue";

interface Pt {
  x: number;
  y: number;
}

export interface HeadAndShoulders {
  /** Indices of the neckline's two ends. */
  neck: [number, number];
  neckPrice: number;
  headPrice: number;
  target: number;
}

export function headAndShoulders(points: Pt[]): HeadAndShoulders | null {
  const n = points.length;
  if (n === 0) return null;
  let neck: [number, number];
  let neckPrice: number;
  let headPrice: number;
  if (n >= 5) {
    neck = [2, 4];
    neckPrice = (points[2].y + points[4].y) / 2;
    headPrice = points[3].y;
  } else if (n >= 3) {
    neck = [0, n - 1];
    neckPrice = (points[0].y + points[n - 1].y) / 2;
    headPrice = points[Math.floor(n / 2)].y;
  } else {
    neck = [0, n - 1];
    neckPrice = points[0].y;
    headPrice = points[0].y;
  }
  return { neck, neckPrice, headPrice, target: neckPrice - (headPrice - neckPrice) };
}

export const XABCD_LABELS = ["X", "A", "B", "C", "D"];
export const xabcdLabel = (i: number) => XABCD_LABELS[i] ?? String(i + 1);

export interface LegRatio {
  label: string;
  /** The leg whose midpoint carries the ratio: from point `at`, to point `at + 1`. */
  at: number;
  value: number;
}

/** AB/XA, BC/AB and CD/BC of the points present; a ratio on a flat base leg is left out. */
export function xabcdRatios(points: Pt[]): LegRatio[] {
  const leg = (i: number) => Math.abs(points[i + 1].y - points[i].y);
  const out: LegRatio[] = [];
  const names = ["AB/XA", "BC/AB", "CD/BC"];
  for (let k = 0; k < 3; k++) {
    const i = k + 1;
    if (points.length < i + 2) break;
    const base = leg(i - 1);
    if (base <= 1e-9) continue;
    out.push({ label: names[k], at: i, value: leg(i) / base });
  }
  return out;
}

export const QUASIMODO_LABELS: Record<string, string[]> = {
  quasimodoBull: ["L", "H", "LL", "HH", "HL"],
  quasimodoBear: ["H", "L", "HH", "LL", "LH"],
};
const ABOVE: Record<string, Set<string>> = {
  quasimodoBull: new Set(["H", "HH", "HL"]),
  quasimodoBear: new Set(["H", "HH", "LH"]),
};
export const quasimodoLabel = (type: string, i: number) => QUASIMODO_LABELS[type]?.[i] ?? "";
export const quasimodoLabelAbove = (type: string, label: string) => ABOVE[type]?.has(label) ?? false;

/** The quasimodo band in pixels: from the first point to 40 px past the rightmost one. */
export function quasimodoBand(px: Pt[]): { x0: number; x1: number; halfHeight: number } {
  const x0 = px[0].x;
  const x1 = px.length === 1 ? x0 + 100 : Math.max(...px.map((p) => p.x)) + 40;
  const ys = px.map((p) => p.y);
  return { x0, x1, halfHeight: Math.max(4, 0.035 * (Math.max(...ys) - Math.min(...ys))) };
}

/** The labels of a Wyckoff template's event points (null for an unlabelled one), in order. */
export function wyckoffEventLabels(type: string): (string | null)[] {
  return (WYCKOFF_TEMPLATES[type]?.events ?? []).map((e) => e[2]);
}

/**
 * For each event, whether the trajectory runs through it: a labelled event when it is not
 * hidden; an unlabelled one when the nearest labelled events before and after it are both
 * shown (a missing neighbour counts as shown).
 */
export function wyckoffTrajectoryShown(labels: (string | null)[], hidden: Set<string>): boolean[] {
  const shownLabel = (i: number) => !hidden.has(labels[i]!);
  return labels.map((l, i) => {
    if (l !== null) return shownLabel(i);
    let before = true;
    for (let j = i - 1; j >= 0; j--) if (labels[j] !== null) { before = shownLabel(j); break; }
    let after = true;
    for (let j = i + 1; j < labels.length; j++) if (labels[j] !== null) { after = shownLabel(j); break; }
    return before && after;
  });
}

export const WYCKOFF_BEARISH = new Set(["wyckoffDistrib1", "wyckoffDistrib2", "wyckoffRedistrib"]);
