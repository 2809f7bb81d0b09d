// Styles: the style a new shape starts with, and the paint values a stored style resolves to.
import { typeOfTool } from "./catalogue";
import type { DrawingSettings, DrawingStyle } from "./types";

/**
 * The style of a new shape of `tool`, in three layers: the tab's settings, the tool's own
 * tweak, then the style remembered for the tool's shape type.
 */
export function styleForTool(
  tool: string,
  settings: Pick<DrawingSettings, "color" | "strokeOpacity" | "fillColor" | "fillOpacity" | "width">,
  lastApplied?: Record<string, DrawingStyle> | null,
): DrawingStyle {
  const s: DrawingStyle = {
    stroke: settings.color,
    strokeOpacity: settings.strokeOpacity,
    fill: settings.fillColor,
    fillOpacity: settings.fillOpacity,
    lineWidth: settings.width,
    glowIntensity: 0,
    textColor: settings.color,
    textSize: 12,
    textAlign: "left",
    textVerticalAlign: "middle",
    arrowStyle: "filled",
    borderStyle: "solid",
    startAngle: 0,
    endAngle: 360,
  };
  const lw = s.lineWidth ?? 1;
  switch (tool) {
    case "highlighter":
      Object.assign(s, { lineWidth: Math.max(4, lw * 2.5), strokeOpacity: Math.min(0.45, s.strokeOpacity ?? 1), fillOpacity: 0 });
      break;
    case "brush":
      Object.assign(s, { lineWidth: Math.max(2, lw * 1.2), fillOpacity: 0 });
      break;
    case "iconStar":
    case "iconHeart":
    case "iconFlag":
      Object.assign(s, { fillOpacity: 0, textSize: 16 });
      break;
    case "arrowUp":
      Object.assign(s, { stroke: "#22c55e", fillOpacity: 0, textSize: 18 });
      break;
    case "arrowDown":
      Object.assign(s, { stroke: "#ef4444", fillOpacity: 0, textSize: 18 });
      break;
    case "text":
      Object.assign(s, { fillOpacity: 0, lineWidth: Math.max(1, lw) });
      break;
    case "note":
    case "callout":
      Object.assign(s, { fillOpacity: 0.28, lineWidth: Math.max(1, lw) });
      break;
    case "hline":
    case "hline-shape":
      s.showPriceLabels = true;
      break;
    case "trendline":
    case "ray":
    case "arrow":
      s.showPriceLabels = false;
      break;
    case "arc":
      Object.assign(s, { startAngle: 0, endAngle: 180 });
      break;
  }
  const remembered = lastApplied?.[typeOfTool(tool)];
  if (remembered && typeof remembered === "object") Object.assign(s, structuredClone(remembered));
  return s;
}

export const DASHES: Record<string, number[]> = {
  solid: [],
  dashed: [6, 4],
  dotted: [2, 4],
  dotdash: [8, 4, 2, 4],
};

export const dashOf = (style: string | undefined): number[] => (style && DASHES[style]) || [];

export interface Paint {
  stroke: string;
  strokeOpacity: number;
  fill: string;
  fillOpacity: number;
  lineWidth: number;
  glow: number;
  dash: number[];
  borderDash: number[];
}

const num = (v: unknown): number | undefined => (typeof v === "number" && Number.isFinite(v) ? v : undefined);

/** The paint of a stored style: a missing field takes the settings' value, then the fixed one. */
export function resolvePaint(style: DrawingStyle | undefined, settings: Partial<DrawingSettings>): Paint {
  const st = style ?? {};
  return {
    stroke: st.stroke ?? settings.color ?? "#f59e0b",
    strokeOpacity: num(st.strokeOpacity) ?? num(settings.strokeOpacity) ?? 1,
    fill: st.fill ?? settings.fillColor ?? "#60a5fa",
    fillOpacity: num(st.fillOpacity) ?? num(settings.fillOpacity) ?? 0,
    lineWidth: Math.max(0.5, num(st.lineWidth) ?? num(settings.width) ?? 1.5),
    glow: Math.min(100, Math.max(0, num(st.glowIntensity) ?? 0)),
    dash: dashOf(st.lineStyle),
    borderDash: dashOf(st.borderStyle ?? st.lineStyle),
  };
}

/** Text size of a text, note or callout: at least 10 px, 13 when unset. */
export const textSizeOf = (style: DrawingStyle | undefined) => Math.max(10, num(style?.textSize) ?? 13);
/** Glyph size of an icon or arrow mark: at least 12 px, 16 when unset. */
export const iconSizeOf = (style: DrawingStyle | undefined) => Math.max(12, num(style?.textSize) ?? 16);
