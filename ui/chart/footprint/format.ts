// Number texts written into footprint cells.

function roundHalfUp(v: number, decimals: number): number {
  if (decimals >= 0) {
    const f = 10 ** decimals;
    return Math.floor(v * f + 0.5) / f;
  }
  const f = 10 ** -decimals;
  return Math.floor(v / f + 0.5) * f;
}

function trimZeros(text: string): string {
  if (!text.includes(".")) return text;
  return text.replace(/0+$/, "").replace(/\.$/, "");
}

function abbreviate(v: number, decimals: number): string | null {
  const a = Math.abs(v);
  if (a >= 1_000_000) return trimZeros((v / 1_000_000).toFixed(decimals)) + "M";
  if (a >= 1000) return trimZeros((v / 1000).toFixed(decimals)) + "K";
  return null;
}

/** Rounds by `digits` (negative: to tens, hundreds; positive: decimals), then abbreviates with K/M when asked. */
export function formatCellValue(v: number, minimize: boolean, digits: number): string {
  const r = roundHalfUp(v, Math.trunc(digits));
  if (minimize) {
    const short = abbreviate(r, 1);
    if (short !== null) return short;
  }
  return String(Object.is(r, -0) ? 0 : r);
}

/** Whole numbers from 1 up, else six decimals without trailing zeros. */
export function formatExactValue(v: number): string {
  if (Math.abs(v) >= 1) return String(Math.round(v));
  return trimZeros(v.toFixed(6)).replace(/^-0$/, "0");
}

/** Fractional text: K/M with two decimals when minimised, else 1, 2 or 6 decimals by size. */
export function formatFractionalValue(v: number, minimize: boolean): string {
  if (minimize) {
    const short = abbreviate(v, 2);
    if (short !== null) return short;
  }
  const a = Math.abs(v);
  if (a >= 100) return trimZeros(v.toFixed(1));
  if (a >= 1) return trimZeros(v.toFixed(2));
  return trimZeros(v.toFixed(6)).replace(/^-0$/, "0");
}
