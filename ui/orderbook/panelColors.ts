// The panel's colours: the stylesheet variables set on its root from the tab's
// order-book look, its colour overrides and the chart theme, and the background of
// one ladder cell (a filter's colour, a gradient bar or a plain bar).

import { getChartTheme, isLightChartTheme } from "../platform/themes/chartThemes";
import { isObject, type Json } from "../platform/values";
import type { DomFilter } from "./filters";

const set = (v: unknown): string | undefined => (typeof v === "string" && v !== "" ? v : undefined);

/** "#rrggbb" (an alpha pair ignored) at the given alpha; undefined for anything else. */
export function withAlpha(color: string | undefined, alpha: number): string | undefined {
  const m = color ? /^#([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})/.exec(color) : null;
  if (!m) return undefined;
  const [r, g, b] = [m[1], m[2], m[3]].map((h) => parseInt(h, 16));
  return `rgba(${r},${g},${b},${Number(alpha.toFixed(4))})`;
}

export interface PanelColors {
  /** The eight variables of the panel's root; a missing value is not set. */
  vars: Record<string, string | undefined>;
  bid?: string;
  ask?: string;
  barBid: string;
  barAsk: string;
  gradient2?: string;
  gradientEnabled: boolean;
  disableOpacityInGradient: boolean;
}

export const PANEL_VARS = ["--surface", "--panel-surface", "--text", "--text-dim", "--panel-border", "--input-bg", "--input-bg-hover", "--accent"] as const;

export function panelColors(themeId: string | undefined, overrides: unknown, domVisual: unknown): PanelColors | null {
  const theme = getChartTheme(themeId);
  if (!theme) return null;
  const o: Json = isObject(overrides) ? overrides : {};
  const v: Json = isObject(domVisual) ? domVisual : {};
  const c = theme.colors as unknown as Json;
  const first = (...xs: unknown[]) => xs.map(set).find((x) => x !== undefined);
  const surface = first(v.backgroundColor, o.background, c.background);
  const text = first(v.textColor, o.text, c.text);
  const light = isLightChartTheme(themeId);
  const bid = first(v.bidColor, o.candleUpBg, c.candleUpBg);
  const ask = first(v.askColor, o.candleDownBg, c.candleDownBg);
  const gradient2 = first(v.gradientColor2) ?? surface;
  return {
    vars: {
      "--surface": surface,
      "--panel-surface": first(o.scale, c.scale) ?? surface,
      "--text": text,
      "--text-dim": first(v.textDimColor, o.scaleText, c.scaleText) ?? text,
      "--panel-border": first(v.borderColor, o.scaleDivider, c.scaleDivider, o.grid, c.grid),
      "--input-bg": light ? "rgba(0,0,0,0.04)" : "rgba(255,255,255,0.05)",
      "--input-bg-hover": light ? "rgba(0,0,0,0.08)" : "rgba(255,255,255,0.10)",
      "--accent": first(v.accentColor),
    },
    bid,
    ask,
    barBid: withAlpha(bid, 0.25) ?? "var(--bid-gradient)",
    barAsk: withAlpha(ask, 0.25) ?? "var(--ask-gradient)",
    gradient2,
    gradientEnabled: v.gradientEnabled === true,
    disableOpacityInGradient: v.disableOpacityInGradient === true,
  };
}

export interface CellLook {
  background?: string;
  color?: string;
}

/**
 * One side's cell: `p` is its bar width in percent; ask bars grow leftwards from
 * the price column, bid bars rightwards.
 */
export function cellLook(side: "bid" | "ask", p: number, filter: DomFilter | undefined, colors: PanelColors | null, filterGradient: boolean): CellLook {
  const dir = side === "bid" ? "to right" : "to left";
  if (filter) {
    if (!filterGradient) return { background: filter.bgColor, color: filter.textColor };
    const end = withAlpha(colors?.gradient2, 0.15) ?? "transparent";
    return { background: `linear-gradient(${dir}, ${filter.bgColor}, ${end})`, color: filter.textColor };
  }
  if (p <= 0) return {};
  const sideColor = colors ? (side === "bid" ? colors.bid : colors.ask) : undefined;
  if (colors?.gradientEnabled && sideColor) {
    const a = colors.disableOpacityInGradient ? 0.76 : 0.1 + (p / 100) * 0.66;
    const from = withAlpha(sideColor, a) ?? sideColor;
    const to = withAlpha(colors.gradient2, a * 0.2) ?? "transparent";
    return { background: `linear-gradient(${dir}, ${from} 0%, ${to} ${p}%, transparent ${p}%)` };
  }
  const bar = colors ? (side === "bid" ? colors.barBid : colors.barAsk) : side === "bid" ? "var(--bid-gradient)" : "var(--ask-gradient)";
  return { background: `linear-gradient(${dir}, ${bar} 0%, ${bar} ${p}%, transparent ${p}%)` };
}
