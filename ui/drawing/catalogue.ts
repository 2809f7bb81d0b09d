// The drawing tools: palette groups, placing classes and the Wyckoff templates.

export const TOOL_GROUPS: { id: string; tools: string[] }[] = [
  { id: "cursors", tools: ["cursor", "dotCursor", "arrowCursor", "eraser"] },
  { id: "trend", tools: ["trendline", "ray", "arrow", "hline", "vline", "parallelChannel"] },
  { id: "fib", tools: ["fibRetracement", "fibExtension", "premiumDiscount"] },
  { id: "gann", tools: ["gannBox", "gannFan"] },
  {
    id: "shapes",
    tools: ["rectangle", "rotatedRectangle", "path", "polyline", "brush", "highlighter", "circle", "ellipse", "triangle", "arc", "curve", "doubleCurve"],
  },
  { id: "annotations", tools: ["text", "note", "callout"] },
  {
    id: "patterns",
    tools: [
      "headAndShoulders", "xabcd", "elliottWave", "wyckoffAccum1", "wyckoffAccum2", "wyckoffDistrib1",
      "wyckoffDistrib2", "wyckoffReaccum", "wyckoffRedistrib", "quasimodoBull", "quasimodoBear",
    ],
  },
  {
    id: "forecast",
    tools: [
      "longPosition", "shortPosition", "forecast", "barsPattern", "ghostFeed", "projection", "anchoredVWAP",
      "fixedRangeVolumeProfile", "anchoredVolumeProfile", "priceRange", "dateRange", "datePriceRange",
    ],
  },
  { id: "icons", tools: ["iconStar", "iconHeart", "iconFlag"] },
];

/** Tools outside the palette groups, offered by the tool list and the favourites. */
export const EXTRA_TOOLS = ["arrowUp", "arrowDown"];

export const ALL_TOOLS: string[] = [...TOOL_GROUPS.flatMap((g) => g.tools), ...EXTRA_TOOLS];

export const groupNameKey = (group: string) => `toolbar.category.${group}`;
export const toolNameKey = (tool: string) => `toolbar.tool.${tool}`;

export type PlacingClass =
  | "cursor"
  | "eraser"
  | "oneClick"
  | "oneClickText"
  | "twoClick"
  | "threeClick"
  | "path"
  | "fixedPath"
  | "freehand"
  | "wyckoff";

export const CURSOR_TOOLS = new Set(["cursor", "dotCursor", "arrowCursor"]);
export const ICON_TOOLS = new Set(["iconStar", "iconHeart", "iconFlag", "arrowUp", "arrowDown"]);
export const WYCKOFF_TOOLS = new Set(["wyckoffAccum1", "wyckoffAccum2", "wyckoffDistrib1", "wyckoffDistrib2", "wyckoffReaccum", "wyckoffRedistrib"]);
export const THREE_CLICK_TOOLS = new Set(["parallelChannel", "fibExtension", "longPosition", "shortPosition", "projection", "triangle"]);
export const PATH_TOOLS = new Set(["path", "polyline", "doubleCurve", "headAndShoulders", "xabcd", "elliottWave"]);
/** Path tools that complete themselves at a fixed number of points. */
export const FIXED_PATH_LENGTH: Record<string, number> = { curve: 4, quasimodoBull: 5, quasimodoBear: 5 };
export const FREEHAND_TOOLS = new Set(["brush", "highlighter"]);
export const TWO_CLICK_TOOLS = new Set([
  "trendline", "ray", "arrow", "fibRetracement", "premiumDiscount", "gannBox", "gannFan", "rectangle", "rotatedRectangle",
  "circle", "ellipse", "arc", "forecast", "barsPattern", "ghostFeed", "anchoredVWAP", "fixedRangeVolumeProfile",
  "anchoredVolumeProfile", "priceRange", "dateRange", "datePriceRange", "callout",
]);
/** Two-point tools that paint and hit as a box. */
export const BOX_TOOLS = new Set([
  "rectangle", "rotatedRectangle", "gannBox", "dateRange", "datePriceRange", "priceRange", "fixedRangeVolumeProfile", "anchoredVolumeProfile",
]);

/** The tool a shape type arms: horizontal lines are stored as "hline-shape". */
export const toolOfType = (type: string) => (type === "hline-shape" ? "hline" : type);
export const typeOfTool = (tool: string) => (tool === "hline" || tool === "hline-shape" ? "hline-shape" : tool);

