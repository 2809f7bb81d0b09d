// Hit tests in layer pixels: the topmost shape under a point, and a shape's handle under it.
import { BOX_TOOLS, ICON_TOOLS, WYCKOFF_TOOLS, WYCKOFF_TEMPLATES } from "./catalogue";
import type { Mapping } from "./mapping";
import { iconSizeOf } from "./styles";
import { shapeForm, type DrawingShape } from "./types";

export const HIT_DISTANCE = 52;
export const HANDLE_RADIUS = 26;

export interface Px {
  x: number;
  y: number;
}

export function segmentDistance(p: Px, a: Px, b: Px): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const len2 = dx * dx + dy * dy;
  const t = len2 > 0 ? Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2)) : 0;
  return Math.hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

/** Box width of a text or note label: the hit test, the size handle and the note box share it. */
export function labelBoxWidth(label: string, size: number, min = 40): number {
  return Math.max(min, Math.min(260, [...label].length * size * 0.62 + 14));
}

/** Extension of the line A->B beyond B to the layer's edge. */
export function extendToEdge(a: Px, b: Px, width: number, height: number): Px {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  if (Math.abs(dx) < 1e-6 && Math.abs(dy) < 1e-6) return { ...b };
  if (Math.abs(dx) < 1e-6) return { x: a.x, y: b.y >= a.y ? height : 0 };
  const ex = dx > 0 ? width : 0;
  return { x: ex, y: a.y + ((ex - a.x) / dx) * dy };
}

const inBox = (p: Px, x0: number, y0: number, x1: number, y1: number, grow: number) =>
  p.x >= Math.min(x0, x1) - grow && p.x <= Math.max(x0, x1) + grow && p.y >= Math.min(y0, y1) - grow && p.y <= Math.max(y0, y1) + grow;

export function labelOf(s: DrawingShape, fallback: string): string {
  const t = typeof s.text === "string" ? s.text.trim() : "";
  return t || fallback;
}

