// The edits the selected-shape toolbar and the settings sheet make: style and record patches,
// favourites, z-order, templates, the toolbar's placement, and the numeric field rules.
import type { DrawingSettings, DrawingShape, DrawingStyle } from "./types";

const set = (...types: string[]) => new Set(types);

const THICKNESS_EXCLUDED = set("text", "iconStar", "iconHeart", "iconFlag", "arrowUp", "arrowDown");
export const BORDER_GROUP = set("rectangle", "rotatedRectangle", "gannBox", "fixedRangeVolumeProfile", "anchoredVolumeProfile");
const LINE_STYLE_EXCLUDED = set("brush", "highlighter", "note", ...BORDER_GROUP);
export const GROUPS = {
  fill: set(
    "note", "callout", "gannBox", "gannFan", "rectangle", "rotatedRectangle", "circle", "ellipse", "arc", "forecast", "barsPattern", "ghostFeed",
    "anchoredVWAP", "fixedRangeVolumeProfile", "anchoredVolumeProfile", "priceRange", "dateRange", "datePriceRange",
  ),
  arrow: set("trendline", "ray", "arrow", "path"),
  alert: set("hline-shape", "trendline", "ray", "hline"),
  statistics: set("trendline", "ray", "rectangle", "rotatedRectangle", "circle", "ellipse", "priceRange", "dateRange", "datePriceRange"),
  priceLabels: set("hline-shape", "trendline", "ray", "arrow", "parallelChannel"),
  centerPoint: set("trendline", "ray", "arrow", "parallelChannel"),
  extend: set("trendline", "ray", "arrow", "parallelChannel", "rectangle", "rotatedRectangle", "fibRetracement", "fibExtension"),
  text: set("text", "note", "callout"),
  icon: set("iconStar", "iconHeart", "iconFlag", "arrowUp", "arrowDown"),
  fib: set("fibRetracement", "fibExtension"),
  geometry: set("longPosition", "shortPosition", "priceRange", "dateRange", "datePriceRange", "rectangle", "rotatedRectangle", "gannBox", "circle", "ellipse", "arc"),
};

export type ToolGroup = keyof typeof GROUPS | "thickness" | "lineStyle" | "border" | "lineSection";

export function inGroup(group: ToolGroup, type: string): boolean {
  switch (group) {
    case "thickness":
      return !THICKNESS_EXCLUDED.has(type);
    case "lineStyle":
      return !THICKNESS_EXCLUDED.has(type) && !LINE_STYLE_EXCLUDED.has(type);
    case "border":
      return BORDER_GROUP.has(type);
    case "lineSection":
      return GROUPS.priceLabels.has(type) || GROUPS.arrow.has(type) || GROUPS.extend.has(type);
    default:
      return GROUPS[group].has(type);
  }
}

const replace = (list: DrawingShape[], id: string, f: (s: DrawingShape) => DrawingShape): DrawingShape[] | null =>
  list.some((s) => s.id === id) ? list.map((s) => (s.id === id ? f(s) : s)) : null;

/** The list with the shape's style patched; null when the shape has left the list. */
export const withStyle = (list: DrawingShape[], id: string, patch: Partial<DrawingStyle>) =>
  replace(list, id, (s) => ({ ...s, style: { ...(s.style ?? {}), ...patch } }));

export const withShape = (list: DrawingShape[], id: string, patch: Partial<DrawingShape>) => replace(list, id, (s) => ({ ...s, ...patch }));

export const withText = (list: DrawingShape[], id: string, text: string) =>
  replace(list, id, (s) => (s.type === "text" || s.type === "note" || s.type === "callout" ? { ...s, text } : s));

export function fibColorsWith(style: DrawingStyle | undefined, index: number, color: string): string[] {
  const out = [...(Array.isArray(style?.fibLevelColors) ? style!.fibLevelColors! : [])];
  out[index] = color;
  return out;
}

const rand36 = (n: number) => Math.random().toString(36).slice(2, 2 + n).padEnd(n, "0");
export const newFavoriteId = (now = Date.now()) => `fav-${now}-${Math.random().toString(36).slice(2)}`;
export const newTemplateId = (now = Date.now()) => `dst-${now}-${rand36(6)}`;

