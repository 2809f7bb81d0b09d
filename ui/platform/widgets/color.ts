// Colour texts of the settings widgets. Read: #RRGGBBAA, #RRGGBB, #RGBA, #RGB (either
// case, blanks around ignored); anything else reads as opaque white. Written: #RRGGBB
// when opaque, else #RRGGBBAA, always upper case.

export interface Hsva {
  h: number;
  s: number;
  v: number;
  a: number;
}

const clamp = (x: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, x));
const roundHalfUp = (x: number) => Math.floor(x + 0.5);
const hex2 = (n: number) => clamp(roundHalfUp(n), 0, 255).toString(16).toUpperCase().padStart(2, "0");

export function parseColor(text: unknown): { hex: string; alpha: number } {
  const s = typeof text === "string" ? text.trim() : "";
  let m: RegExpExecArray | null;
  if ((m = /^#([0-9a-f]{6})([0-9a-f]{2})$/i.exec(s))) return { hex: `#${m[1].toUpperCase()}`, alpha: parseInt(m[2], 16) / 255 };
  if ((m = /^#([0-9a-f]{6})$/i.exec(s))) return { hex: `#${m[1].toUpperCase()}`, alpha: 1 };
  if ((m = /^#([0-9a-f])([0-9a-f])([0-9a-f])([0-9a-f])?$/i.exec(s))) {
    const hex = `#${m[1]}${m[1]}${m[2]}${m[2]}${m[3]}${m[3]}`.toUpperCase();
    return { hex, alpha: m[4] ? parseInt(m[4] + m[4], 16) / 255 : 1 };
  }
  return { hex: "#FFFFFF", alpha: 1 };
}

export function formatColor(hex: string, alpha: number): string {
  const h = typeof hex === "string" && /^#[0-9a-f]{6}$/i.test(hex) ? hex.toUpperCase() : "#FFFFFF";
  const a = clamp(Number.isFinite(alpha) ? alpha : 1, 0, 1);
  return a >= 0.999 ? h : h + hex2(a * 255);
}

export function rgbToHsv(r: number, g: number, b: number): { h: number; s: number; v: number } {
  const R = clamp(r, 0, 255) / 255;
  const G = clamp(g, 0, 255) / 255;
  const B = clamp(b, 0, 255) / 255;
  const max = Math.max(R, G, B);
  const min = Math.min(R, G, B);
  const d = max - min;
  let h = 0;
  if (d !== 0) {
    if (max === R) h = ((G - B) / d + (G < B ? 6 : 0)) * 60;
    else if (max === G) h = ((B - R) / d + 2) * 60;
    else h = ((R - G) / d + 4) * 60;
  }
  return { h, s: max === 0 ? 0 : d / max, v: max };
}

export function hsvToRgb(h: number, s: number, v: number): { r: number; g: number; b: number } {
  const H = ((h % 360) + 360) % 360;
  const S = clamp(s, 0, 1);
  const V = clamp(v, 0, 1);
  const c = V * S;
  const x = c * (1 - Math.abs(((H / 60) % 2) - 1));
  const m = V - c;
  const [r, g, b] =
    H < 60 ? [c, x, 0] : H < 120 ? [x, c, 0] : H < 180 ? [0, c, x] : H < 240 ? [0, x, c] : H < 300 ? [x, 0, c] : [c, 0, x];
  return { r: roundHalfUp((r + m) * 255), g: roundHalfUp((g + m) * 255), b: roundHalfUp((b + m) * 255) };
}

export function hexToRgb(hex: string): { r: number; g: number; b: number } {
  return { r: parseInt(hex.slice(1, 3), 16), g: parseInt(hex.slice(3, 5), 16), b: parseInt(hex.slice(5, 7), 16) };
}

export function colorToHsva(text: unknown): Hsva {
  const { hex, alpha } = parseColor(text);
  const { r, g, b } = hexToRgb(hex);
  return { ...rgbToHsv(r, g, b), a: alpha };
}

export function hsvaToColor({ h, s, v, a }: Hsva): string {
  const { r, g, b } = hsvToRgb(h, s, v);
  return formatColor(`#${hex2(r)}${hex2(g)}${hex2(b)}`, a);
}

// prettier-ignore
export const COLOR_PALETTE: readonly string[] = [
  "#000000", "#202020", "#404040", "#606060", "#808080", "#A0A0A0", "#C0C0C0", "#E0E0E0", "#FFFFFF",
  "#FF0000", "#FF6600", "#FFCC00", "#FFFF00", "#99CC00", "#00CC00", "#00CC99", "#00CCFF", "#0099FF",
  "#3366FF", "#6633FF", "#9933FF", "#CC33FF", "#FF3399", "#FF3366", "#990000", "#993300", "#996600",
  "#999900", "#669900", "#009900", "#009966", "#006699", "#003399", "#330099", "#660099", "#990099",
  "#990066", "#663333", "#666633", "#336633", "#336666", "#333366", "#663366",
];

/** Where the picker's popup goes for a swatch rectangle in a window of W x H. */
export function pickerPopupPosition(
  rect: { top: number; bottom: number; left: number; right: number },
  W: number,
  H: number,
): { top: number; left: number } {
  const width = 360;
  const height = 430;
  const gap = 6;
  const margin = 8;
  const above = rect.top - height - gap;
  const top = rect.bottom + height + gap > H && above >= 0 ? above : Math.max(margin, rect.bottom + gap);
  let left: number;
  if (rect.left + width <= W - margin) left = rect.left;
  else if (rect.right - width >= margin) left = rect.right - width;
  else left = clamp(rect.left, margin, Math.max(margin, W - width - margin));
  return { top, left };
}

/** A colour and its opacity as one text: #RRGGBB followed by the alpha digits when not opaque. */
export function combineColorOpacity(color: string, opacity: number | undefined): string {
  const a = Math.min(1, Math.max(0, typeof opacity === "number" && Number.isFinite(opacity) ? opacity : 1));
  if (typeof color !== "string" || !/^#[0-9a-f]{6}$/i.test(color)) return color;
  const c = color.toUpperCase();
  return a >= 0.999 ? c : c + hex2(a * 255);
}

/** The colour and opacity of a picker's text: #RRGGBBAA and #RRGGBB are read, anything else is kept whole at opacity 1. */
export function splitColorOpacity(value: string): { color: string; opacity: number } {
  const s = typeof value === "string" ? value.trim() : "";
  let m: RegExpExecArray | null;
  if ((m = /^#([0-9a-f]{6})([0-9a-f]{2})$/i.exec(s))) return { color: `#${m[1].toUpperCase()}`, opacity: parseInt(m[2], 16) / 255 };
  if ((m = /^#([0-9a-f]{6})$/i.exec(s))) return { color: `#${m[1].toUpperCase()}`, opacity: 1 };
  return { color: s, opacity: 1 };
}
