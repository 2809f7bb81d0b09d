import { describe, expect, it } from "vitest";
import { ObservableArray, type AnnotationBase, type ChartSurface } from "../../chartkit";
import { AnnotationMaps } from "./annotationMaps";
import type { AnnotationSpec } from "./zones";

const fakeSurface = () => ({ annotations: new ObservableArray<AnnotationBase>(() => {}, () => {}) }) as unknown as ChartSurface;
const box = (key: string, y1: number): AnnotationSpec => ({ kind: "box", key, x1: 0, x2: 1, y1, y2: 0, fill: "#fff", stroke: "#000", strokeThickness: 1 });

describe("annotation maps", () => {
  it("updates kept keys in place, adds new ones, removes and deletes the rest; maps are apart", () => {
    const s = fakeSurface();
    const maps = new AnnotationMaps();
    maps.sync(s, "boxes", [box("a", 1), box("b", 2)], "Inter");
    maps.sync(s, "other", [box("a", 9)], "Inter");
    const a = maps.entries("boxes").get("a")!.ann;
    const b = maps.entries("boxes").get("b")!.ann;
    maps.sync(s, "boxes", [box("a", 5), box("c", 3)], "Inter");
    expect(maps.entries("boxes").get("a")!.ann).toBe(a);
    expect(a.y1).toBe(5);
    expect(b.isDeleted).toBe(true);
    expect(s.annotations.asArray().map((x) => x.y1).sort()).toEqual([3, 5, 9]);
    expect(maps.sync(s, "empty", [], "Inter")).toBe(false);
    expect(maps.clear(s)).toBe(true);
    expect(s.annotations.asArray()).toEqual([]);
  });

  it("a key whose kind changes gets a new annotation", () => {
    const s = fakeSurface();
    const maps = new AnnotationMaps();
    maps.sync(s, "m", [box("k", 1)], "Inter");
    maps.sync(s, "m", [{ kind: "text", key: "k", x: 1, y: 2, text: "OB", color: "#fff", fontSize: 10, background: "transparent", hAnchor: "left", vAnchor: "center" }], "Inter");
    const anns = s.annotations.asArray();
    expect(anns).toHaveLength(1);
    expect(anns[0].constructor.name).toBe("TextAnnotation");
    expect((anns[0] as unknown as { fontFamily: string }).fontFamily).toBe("Inter");
  });
});