export interface FavoriteTool {
  id: string;
  type: string;
}

export const favoriteList = (v: unknown): FavoriteTool[] =>
  Array.isArray(v) ? v.filter((x): x is FavoriteTool => !!x && typeof x === "object" && typeof (x as FavoriteTool).type === "string") : [];

/** The favourites with the type's first entry removed, or a new entry appended. */
export function toggleFavorite(list: FavoriteTool[], type: string, id = newFavoriteId()): FavoriteTool[] {
  const hit = list.find((f) => f.type === type);
  return hit ? list.filter((f) => f !== hit) : [...list, { id, type }];
}

/** Bring to front / send to back: the new list, or null when the shape is already there. */
export function reorder(list: DrawingShape[], id: string, to: "front" | "back"): DrawingShape[] | null {
  const i = list.findIndex((s) => s.id === id);
  if (i < 0) return null;
  if (to === "front" ? i === list.length - 1 : i === 0) return null;
  const rest = list.filter((_, k) => k !== i);
  return to === "front" ? [...rest, list[i]] : [list[i], ...rest];
}

export interface StyleTemplate {
  id: string;
  name: string;
  style: Partial<DrawingStyle>;
}

export const templateList = (v: unknown): StyleTemplate[] =>
  Array.isArray(v) ? v.filter((x): x is StyleTemplate => !!x && typeof x === "object" && typeof (x as StyleTemplate).name === "string") : [];

const SHAPE_TEMPLATE_KEYS = ["stroke", "strokeOpacity", "fill", "fillOpacity", "lineWidth", "lineStyle", "glowIntensity"] as const;

/** A template of the shape's style; fields the shape lacks stay absent. */
export function templateFromShape(shape: DrawingShape, name: string, id = newTemplateId()): StyleTemplate {
  const style: Partial<DrawingStyle> = {};
  for (const k of SHAPE_TEMPLATE_KEYS) if (shape.style?.[k] !== undefined) (style as Record<string, unknown>)[k] = shape.style[k];
  return { id, name, style };
}

/** A template of the drawing settings' colours and width. */
export function templateFromSettings(s: DrawingSettings, name: string, id = newTemplateId()): StyleTemplate {
  return { id, name, style: { stroke: s.color, strokeOpacity: s.strokeOpacity, fill: s.fillColor, fillOpacity: s.fillOpacity, lineWidth: s.width } };
}

/** Settings with a template's colours and width; fields the template lacks keep their value. */
export function settingsWithTemplate(s: DrawingSettings, t: StyleTemplate): DrawingSettings {
  const st = t.style ?? {};
  return {
    ...s,
    color: st.stroke ?? s.color,
    strokeOpacity: st.strokeOpacity ?? s.strokeOpacity,
    fillColor: st.fill ?? s.fillColor,
    fillOpacity: st.fillOpacity ?? s.fillOpacity,
    width: st.lineWidth ?? s.width,
  };
}

// ---- toolbar placement

export const defaultToolbarPos = (width: number) => ({ x: Math.max(8, Math.min(width - 560, width / 2 - 280)), y: 12 });
export const clampToolbarPos = (p: { x: number; y: number }, width: number, height: number) => ({
  x: Math.max(8, Math.min(width - 560, p.x)),
  y: Math.max(8, Math.min(height - 64, p.y)),
});
export const clampFavoritesPos = (p: { x: number; y: number }, width: number, height: number) => ({
  x: Math.max(8, Math.min(width - 200, p.x)),
  y: Math.max(8, Math.min(height - 120, p.y)),
});

// ---- number fields

/**
 * A number field's entry: 0, empty or not a number gives the fallback; the result is then
 * clamped to the bounds.
 */
export function numberEntry(text: string, fallback: number, min: number, max = Infinity): number {
  const n = Number(text);
  const v = text.trim() === "" || !Number.isFinite(n) || n === 0 ? fallback : n;
  return Math.min(max, Math.max(min, v));
}
