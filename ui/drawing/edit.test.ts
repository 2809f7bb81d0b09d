import { describe, expect, it } from "vitest";
import { UndoHistory, applyHandleDrag, translateShape } from "./edit";
import { makeMapping } from "./mapping";
import type { DrawingShape } from "./types";

const m = makeMapping({ min: 0, max: 1000 }, { min: 0, max: 1000 }, 1000, 1000)!;
const shape = (type: string, geo: Partial<DrawingShape>, style = {}): DrawingShape => ({ id: "s", type, style, ...geo });

describe("applyHandleDrag", () => {
  const box = shape("rectangle", { p1: { x: 100, y: 500 }, p2: { x: 300, y: 200 } });
  it.each([
    ["rect-nw", { x: 50, y: 600 }, { p1: { x: 50, y: 600 }, p2: { x: 300, y: 200 } }],
    ["rect-se", { x: 400, y: 100 }, { p1: { x: 100, y: 500 }, p2: { x: 400, y: 100 } }],
    ["rect-n", { x: 999, y: 700 }, { p1: { x: 100, y: 700 }, p2: { x: 300, y: 200 } }],
    ["rect-e", { x: 350, y: 999 }, { p1: { x: 100, y: 500 }, p2: { x: 350, y: 200 } }],
    ["p2", { x: 1, y: 2 }, { p1: { x: 100, y: 500 }, p2: { x: 1, y: 2 } }],
  ])("%s of a box", (kind, p, want) => {
    expect(applyHandleDrag(box, { id: "s", kind: kind as never }, p, m)).toMatchObject(want);
  });

  it("normalises a box drawn from its lower right corner", () => {
    const flipped = shape("rectangle", { p1: { x: 300, y: 200 }, p2: { x: 100, y: 500 } });
    expect(applyHandleDrag(flipped, { id: "s", kind: "rect-w" }, { x: 120, y: 0 }, m)).toMatchObject({ p1: { x: 120, y: 500 }, p2: { x: 300, y: 200 } });
  });

  it.each([
    ["an icon", "iconStar", 20, 18],
    ["an icon, at most 36", "iconHeart", 100, 36],
    ["an icon, at least 12", "arrowUp", 2, 12],
    ["a text", "text", 30, 15],
    ["a text, at most 24", "note", 300, 24],
    ["a text, at least 10", "text", 4, 10],
  ])("the size handle of %s", (_w, type, d, want) => {
    const s = shape(type, { point: { x: 100, y: 100 } });
    expect(applyHandleDrag(s, { id: "s", kind: "point-size" }, { x: 100 + d, y: 0 }, m).style.textSize).toBe(want);
  });

  it.each([
    ["hline", shape("hline-shape", { y: 1 }), { y: 42 }],
    ["point", shape("iconFlag", { point: { x: 1, y: 1 } }), { point: { x: 40, y: 42 } }],
  ])("%s moves to the pointer", (kind, s, want) => {
    expect(applyHandleDrag(s, { id: "s", kind: kind as never }, { x: 40, y: 42 }, m)).toMatchObject(want);
  });

  describe("a Wyckoff template", () => {
    // box from t 0 to 100, prices 200 (high) to 100 (low); events at various places
    const w = shape("wyckoffAccum1", {
      points: [{ x: 0, y: 200 }, { x: 100, y: 100 }, { x: 0, y: 200 }, { x: 10, y: 100 }, { x: 50, y: 150 }, { x: 80, y: 250 }],
    });

    it("stretches the events in time with the second corner", () => {
      const out = applyHandleDrag(w, { id: "s", kind: "poly", index: 1 }, { x: 200, y: 5 }, m).points!;
      expect(out[1]).toEqual({ x: 200, y: 100 });
      expect(out.slice(2).map((p) => p.x)).toEqual([0, 20, 100, 160]);
      expect(out.slice(2).map((p) => p.y)).toEqual([200, 100, 150, 250]);
    });

    it("rescales the box and the later events in price from the first two events", () => {
      const out = applyHandleDrag(w, { id: "s", kind: "poly", index: 3 }, { x: 10, y: 0 }, m).points!;
      expect(out[0]).toEqual({ x: 0, y: 200 });
      expect(out[1]).toEqual({ x: 100, y: 0 });
      // 150 was half way down a 100-high box; now half way down a 200-high one
      expect(out[4].y).toBeCloseTo(100);
      expect(out[5].y).toBeCloseTo(300);
    });

    it("moves a later event alone", () => {
      const out = applyHandleDrag(w, { id: "s", kind: "poly", index: 4 }, { x: 1, y: 2 }, m).points!;
      expect(out[4]).toEqual({ x: 1, y: 2 });
      expect(out[1]).toEqual({ x: 100, y: 100 });
    });
  });
});

describe("translateShape", () => {
  it.each([
    [shape("hline-shape", { y: 10 }), { y: 12 }],
    [shape("text", { point: { x: 1, y: 1 }, text: "a" }), { point: { x: 6, y: 3 }, text: "a" }],
    [shape("path", { points: [{ x: 0, y: 0 }, { x: 1, y: 1 }] }), { points: [{ x: 5, y: 2 }, { x: 6, y: 3 }] }],
    [shape("trendline", { p1: { x: 0, y: 0 }, p2: { x: 1, y: 1 } }, { stroke: "#fff" }), { p1: { x: 5, y: 2 }, p2: { x: 6, y: 3 }, style: { stroke: "#fff" } }],
  ])("%j", (s, want) => {
    expect(translateShape(s, 5, 2)).toMatchObject(want);
  });
});

describe("UndoHistory", () => {
  const list = (n: number): DrawingShape[] => [shape("hline-shape", { y: n })];

  it("undoes and redoes whole lists", () => {
    const h = new UndoHistory();
    h.push(list(1));
    expect(h.undo(list(2))).toEqual(list(1));
    expect(h.redo(list(1))).toEqual(list(2));
    expect(h.redo(list(2))).toBeNull();
  });

  it("keeps 50 snapshots: the 51st drops the oldest", () => {
    const h = new UndoHistory();
    for (let i = 0; i < 51; i++) h.push(list(i));
    const seen: number[] = [];
    let cur = list(99);
    for (let next = h.undo(cur); next; next = h.undo(cur)) {
      seen.push(next[0].y!);
      cur = next;
    }
    expect(seen.length).toBe(50);
    expect(seen[seen.length - 1]).toBe(1);
  });

  it("empties the redo stack on a new snapshot", () => {
    const h = new UndoHistory();
    h.push(list(1));
    h.undo(list(2));
    h.push(list(3));
    expect(h.redo(list(4))).toBeNull();
  });

  it("does nothing with empty stacks", () => {
    const h = new UndoHistory();
    expect(h.undo(list(1))).toBeNull();
    expect(h.redo(list(1))).toBeNull();
  });
});
