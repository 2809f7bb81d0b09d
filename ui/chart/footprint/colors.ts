// Colour helpers of the footprint: intensity shading, parsing and mixing.

const HEX6 = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i;
const HEX8 = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})[0-9a-f]{2}$/i;
const RGB = /^rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*([0-9.]+)\s*)?\)$/i;

function rgba(color: string): [number, number, number, number] | null {
  let m = HEX6.exec(color);
  if (m) return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16), 1];
  m = RGB.exec(color);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])];
  return null;
}

export function parseRgb(color: string): [number, number, number] | null {
  const m = HEX6.exec(color) ?? HEX8.exec(color);
  if (m) return [parseInt(m[1], 16), parseInt(m[2], 16), parseInt(m[3], 16)];
  const r = RGB.exec(color);
  return r ? [Number(r[1]), Number(r[2]), Number(r[3])] : null;
}

export function firstValidColor(...colors: Array<string | undefined | null>): string | undefined {
  for (const c of colors) {
    if (typeof c !== "string") continue;
    const t = c.trim();
    if (!t) continue;
    if (/^#[0-9a-f]{6}([0-9a-f]{2})?$/i.test(t) || /^rgba?\(/i.test(t)) return t;
  }
  return undefined;
}

function rgbToHsl(r: number, g: number, b: number): [number, number, number] {
  r /= 255; g /= 255; b /= 255;
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [0, 0, l];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === r) h = (g - b) / d + (g < b ? 6 : 0);
  else if (max === g) h = (b - r) / d + 2;
  else h = (r - g) / d + 4;
  return [h / 6, s, l];
}

function hslToRgb(h: number, s: number, l: number): [number, number, number] {
  if (s === 0) {
    const v = Math.round(l * 255);
    return [v, v, v];
  }
  const hue = (p: number, q: number, t: number) => {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1 / 6) return p + (q - p) * 6 * t;
    if (t < 1 / 2) return q;
    if (t < 2 / 3) return p + (q - p) * (2 / 3 - t) * 6;
    return p;
  };
  const q = l < 0.5 ? l * (1 + s) : l + s - l * s;
  const p = 2 * l - q;
  return [Math.round(hue(p, q, h + 1 / 3) * 255), Math.round(hue(p, q, h) * 255), Math.round(hue(p, q, h - 1 / 3) * 255)];
}

const intensityCache = new Map<string, string>();

/** A colour shaded for intensity t: faint values pale and nearly transparent (or, opaque, washed toward white). */
export function intensityColor(color: string, t: number, opaque: boolean): string {
  const key = `${color}|${t}|${opaque ? 1 : 0}`;
  const hit = intensityCache.get(key);
  if (hit !== undefined) return hit;
  const parts = rgba(color);
  let out = color;
  if (parts) {
    const [r, g, b, a] = parts;
    let [h, s, l] = rgbToHsl(r, g, b);
    const tc = Math.min(1, Math.max(0, Number.isFinite(t) ? t : 0));
    const k = Math.min(1, tc / 0.78) ** 0.78;
    let alpha: number;
    if (opaque) {
      s = s * (0.18 + 0.82 * k);
      l = l + (1 - l) * (1 - k) * 0.72;
      alpha = 1;
    } else {
      s = s * (0.45 + 0.55 * k);
      l = l * (0.86 + 0.14 * k);
      alpha = Math.min(a, 0.08 + 0.68 * k);
    }
    const [rr, gg, bb] = hslToRgb(h, Math.min(1, s), Math.min(1, l));
    out = `rgba(${rr},${gg},${bb},${alpha})`;
  }
  if (intensityCache.size > 20000) intensityCache.clear();
  intensityCache.set(key, out);
  return out;
}

export function mixHex(from: string, to: string, t: number): string {
  const a = parseRgb(from), b = parseRgb(to);
  if (!a || !b) return to;
  const k = Math.min(1, Math.max(0, t));
  const hex = (i: number) => Math.round(a[i] + (b[i] - a[i]) * k).toString(16).padStart(2, "0");
  return `#${hex(0)}${hex(1)}${hex(2)}`;
}

export function deltaProfileColor(sign: number, t: number, posColor: string, negColor: string, opaque: boolean): string {
  const k = Math.min(1, Math.max(0, t)) ** 0.88;
  const base = sign > 0 ? mixHex("#f3f9ff", posColor, k) : mixHex("#fdeffc", negColor, k);
  if (opaque) return base;
  const c = parseRgb(base) ?? [0, 0, 0];
  return `rgba(${c[0]},${c[1]},${c[2]},${0.1 + 0.66 * k})`;
}