/** Whether `p` hits the shape by the rule of its form and type. */
export function hitsShape(s: DrawingShape, p: Px, m: Mapping, textFallback = "Text"): boolean {
  const D = HIT_DISTANCE;
  const form = shapeForm(s);
  if (form === "level") return Math.abs(p.y - m.y(s.y!)) <= D;
  if (form === "anchor") {
    const a = { x: m.x(s.point!.x), y: m.y(s.point!.y) };
    if (s.type === "text" || s.type === "note") {
      const size = Math.max(10, typeof s.style?.textSize === "number" ? s.style.textSize : 13);
      const w = labelBoxWidth(labelOf(s, textFallback), size);
      const h = Math.max(22, size + 12);
      return inBox(p, a.x, a.y - h / 2, a.x + w, a.y + h / 2, D);
    }
    return Math.hypot(p.x - a.x, p.y - a.y) <= D;
  }
  if (form === "points") {
    const pts = s.points!.map((q) => ({ x: m.x(q.x), y: m.y(q.y) }));
    if (WYCKOFF_TOOLS.has(s.type) && pts.length >= 2) {
      const [c0, c1] = pts;
      if (Math.hypot(p.x - (c0.x + c1.x) / 2, p.y - (c0.y + c1.y) / 2) <= D) return true;
      for (let i = 3; i < pts.length; i++) if (segmentDistance(p, pts[i - 1], pts[i]) <= D) return true;
      const top = Math.min(c0.y, c1.y);
      const bottom = Math.max(c0.y, c1.y);
      return segmentDistance(p, { x: c0.x, y: top }, { x: c1.x, y: top }) <= D || segmentDistance(p, { x: c0.x, y: bottom }, { x: c1.x, y: bottom }) <= D;
    }
    for (let i = 1; i < pts.length; i++) if (segmentDistance(p, pts[i - 1], pts[i]) <= D) return true;
    return false;
  }
  if (!s.p1 || !s.p2) return false;
  const a = { x: m.x(s.p1.x), y: m.y(s.p1.y) };
  const b = { x: m.x(s.p2.x), y: m.y(s.p2.y) };
  const st = s.style ?? {};
  if (BOX_TOOLS.has(s.type)) {
    let x0 = Math.min(a.x, b.x);
    let x1 = Math.max(a.x, b.x);
    if (s.type === "rectangle" || s.type === "rotatedRectangle") {
      if (st.extendLeft) x0 = 0;
      if (st.extendRight) x1 = m.width;
    }
    return inBox(p, x0, a.y, x1, b.y, D);
  }
  if (s.type === "circle" || s.type === "ellipse") {
    const cx = (a.x + b.x) / 2;
    const cy = (a.y + b.y) / 2;
    const ra = Math.max(1, Math.abs(b.x - a.x) / 2);
    const rb = Math.max(1, Math.abs(b.y - a.y) / 2);
    const n = ((p.x - cx) / ra) ** 2 + ((p.y - cy) / rb) ** 2;
    return n <= 1.25 || Math.hypot(p.x - cx, p.y - cy) <= D;
  }
  if (s.type === "triangle" || s.type === "fibRetracement" || s.type === "gannFan") return inBox(p, a.x, a.y, b.x, b.y, D);
  if (s.type === "premiumDiscount") return inBox(p, st.extendLeft ? 0 : Math.min(a.x, b.x), a.y, st.extendRight ? m.width : Math.max(a.x, b.x), b.y, D);
  if (s.type === "arc") {
    const cx = (a.x + b.x) / 2;
    const cy = (a.y + b.y) / 2;
    const rx = Math.abs(b.x - a.x) / 2;
    const ry = Math.abs(b.y - a.y) / 2;
    const s0 = ((typeof st.startAngle === "number" ? st.startAngle : 0) * Math.PI) / 180;
    const s1 = ((typeof st.endAngle === "number" ? st.endAngle : 180) * Math.PI) / 180;
    let prev = { x: cx + rx * Math.cos(s0), y: cy + ry * Math.sin(s0) };
    for (let k = 1; k <= 18; k++) {
      const ang = s0 + ((s1 - s0) * k) / 18;
      const q = { x: cx + rx * Math.cos(ang), y: cy + ry * Math.sin(ang) };
      if (segmentDistance(p, prev, q) <= D + 1) return true;
      prev = q;
    }
    return false;
  }
  if (s.type === "ray") {
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    const want = Math.max(2 * m.width, len);
    const far = len > 0 ? { x: a.x + ((b.x - a.x) / len) * want, y: a.y + ((b.y - a.y) / len) * want } : b;
    return segmentDistance(p, a, far) <= D;
  }
  if (s.type === "trendline" || s.type === "arrow") {
    const start = st.extendLeft ? extendToEdge(b, a, m.width, m.height) : a;
    const end = st.extendRight ? extendToEdge(a, b, m.width, m.height) : b;
    return segmentDistance(p, start, end) <= D;
  }
  if (s.type === "vline") return Math.abs(p.x - a.x) <= D;
  return segmentDistance(p, a, b) <= D;
}

/** The id of the topmost visible shape under `p`, or null. */
export function hitTestShape(shapes: DrawingShape[], p: Px, m: Mapping, includeUnselectable = false, textFallback = "Text"): string | null {
  for (let i = shapes.length - 1; i >= 0; i--) {
    const s = shapes[i];
    if (s.visible === false) continue;
    if (s.style?.disableSelection && !includeUnselectable) continue;
    if (hitsShape(s, p, m, textFallback)) return s.id;
  }
  return null;
}

export type HandleKind =
  | "hline" | "point" | "point-size" | "poly" | "center"
  | "rect-nw" | "rect-ne" | "rect-sw" | "rect-se" | "rect-n" | "rect-s" | "rect-w" | "rect-e"
  | "p1" | "p2";

export interface DrawingHandle {
  id: string;
  kind: HandleKind;
  index?: number;
}

export interface HandleSpot extends DrawingHandle {
  at: Px;
}

/** A Wyckoff point's event label (points 2, 3, ... are the template's events). */
export function wyckoffLabel(type: string, index: number): string | null {
  const tpl = WYCKOFF_TEMPLATES[type];
  return tpl?.events[index - 2]?.[2] ?? null;
}

