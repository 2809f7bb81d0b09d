// The rules by which the settings' number fields turn what is typed into a stored number.

/** A number field's text clamped to lo..hi; not a number, empty or 0 gives the fallback. */
export function clampedNumber(text: string, lo: number, hi: number, fallback: number): number {
  const n = text.trim() === "" ? 0 : Number(text);
  if (!Number.isFinite(n) || n === 0) return fallback;
  return Math.min(hi, Math.max(lo, n));
}

/** A number field's text stored as typed, except that negative, not a number or empty gives 0. */
export function nonNegativeNumber(text: string): number {
  const n = text.trim() === "" ? NaN : Number(text);
  return Number.isFinite(n) && n >= 0 ? n : 0;
}