export function placingClass(tool: string): PlacingClass {
  const t = toolOfType(tool);
  if (CURSOR_TOOLS.has(t)) return "cursor";
  if (t === "eraser") return "eraser";
  if (t === "hline" || t === "vline" || ICON_TOOLS.has(t)) return "oneClick";
  if (t === "text" || t === "note") return "oneClickText";
  if (THREE_CLICK_TOOLS.has(t)) return "threeClick";
  if (PATH_TOOLS.has(t)) return "path";
  if (t in FIXED_PATH_LENGTH) return "fixedPath";
  if (FREEHAND_TOOLS.has(t)) return "freehand";
  if (WYCKOFF_TOOLS.has(t)) return "wyckoff";
  return "twoClick";
}

export const RETRACEMENT_LEVELS = [0, 0.236, 0.382, 0.5, 0.618, 0.786, 1];
export const EXTENSION_LEVELS = [0, 0.618, 1, 1.618, 2.618];
export const GANN_FAN: [number, string][] = [
  [1 / 8, "8x1"], [1 / 4, "4x1"], [1 / 3, "3x1"], [1 / 2, "2x1"], [1, "1x1"], [2, "1x2"], [3, "1x3"], [4, "1x4"], [8, "1x8"],
];
export const GANN_BOX_FRACTIONS = [0.25, 0.375, 0.5, 0.625, 0.75];
export const ICON_GLYPHS: Record<string, string> = { iconStar: "★", iconHeart: "♥", iconFlag: "⚑", arrowUp: "▲", arrowDown: "▼" };

export interface WyckoffTemplate {
  events: [number, number, string | null][];
  phases: [string, number][];
}

const ACC_PHASES: [string, number][] = [["A", 0], ["B", 0.21], ["C", 0.5], ["D", 0.59], ["E", 0.88]];
const RE_PHASES: [string, number][] = [["A", 0], ["B", 0.24], ["C", 0.42], ["D", 0.53], ["E", 0.87]];

const accum = (e8: [number, number, string | null]): [number, number, string | null][] => [
  [0, 1, "SC"], [0.09, 0, "AR"], [0.17, 0.85, "ST"], [0.25, 0.15, "UA"], [0.33, 0.8, null], [0.4, 1.05, "ST IN B"],
  [0.47, 0.3, null], e8, [0.63, -0.1, "BOS"], [0.69, 0.8, "TEST"], [0.76, -0.15, "SOS"], [0.84, 0.3, null], [0.92, 0.2, "BU"],
];
const distrib = (e8: [number, number, string | null]): [number, number, string | null][] => [
  [0, 0, "BC"], [0.09, 1, "AR"], [0.17, 0.15, "ST"], [0.25, 1.05, "SOW IN B"], [0.33, 0.2, null], [0.4, -0.05, "UT"],
  [0.47, 0.7, null], e8, [0.63, 1.1, "BOS"], [0.69, 0.2, "TEST"], [0.76, 1.15, "SOW"], [0.84, 0.7, null], [0.92, 0.8, "LPSY"],
];

export const WYCKOFF_TEMPLATES: Record<string, WyckoffTemplate> = {
  wyckoffAccum1: { events: accum([0.55, 1.2, "SPRING"]), phases: ACC_PHASES },
  wyckoffAccum2: { events: accum([0.55, 0.95, null]), phases: ACC_PHASES },
  wyckoffDistrib1: { events: distrib([0.55, -0.2, "UTAD"]), phases: ACC_PHASES },
  wyckoffDistrib2: { events: distrib([0.55, 0.05, null]), phases: ACC_PHASES },
  wyckoffReaccum: {
    events: [
      [0, 0, "BC"], [0.1, 1, "AR"], [0.19, 0.15, "ST"], [0.29, 1.05, "ST IN B"], [0.38, 0.3, null], [0.48, 1.15, "SPRING"],
      [0.57, -0.1, "BOS"], [0.64, 0.8, "TEST"], [0.72, -0.1, "SOS"], [0.82, 0.3, null], [0.92, 0.2, "BU"],
    ],
    phases: RE_PHASES,
  },
  wyckoffRedistrib: {
    events: [
      [0, 1, "SC"], [0.1, 0, "AR"], [0.19, 0.85, "ST"], [0.29, -0.05, "UT"], [0.38, 0.7, null], [0.48, -0.15, "UTAD"],
      [0.57, 1.1, "BOS"], [0.64, 0.2, "TEST"], [0.72, 1.15, "SOW"], [0.82, 0.7, null], [0.92, 0.8, "LPSY"],
    ],
    phases: RE_PHASES,
  },
};
