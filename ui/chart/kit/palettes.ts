// Palette providers for column and line series: a column palette whose opacity
// follows the size of each column against a slowly decaying maximum, and a sign
// palette that colours points by the sign of their value.

import { DefaultPaletteProvider, parseColorToUIntArgb } from "../../chartkit";

export interface Rgb {
  r: number;
  g: number;
  b: number;
}

/** "#rgb" or "#rrggbb" (alpha digits ignored); a pair that is not hexadecimal packs as 0. */
export function parseHexColor(text: string): Rgb {
  let h = text.startsWith("#") ? text.slice(1) : text;
  if (h.length === 3) h = [...h].map((c) => c + c).join("");
  const pair = (i: number) => {
    const part = h.slice(i, i + 2);
    return /^[0-9a-fA-F]{2}$/.test(part) ? parseInt(part, 16) : NaN;
  };
  return { r: pair(0), g: pair(2), b: pair(4) };
}

/** One 32-bit ARGB number; each part masked to 8 bits (NaN packs as 0). */
export function packArgb(a: number, r: number, g: number, b: number): number {
  return (((a & 255) << 24) | ((r & 255) << 16) | ((g & 255) << 8) | (b & 255)) >>> 0;
}

export interface ColumnPaletteOptions {
  color: string;
  minAlpha?: number;
  maxAlpha?: number;
  anomalyColor?: string;
  anomalyIndices?: Set<number>;
}

export class ColumnPalette extends DefaultPaletteProvider {
  private max = 0;
  private readonly base: Rgb;
  private readonly anomaly: number;
  private readonly minAlpha: number;
  private readonly maxAlpha: number;
  private readonly anomalyIndices?: Set<number>;
  constructor(o: ColumnPaletteOptions) {
    super();
    this.base = parseHexColor(o.color);
    const a = parseHexColor(o.anomalyColor ?? o.color);
    this.anomaly = packArgb(255, a.r, a.g, a.b);
    this.minAlpha = o.minAlpha ?? 60;
    this.maxAlpha = o.maxAlpha ?? 230;
    this.anomalyIndices = o.anomalyIndices;
  }
  overrideFillArgb(_x: number, y: number, index: number): number {
    const s = Math.abs(y);
    if (!(s >= 1e-12)) return 0;
    if (s > this.max) this.max = s;
    else {
      this.max *= 0.995;
      if (this.max < 1e-10) this.max = Math.max(s, 1e-10);
    }
    if (this.anomalyIndices?.has(index)) return this.anomaly;
    const f = this.max > 0 ? Math.min(1, s / this.max) : 0;
    const alpha = Math.round(this.minAlpha + f * (this.maxAlpha - this.minAlpha));
    return packArgb(alpha, this.base.r, this.base.g, this.base.b);
  }
}

export function createColumnPalette(options: ColumnPaletteOptions): DefaultPaletteProvider {
  return new ColumnPalette(options);
}

export class SignPalette extends DefaultPaletteProvider {
  private readonly pos: number;
  private readonly neg: number;
  constructor(posColor: string, negColor: string) {
    super();
    this.pos = parseColorToUIntArgb(posColor);
    this.neg = parseColorToUIntArgb(negColor);
  }
  overrideStrokeArgb(_x: number, y: number): number {
    return y >= 0 ? this.pos : this.neg;
  }
}

export function createSignPalette(o: { posColor: string; negColor: string }): DefaultPaletteProvider {
  return new SignPalette(o.posColor, o.negColor);
}

/** A set of the listed point indices, or nothing when the list is missing or empty. */
export function toIndexSet(list: readonly number[] | null | undefined): Set<number> | undefined {
  return list && list.length > 0 ? new Set(list) : undefined;
}
