// Editing steps: moving a shape, dragging one of its handles, and the undo history.
import { ICON_TOOLS, WYCKOFF_TOOLS } from "./catalogue";
import type { DrawingHandle } from "./hitTest";
import type { Mapping } from "./mapping";
import { shapeForm, type ChartPoint, type DrawingShape } from "./types";

const move = (p: ChartPoint, dx: number, dy: number) => ({ ...p, x: p.x + dx, y: p.y + dy });

/** The shape moved by dx seconds and dy price units; other fields are copied. */
export function translateShape(s: DrawingShape, dx: number, dy: number): DrawingShape {
  const form = shapeForm(s);
  if (form === "level") return { ...s, y: s.y! + dy };
  if (form === "anchor") return { ...s, point: move(s.point!, dx, dy) };
  if (form === "points") return { ...s, points: s.points!.map((p) => move(p, dx, dy)) };
  return { ...s, ...(s.p1 ? { p1: move(s.p1, dx, dy) } : {}), ...(s.p2 ? { p2: move(s.p2, dx, dy) } : {}) };
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function dragWyckoff(s: DrawingShape, index: number, p: ChartPoint): DrawingShape {
  const pts = s.points!.map((q) => ({ ...q }));
  if (index === 1) {
    const left = pts[0].x;
    const oldW = pts[1].x - left || 1;
    pts[1] = { ...pts[1], x: p.x };
    const newW = p.x - left;
    for (let i = 2; i < pts.length; i++) pts[i] = { ...pts[i], x: left + ((pts[i].x - left) / oldW) * newW };
    return { ...s, points: pts };
  }
  if (index === 2 || index === 3) {
    const oldHigh = Math.max(pts[0].y, pts[1].y);
    const oldH = oldHigh - Math.min(pts[0].y, pts[1].y) || 1;
    pts[index] = { x: p.x, y: p.y };
    const high = Math.max(pts[2].y, pts[3].y);
    const low = Math.min(pts[2].y, pts[3].y);
    pts[0] = { ...pts[0], y: high };
    pts[1] = { ...pts[1], y: low };
    for (let i = 4; i < pts.length; i++) pts[i] = { ...pts[i], y: high - ((oldHigh - pts[i].y) / oldH) * (high - low) };
    return { ...s, points: pts };
  }
  pts[index] = { x: p.x, y: p.y };
  return { ...s, points: pts };
}

/** The shape reshaped by dragging handle `h` to the chart point `p`. */
export function applyHandleDrag(s: DrawingShape, h: DrawingHandle, p: ChartPoint, m: Mapping): DrawingShape {
  switch (h.kind) {
    case "hline":
      return { ...s, y: p.y };
    case "point":
      return { ...s, point: { ...s.point!, x: p.x, y: p.y } };
    case "point-size": {
      if (!s.point) return s;
      const d = Math.abs(m.x(p.x) - m.x(s.point.x));
      const textSize = ICON_TOOLS.has(s.type) ? clamp(Math.round(d * 0.9), 12, 36) : clamp(Math.round(d * 0.5), 10, 24);
      return { ...s, style: { ...s.style, textSize } };
    }
    case "poly": {
      if (!s.points || h.index === undefined || h.index < 0 || h.index >= s.points.length) return s;
      if (WYCKOFF_TOOLS.has(s.type) && s.points.length >= 4) return dragWyckoff(s, h.index, p);
      const points = s.points.map((q, i) => (i === h.index ? { x: p.x, y: p.y } : q));
      return { ...s, points };
    }
    case "p1":
      return { ...s, p1: { x: p.x, y: p.y } };
    case "p2":
      return { ...s, p2: { x: p.x, y: p.y } };
    case "center":
      return s;
    default: {
      if (!s.p1 || !s.p2) return s;
      let left = Math.min(s.p1.x, s.p2.x);
      let right = Math.max(s.p1.x, s.p2.x);
      let top = Math.max(s.p1.y, s.p2.y);
      let bottom = Math.min(s.p1.y, s.p2.y);
      const k = h.kind;
      if (k === "rect-nw" || k === "rect-sw" || k === "rect-w") left = p.x;
      if (k === "rect-ne" || k === "rect-se" || k === "rect-e") right = p.x;
      if (k === "rect-nw" || k === "rect-ne" || k === "rect-n") top = p.y;
      if (k === "rect-sw" || k === "rect-se" || k === "rect-s") bottom = p.y;
      return { ...s, p1: { x: left, y: top }, p2: { x: right, y: bottom } };
    }
  }
}

export const UNDO_DEPTH = 50;

/** Snapshots of whole shape lists; the layer owns one and loses it when it unmounts. */
export class UndoHistory {
  undoStack: DrawingShape[][] = [];
  redoStack: DrawingShape[][] = [];

  push(list: DrawingShape[]): void {
    this.undoStack.push(list);
    if (this.undoStack.length > UNDO_DEPTH) this.undoStack.splice(0, this.undoStack.length - UNDO_DEPTH);
    this.redoStack = [];
  }

  /** The list to report for an undo of `current`, or null with nothing to undo. */
  undo(current: DrawingShape[]): DrawingShape[] | null {
    const prev = this.undoStack.pop();
    if (!prev) return null;
    this.redoStack.push(current);
    return prev;
  }

  redo(current: DrawingShape[]): DrawingShape[] | null {
    const next = this.redoStack.pop();
    if (!next) return null;
    this.undoStack.push(current);
    return next;
  }
}
