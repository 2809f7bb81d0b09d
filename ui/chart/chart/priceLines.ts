// How the surface is dressed: its colours from the effective colour set, the look
// of each price-alert line and of each iceberg mark, and which key presses may
// delete a selected alert line.

import type { PriceAlert } from "./services";

export type ThemeColors = Record<string, string | undefined>;

const blank = (v: unknown): v is undefined => typeof v !== "string" || v.trim() === "";

export interface SurfaceColors {
  background: string;
  grid: string;
  axisBackground: string;
  axisText: string;
  divider: string;
}

export function surfaceColors(c: ThemeColors, appTheme: string): SurfaceColors {
  const light = appTheme === "light";
  const bgDefault = light ? "#fafafa" : "#0d0d0f";
  const bg = c.background;
  const background = blank(bg) || bg === "#000000" || bg === "rgb(0,0,0)" ? bgDefault : bg;
  const grid = blank(c.grid) ? (light ? "#e5e5e7" : "#2a2a2e") : c.grid;
  const text = blank(c.text) ? "#e8e8ed" : c.text;
  return {
    background,
    grid,
    axisBackground: blank(c.scale) ? grid : c.scale,
    axisText: blank(c.scaleText) ? text : c.scaleText,
    divider: blank(c.scaleDivider) ? grid : c.scaleDivider,
  };
}

export interface LineStyle {
  stroke: string;
  strokeThickness: number;
  strokeDashArray: number[];
  hidden: boolean;
}

export function alertLineStyle(a: PriceAlert): LineStyle {
  let stroke: string;
  if (a.triggeredAt) stroke = "rgba(148,163,184,0.8)";
  else if (a.lineColor) stroke = a.lineColor;
  else if (a.condition === "above") stroke = "rgba(34,197,94,0.9)";
  else if (a.condition === "below") stroke = "rgba(239,68,68,0.9)";
  else stroke = "rgba(59,130,246,0.9)";
  return {
    stroke,
    strokeThickness: typeof a.lineWidth === "number" ? a.lineWidth : 1.5,
    strokeDashArray: Array.isArray(a.lineDash) ? a.lineDash : [4, 3],
    hidden: !a.enabled && !a.triggeredAt,
  };
}

/** What the drawn alert lines depend on: equal lists give equal keys, whatever their identity. */
export function alertLinesKey(alerts: readonly PriceAlert[]): string {
  return JSON.stringify(alerts.map((a) => [a.id, a.price, alertLineStyle(a)]));
}

export const icebergKey = (m: { side: string; price: number }) => `${m.side}:${m.price}`;
export const icebergColor = (side: string) => (side === "bid" ? "rgba(34,197,94,0.5)" : "rgba(239,68,68,0.5)");

/** Delete and Backspace remove a selected alert line, unless the user types somewhere or the chart is hidden. */
export function deletesAlertLine(e: { key: string; target: EventTarget | null }, visible: boolean): boolean {
  if (e.key !== "Delete" && e.key !== "Backspace") return false;
  if (!visible) return false;
  return !isTypingTarget(e.target);
}

export function isTypingTarget(target: EventTarget | null): boolean {
  const el = target as { tagName?: string; isContentEditable?: boolean } | null;
  if (!el || typeof el.tagName !== "string") return false;
  const tag = el.tagName.toUpperCase();
  return tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT" || el.isContentEditable === true;
}
