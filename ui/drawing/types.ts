// The records of the drawing layer: stored shapes, their styles and the tab's drawing settings.

export interface ChartPoint {
  x: number;
  y: number;
}

export type LineStyle = "solid" | "dashed" | "dotted" | "dotdash";

export interface DrawingStyle {
  stroke?: string;
  strokeOpacity?: number;
  fill?: string;
  fillOpacity?: number;
  lineWidth?: number;
  lineStyle?: LineStyle;
  borderStyle?: LineStyle;
  glowIntensity?: number;
  textColor?: string;
  textSize?: number;
  textAlign?: "left" | "center" | "right";
  textVerticalAlign?: "top" | "middle" | "bottom";
  arrowStyle?: "filled" | "open" | "none";
  arrowLeft?: boolean;
  arrowRight?: boolean;
  extendLeft?: boolean;
  extendRight?: boolean;
  startAngle?: number;
  endAngle?: number;
  showPriceLabels?: boolean;
  showMiddlePoint?: boolean;
  showStats?: boolean;
  showLabel?: boolean;
  showHalfLevel?: boolean;
  disableSelection?: boolean;
  fibCustomLevels?: number[];
  fibLevelColors?: string[];
  showFibLabels?: boolean;
  fibReverse?: boolean;
  fibBackgroundFill?: boolean;
  wyckoffHiddenEvents?: string[];
  wyckoffHideLine?: boolean;
  alertEnabled?: boolean;
  [key: string]: unknown;
}

/** One stored drawing; exactly one geometry form is present (see `shapeForm`). */
export interface DrawingShape {
  id: string;
  type: string;
  style: DrawingStyle;
  y?: number;
  point?: ChartPoint;
  points?: ChartPoint[];
  p1?: ChartPoint;
  p2?: ChartPoint;
  levels?: number[];
  text?: string;
  visible?: boolean;
  locked?: boolean;
  [key: string]: unknown;
}

export interface DrawingSettings {
  enabled: boolean;
  magnet: boolean;
  magnetRadiusPx: number;
  lockObjects: boolean;
  hideObjects: boolean;
  keepDrawing: boolean;
  tool: string;
  color: string;
  width: number;
  fillColor: string;
  fillOpacity: number;
  strokeOpacity: number;
  showFavoritesPanel: boolean;
  [key: string]: unknown;
}

export type ShapeForm = "level" | "anchor" | "points" | "twoPoint";

/** The geometry form of a shape, recognised by its fields in a fixed order. */
export function shapeForm(s: DrawingShape): ShapeForm {
  if (s.type === "hline-shape" && typeof s.y === "number") return "level";
  if (s.point) return "anchor";
  if (Array.isArray(s.points)) return "points";
  return "twoPoint";
}

export const DRAFT_ID = "__draft__";