/** The handles of a shape, in test order, at their layer positions. */
export function handleSpots(s: DrawingShape, m: Mapping, textFallback = "Text"): HandleSpot[] {
  const id = s.id;
  const form = shapeForm(s);
  if (form === "level") return [{ id, kind: "hline", at: { x: Math.max(20, m.width - 18), y: m.y(s.y!) } }];
  if (form === "anchor") {
    const a = { x: m.x(s.point!.x), y: m.y(s.point!.y) };
    const out: HandleSpot[] = [];
    if (ICON_TOOLS.has(s.type)) out.push({ id, kind: "point-size", at: { x: a.x + Math.max(12, typeof s.style?.textSize === "number" ? s.style.textSize : 16) * 0.6, y: a.y } });
    else if (s.type === "text" || s.type === "note") {
      const size = Math.max(10, typeof s.style?.textSize === "number" ? s.style.textSize : 13);
      out.push({ id, kind: "point-size", at: { x: a.x + labelBoxWidth(labelOf(s, textFallback), size), y: a.y } });
    }
    out.push({ id, kind: "point", at: a });
    return out;
  }
  if (form === "points") {
    const pts = s.points!.map((q) => ({ x: m.x(q.x), y: m.y(q.y) }));
    if (WYCKOFF_TOOLS.has(s.type) && pts.length >= 4) {
      const hidden = new Set(Array.isArray(s.style?.wyckoffHiddenEvents) ? s.style.wyckoffHiddenEvents : []);
      const out: HandleSpot[] = [];
      for (let i = 1; i < pts.length; i++) {
        if (i >= 2) {
          const label = wyckoffLabel(s.type, i);
          if (label && hidden.has(label)) continue;
          if (!label && i >= 4) continue;
        }
        out.push({ id, kind: "poly", index: i, at: pts[i] });
      }
      out.push({ id, kind: "center", at: { x: (pts[0].x + pts[1].x) / 2, y: (pts[0].y + pts[1].y) / 2 } });
      return out;
    }
    return pts.map((at, index) => ({ id, kind: "poly", index, at }));
  }
  if (!s.p1 || !s.p2) return [];
  const a = { x: m.x(s.p1.x), y: m.y(s.p1.y) };
  const b = { x: m.x(s.p2.x), y: m.y(s.p2.y) };
  const ends: HandleSpot[] = [
    { id, kind: "p1", at: a },
    { id, kind: "p2", at: b },
  ];
  if (s.type === "circle" || s.type === "ellipse" || s.type === "arc" || s.type === "triangle")
    return [{ id, kind: "center", at: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } }, ...ends];
  if (BOX_TOOLS.has(s.type)) {
    const l = Math.min(a.x, b.x);
    const r = Math.max(a.x, b.x);
    const t = Math.min(a.y, b.y);
    const bt = Math.max(a.y, b.y);
    const cx = (l + r) / 2;
    const cy = (t + bt) / 2;
    const k = (kind: HandleKind, x: number, y: number): HandleSpot => ({ id, kind, at: { x, y } });
    return [k("rect-nw", l, t), k("rect-ne", r, t), k("rect-sw", l, bt), k("rect-se", r, bt), k("rect-n", cx, t), k("rect-s", cx, bt), k("rect-w", l, cy), k("rect-e", r, cy), ...ends];
  }
  return ends;
}

/** Whether a shape's handles can be gripped: visible, selectable and unlocked. */
export const handlesLive = (s: DrawingShape, lockAll: boolean) => s.visible !== false && !s.style?.disableSelection && !s.locked && !lockAll;

export function hitTestHandle(s: DrawingShape, p: Px, m: Mapping, lockAll = false, textFallback = "Text"): DrawingHandle | null {
  if (!handlesLive(s, lockAll)) return null;
  for (const h of handleSpots(s, m, textFallback)) {
    if (Math.hypot(p.x - h.at.x, p.y - h.at.y) <= HANDLE_RADIUS) return h.index === undefined ? { id: h.id, kind: h.kind } : { id: h.id, kind: h.kind, index: h.index };
  }
  return null;
}

export { iconSizeOf };
