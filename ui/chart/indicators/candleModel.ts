// The candles the canvas overlay paints, computed without a canvas: the slot and body
// widths from the visible span, the candle style's clamped values, the up and down
// colours with their fallbacks and translucent forms, and the diagnostic line.

import type { CandleStyle } from "../presets/chartPresets";
import { nonEmptyText } from "../../platform/values";
import { overlayAlpha } from "./overlayModel";

type Colors = Readonly<Record<string, string | undefined>>;

export interface CandleGeometry {
  /** bars in view */
  bars: number;
  /** slot width per bar, px */
  slot: number;
  /** the body's share of the slot */
  share: number;
  /** candle width, px */
  width: number;
  /** half the candle width */
  half: number;
  /** wick width, px */
  wick: number;
}

/** Slot, body share, candle and wick widths for a plot width, a visible span and an interval length (seconds). */
export function candleGeometry(plotWidth: number, span: number, L: number): CandleGeometry {
  const bars = Math.max(1, Math.max(L, span) / L);
  const slot = plotWidth / bars;
  const share = slot <= 40 ? 0.72 : Math.min(0.92, 0.72 + 0.2 * Math.max(0, 1 - bars / 50));
  const width = Math.max(2, Math.min(slot - 1, slot * share));
  const wick = Math.min(2, Math.max(1, Math.round(width * 0.16)));
  return { bars, slot, share, width, half: width / 2, wick };
}

export interface CandleSide {
  /** body fill: the body colour at the body opacity */
  fill: string;
  /** outline colour, unchanged */
  border: string;
  /** wick stroke: the wick colour at alpha 0.92 */
  wick: string;
  /** glow colour: the border colour at alpha glow × 0.8 */
  glow: string;
}

export interface CandleLook {
  radius: number;
  bodyOpacity: number;
  borderWidth: number;
  glow: number;
  /** shadow blur of the glow, px; 0 when the glow is off */
  blur: number;
  up: CandleSide;
  down: CandleSide;
}

const clamp = (v: unknown, lo: number, hi: number, d: number) => (typeof v === "number" && Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : d);
const color = (v: string | undefined, d: string) => nonEmptyText(v) ?? d;

/** The candle style clamped (defaults for absent values) and the theme's candle colours with their fallbacks. */
export function candleLook(style: Partial<CandleStyle> | undefined, colors: Colors): CandleLook {
  const radius = clamp(style?.cornerRadius, 1, 10, 1);
  const bodyOpacity = clamp(style?.bodyOpacity, 0, 1, 0.88);
  const borderWidth = clamp(style?.borderWidth, 0, 4, 1);
  const glow = clamp(style?.glowIntensity, 0, 1, 0.28);
  const side = (body: string, border: string | undefined, wick: string | undefined): CandleSide => {
    const b = color(border, body);
    return { fill: overlayAlpha(body, bodyOpacity), border: b, wick: overlayAlpha(color(wick, b), 0.92), glow: overlayAlpha(b, glow * 0.8) };
  };
  return {
    radius,
    bodyOpacity,
    borderWidth,
    glow,
    blur: glow > 0.01 ? 3 + 12 * glow : 0,
    up: side(color(colors.candleUpBg, "#22c55e"), colors.candleUpBorder, colors.candleUpShadow),
    down: side(color(colors.candleDownBg, "#ef4444"), colors.candleDownBorder, colors.candleDownShadow),
  };
}

/** The corner radius of one body: the style's, at most half the width and half the height. */
export const bodyRadius = (radius: number, width: number, height: number) => Math.min(radius, width / 2, height / 2);

/** The diagnostic line goes out on the first three candle paints and on every 300th. */
export const logsPaint = (count: number) => count <= 3 || count % 300 === 0;

export function diagnosticLine(o: { interval: string; count: number; width: number; height: number; min: number; max: number; geometry: CandleGeometry; candles: number }): string {
  const g = o.geometry;
  return `[overlay] tf=${o.interval} draw#${o.count} | canvas=${o.width}x${o.height} | range=[${Math.round(o.min)}..${Math.round(o.max)}] span=${g.bars.toFixed(1)}bars | ${o.candles}candles | slotW=${g.slot.toFixed(1)} candleW=${g.width.toFixed(1)}px`;
}

