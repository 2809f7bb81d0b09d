// Copying a tab's drawings to the other tabs of its symbol, and the drawing panel's tool list.
import { CURSOR_TOOLS } from "./catalogue";

interface TabLike {
  id: string;
  symbol?: unknown;
  drawingShapes?: unknown;
  [key: string]: unknown;
}

const shapesOf = (t: TabLike): { id?: unknown }[] => (Array.isArray(t.drawingShapes) ? (t.drawingShapes as { id?: unknown }[]) : []);

/**
 * Every other tab of the source's symbol gets the source's shapes whose ids it lacks, in the
 * source's order, after its own. Null when the source tab is missing.
 */
export function syncDrawingsToSymbolTabs<T extends TabLike>(tabs: readonly T[], sourceId: string): T[] | null {
  const src = tabs.find((t) => t.id === sourceId);
  if (!src) return null;
  const from = shapesOf(src);
  return tabs.map((t) => {
    if (t === src || t.symbol !== src.symbol) return t;
    const own = shapesOf(t);
    const have = new Set(own.map((s) => s.id));
    const add = from.filter((s) => !have.has(s.id));
    return add.length > 0 ? { ...t, drawingShapes: [...own, ...add] } : t;
  });
}

/** The other tabs with exactly the current tab's symbol, and that symbol. */
export function symbolPeers<T extends TabLike>(tabs: readonly T[], currentId: string): { symbol: string; peers: T[] } {
  const cur = tabs.find((t) => t.id === currentId);
  const symbol = typeof cur?.symbol === "string" ? cur.symbol : "";
  return { symbol, peers: tabs.filter((t) => t.id !== currentId && t.symbol === symbol && cur !== undefined) };
}

export const withFavoritesShown = <S extends { tool: string; showFavoritesPanel?: boolean }>(s: S, tool: string): S =>
  !CURSOR_TOOLS.has(tool) && s.showFavoritesPanel === false ? { ...s, showFavoritesPanel: true } : s;

const LABELS: [string, string][] = [
  ["cursor", "Cursor"], ["dotCursor", "Dot Cursor"], ["arrowCursor", "Arrow Cursor"], ["eraser", "Eraser"], ["trendline", "Trendline"], ["ray", "Ray"],
  ["arrow", "Arrow"], ["arrowUp", "Arrow Up"], ["arrowDown", "Arrow Down"], ["hline", "Horizontal Line"], ["vline", "Vertical Line"],
  ["parallelChannel", "Parallel Channel"], ["fibRetracement", "Fib Retracement"], ["fibExtension", "Fib Extension"], ["premiumDiscount", "Premium / Discount"],
  ["gannBox", "Gann Box"], ["gannFan", "Gann Fan"], ["brush", "Brush"], ["highlighter", "Highlighter"], ["rectangle", "Rectangle"],
  ["rotatedRectangle", "Rotated Rectangle"], ["path", "Path"], ["polyline", "Polyline"], ["longPosition", "Long Position"], ["shortPosition", "Short Position"],
  ["forecast", "Forecast"], ["barsPattern", "Bars Pattern"], ["ghostFeed", "Ghost Feed"], ["projection", "Projection"], ["anchoredVWAP", "Anchored VWAP"],
  ["fixedRangeVolumeProfile", "Fixed Range VP"], ["anchoredVolumeProfile", "Anchored VP"], ["priceRange", "Price Range"],
  ["dateRange", "Date Range"], ["datePriceRange", "Date & Price Range"], ["circle", "Circle"], ["ellipse", "Ellipse"], ["triangle", "Triangle"], ["arc", "Arc"],
  ["curve", "Curve"], ["doubleCurve", "Double Curve"], ["text", "Text"], ["note", "Note"], ["callout", "Callout"], ["headAndShoulders", "Head and Shoulders"],
  ["xabcd", "XABCD"], ["elliottWave", "Elliott Wave"], ["iconStar", "Icon Star"], ["iconHeart", "Icon Heart"], ["iconFlag", "Icon Flag"],
];

/** The drawing panel's tool list (fixed English labels). */
export const drawingSettingsToolList = LABELS.map(([id, label]) => ({ id, label }));
