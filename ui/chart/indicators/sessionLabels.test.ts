import { describe, expect, it } from "vitest";
import { ObservableArray, type AnnotationBase, type ChartSurface, type TextAnnotation } from "../../chartkit";
import { AnnotationMaps } from "./annotationMaps";
import { sessionLabelSpecs } from "./sessionLabels";

const level = (key: string, extra: Record<string, unknown> = {}) => ({ key, x: [100, 400], y: [50, 50], color: "#3b82f6", width: 1, dash: "solid", fontSize: 10, ...extra });
const on = { sessionLevels: { enabled: true } };
const off = { sessionLevels: { enabled: false } };

describe("session level labels", () => {
  it("one label per level at the line's right end, named by the level, in the line's colour", () => {
    const res = { sessionLevelLines: [level("PDH", { x: [100, 400], y: [50, 52] }), level("PWL", { color: "#ef4444", fontSize: 13 })] };
    expect(sessionLabelSpecs(on, res, 12)).toEqual([
      { kind: "text", key: "session-label-PDH", x: 400, y: 52, text: "PDH", color: "#3b82f6", fontSize: 10, background: "transparent", hAnchor: "left", vAnchor: "top", hidden: false },
      { kind: "text", key: "session-label-PWL", x: 400, y: 50, text: "PWL", color: "#ef4444", fontSize: 13, background: "transparent", hAnchor: "left", vAnchor: "top", hidden: false },
    ]);
  });

  it.each([
    ["two points", { x: [1, 2], y: [5, 5] }, ["session-label-DO"]],
    ["one point", { x: [1], y: [5] }, []],
    ["no points", { x: [], y: [] }, []],
    ["two times but one price", { x: [1, 2], y: [5] }, []],
    ["no point lists", { x: undefined, y: undefined }, []],
  ])("a level with %s gives %j", (_, pts, keys) => {
    expect(sessionLabelSpecs(on, { sessionLevelLines: [level("DO", pts)] }, undefined).map((l) => l.key)).toEqual(keys);
  });

  it.each([
    ["the level's own size", 9, 14, 9],
    ["the chart's size without a level size", undefined, 14, 14],
    ["11 without either", undefined, undefined, 11],
    ["the chart's size for a size that is not a number", "big", 14, 14],
    ["the chart's size for a zero level size", 0, 14, 14],
    ["11 for a non-finite chart size", undefined, Number.NaN, 11],
  ])("font size: %s", (_, own, chart, want) => {
    expect(sessionLabelSpecs(on, { sessionLevelLines: [level("PMH", { fontSize: own })] }, chart)[0].fontSize).toBe(want);
  });

  it.each([
    ["switched off", off],
    ["without a record", {}],
    ["without settings", undefined],
  ])("labels are hidden while the indicator is %s", (_, s) => {
    const labels = sessionLabelSpecs(s, { sessionLevelLines: [level("PDH"), level("PDL")] }, 11);
    expect(labels.map((l) => [l.key, l.hidden])).toEqual([["session-label-PDH", true], ["session-label-PDL", true]]);
  });

  it("no results or no level list give no labels", () => {
    expect(sessionLabelSpecs(on, undefined, 11)).toEqual([]);
    expect(sessionLabelSpecs(on, {}, 11)).toEqual([]);
    expect(sessionLabelSpecs(on, { sessionLevelLines: "x" }, 11)).toEqual([]);
  });

  it("on the pane a label is moved in place, hidden while off, and deleted when its level goes", () => {
    const surface = { annotations: new ObservableArray<AnnotationBase>(() => {}, () => {}) } as unknown as ChartSurface;
    const maps = new AnnotationMaps();
    maps.sync(surface, "session-label", sessionLabelSpecs(on, { sessionLevelLines: [level("PDH"), level("PDL", { y: [40, 40] })] }, 11), "Exo 2");
    const pdh = maps.entries("session-label").get("session-label-PDH")!.ann as TextAnnotation;
    const pdl = maps.entries("session-label").get("session-label-PDL")!.ann;
    maps.sync(surface, "session-label", sessionLabelSpecs(off, { sessionLevelLines: [level("PDH", { x: [100, 500], y: [60, 60], color: "#ffffff", fontSize: 15 })] }, 11), "Exo 2");
    expect(maps.entries("session-label").get("session-label-PDH")!.ann).toBe(pdh);
    expect([pdh.x1, pdh.y1, pdh.text, pdh.textColor, pdh.fontSize, pdh.fontFamily, pdh.isHidden]).toEqual([500, 60, "PDH", "#ffffff", 15, "Exo 2", true]);
    expect(pdl.isDeleted).toBe(true);
    expect(surface.annotations.asArray()).toEqual([pdh]);
  });
});
