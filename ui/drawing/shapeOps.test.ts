import { describe, expect, it } from "vitest";
import { combineColorOpacity, splitColorOpacity } from "../platform/widgets/color";
import { currentFibLevels, toggleFibLevel, toggleHiddenEvent } from "./ShapeSettingsPanel";
import {
  clampToolbarPos, defaultToolbarPos, inGroup, numberEntry, reorder, settingsWithTemplate, templateFromSettings, templateFromShape, toggleFavorite, withStyle,
} from "./shapeOps";
import type { DrawingSettings, DrawingShape } from "./types";

const shape = (id: string, style = {}): DrawingShape => ({ id, type: "trendline", p1: { x: 0, y: 0 }, p2: { x: 1, y: 1 }, style });

describe("colour and opacity", () => {
  it.each([
    ["#ff0000", 1, "#FF0000"],
    ["#ff0000", undefined, "#FF0000"],
    ["#ff0000", 0.5, "#FF000080"],
    ["#ff0000", 0.9995, "#FF0000"],
    ["#ff0000", -1, "#FF000000"],
    ["red", 0.5, "red"],
    ["#f00", 0.5, "#f00"],
  ])("combine %s at %s -> %s", (c, a, want) => expect(combineColorOpacity(c, a)).toBe(want));
  it.each([
    [" #ff000080 ", "#FF0000", 128 / 255],
    ["#00ff00", "#00FF00", 1],
    ["rgba(1,2,3,0.5)", "rgba(1,2,3,0.5)", 1],
  ])("split %s", (v, color, opacity) => expect(splitColorOpacity(v)).toEqual({ color, opacity }));
});

describe("number fields", () => {
  it.each([
    ["", 40, 10, 80, 40],
    ["0", 40, 10, 80, 40],
    ["abc", 1.5, 1, 6, 1.5],
    ["5", 40, 10, 80, 10],
    ["200", 40, 10, 80, 80],
    ["0", 10000, 0, Infinity, 10000],
    ["0", 0, 0, 360, 0],
    ["0.0001", 1, 0.001, Infinity, 0.001],
  ])("%j (fallback %s, %s..%s) -> %s", (text, fb, min, max, want) => expect(numberEntry(text, fb, min, max)).toBe(want));
});

describe("tool groups", () => {
  it.each([
    ["fill", "rectangle", true],
    ["fill", "trendline", false],
    ["thickness", "text", false],
    ["lineStyle", "rectangle", false],
    ["lineStyle", "trendline", true],
    ["lineStyle", "brush", false],
    ["border", "gannBox", true],
    ["alert", "hline-shape", true],
    ["lineSection", "path", true],
    ["lineSection", "circle", false],
  ] as const)("%s holds %s: %s", (g, type, want) => expect(inGroup(g, type)).toBe(want));
});

describe("shape operations", () => {
  it("patches the style of a shape still listed, else nothing", () => {
    const list = [shape("a", { stroke: "#111111", lineStyle: "dashed" })];
    expect(withStyle(list, "a", { stroke: "#222222" })![0].style).toEqual({ stroke: "#222222", lineStyle: "dashed" });
    expect(withStyle(list, "gone", { stroke: "#222222" })).toBeNull();
  });
  it("toggling a favourite listed twice removes only its first entry", () => {
    const favs = [{ id: "f1", type: "ray" }, { id: "f2", type: "ray" }];
    expect(toggleFavorite(favs, "ray")).toEqual([{ id: "f2", type: "ray" }]);
    expect(toggleFavorite([], "ray", "fav-1-x")).toEqual([{ id: "fav-1-x", type: "ray" }]);
  });
  it("z-order moves to the ends, and does nothing at the end already", () => {
    const list = [shape("a"), shape("b"), shape("c")];
    expect(reorder(list, "a", "front")!.map((s) => s.id)).toEqual(["b", "c", "a"]);
    expect(reorder(list, "c", "back")!.map((s) => s.id)).toEqual(["c", "a", "b"]);
    expect(reorder(list, "c", "front")).toBeNull();
    expect(reorder(list, "a", "back")).toBeNull();
  });
  it("a template of a shape copies only its line fields that exist", () => {
    const s = shape("a", { stroke: "#123456", lineWidth: 3, textSize: 12, lineStyle: "dotted" });
    expect(templateFromShape(s, "Mine", "dst-1-abcdef")).toEqual({ id: "dst-1-abcdef", name: "Mine", style: { stroke: "#123456", lineWidth: 3, lineStyle: "dotted" } });
  });
  it("a template from the settings applies only colours, opacities and width", () => {
    const set = { color: "#111111", strokeOpacity: 1, fillColor: "#222222", fillOpacity: 0.2, width: 2, tool: "ray" } as DrawingSettings;
    const tpl = templateFromSettings(set, "T", "dst-2-aaaaaa");
    expect(tpl.style).toEqual({ stroke: "#111111", strokeOpacity: 1, fill: "#222222", fillOpacity: 0.2, lineWidth: 2 });
    const applied = settingsWithTemplate(set, { id: "x", name: "x", style: { stroke: "#333333", lineStyle: "dashed" } });
    expect(applied).toEqual({ ...set, color: "#333333" });
  });
  it("places the toolbar at its default and clamps a dragged position", () => {
    expect(defaultToolbarPos(1200)).toEqual({ x: 320, y: 12 });
    expect(defaultToolbarPos(400)).toEqual({ x: 8, y: 12 });
    expect(clampToolbarPos({ x: 2000, y: -5 }, 1000, 600)).toEqual({ x: 440, y: 8 });
  });
});

describe("settings sheet lists", () => {
  it("Fib levels: two left cannot shrink, adding sorts", () => {
    expect(toggleFibLevel([0, 1], 1)).toBeNull();
    expect(toggleFibLevel([0, 0.618, 1, 1.618, 2.618], 0.5)).toEqual([0, 0.5, 0.618, 1, 1.618, 2.618]);
    expect(currentFibLevels({ id: "f", type: "fibExtension", style: {} })).toEqual([0, 0.618, 1, 1.618, 2.618]);
    expect(currentFibLevels({ id: "f", type: "fibRetracement", style: {}, levels: [0, 1] })).toEqual([0, 1]);
  });
  it("hidden Wyckoff events toggle, an empty list becomes absent", () => {
    expect(toggleHiddenEvent(undefined, "UA")).toEqual(["UA"]);
    expect(toggleHiddenEvent(["UA"], "UA")).toBeUndefined();
  });
});
