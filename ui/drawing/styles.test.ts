import { describe, expect, it } from "vitest";
import { configFromImport, normalizeTab } from "../config/migrate";
import { defaultDrawingSettings } from "./drawingSettings";
import { resolvePaint, styleForTool } from "./styles";
import type { DrawingSettings } from "./types";

const defaults = defaultDrawingSettings() as unknown as DrawingSettings;

describe("styleForTool", () => {
  it.each([
    ["highlighter", {}, { lineWidth: 4, strokeOpacity: 0.45, fillOpacity: 0 }],
    ["highlighter", { width: 3 }, { lineWidth: 7.5 }],
    ["brush", {}, { lineWidth: 2, fillOpacity: 0 }],
    ["brush", { width: 3 }, { lineWidth: expect.closeTo(3.6) }],
    ["text", {}, { textSize: 12, fillOpacity: 0, lineWidth: 1.5 }],
    ["text", { width: 0.5 }, { lineWidth: 1 }],
    ["note", {}, { fillOpacity: 0.28, textSize: 12 }],
    ["callout", {}, { fillOpacity: 0.28 }],
    ["arrowUp", { color: "#123456" }, { stroke: "#22c55e", textColor: "#123456", textSize: 18, fillOpacity: 0 }],
    ["arrowDown", {}, { stroke: "#ef4444", textSize: 18 }],
    ["iconStar", {}, { textSize: 16, fillOpacity: 0 }],
    ["hline", {}, { showPriceLabels: true }],
    ["trendline", {}, { showPriceLabels: false }],
    ["arc", {}, { startAngle: 0, endAngle: 180 }],
    ["rectangle", { color: "#abcdef", fillOpacity: 0.5 }, { stroke: "#abcdef", fill: "#60a5fa", fillOpacity: 0.5, endAngle: 360, borderStyle: "solid", glowIntensity: 0 }],
  ])("%s with %j", (tool, over, want) => {
    expect(styleForTool(tool, { ...defaults, ...over })).toMatchObject(want);
  });

  it("lays the remembered style of the shape type over base and tweak", () => {
    const last = {
      trendline: { stroke: "#ff0000", alertEnabled: true, alertCondition: "above" },
      "hline-shape": { lineStyle: "dashed" as const, showPriceLabels: false },
    };
    expect(styleForTool("trendline", defaults, last)).toMatchObject({ stroke: "#ff0000", alertEnabled: true, alertCondition: "above", lineWidth: 1.5 });
    expect(styleForTool("hline", defaults, last)).toMatchObject({ lineStyle: "dashed", showPriceLabels: false });
    expect(styleForTool("ray", defaults, last).stroke).toBe("#f59e0b");
  });
});

describe("resolvePaint", () => {
  it.each([
    [{}, { stroke: "#f59e0b", strokeOpacity: 1, fill: "#60a5fa", fillOpacity: 0.2, lineWidth: 1.5, glow: 0, dash: [], borderDash: [] }],
    [{ lineWidth: 0.1, glowIntensity: 250, lineStyle: "dotted" }, { lineWidth: 0.5, glow: 100, dash: [2, 4], borderDash: [2, 4] }],
    [{ lineStyle: "dashed", borderStyle: "dotdash" }, { dash: [6, 4], borderDash: [8, 4, 2, 4] }],
  ])("%j", (style, want) => {
    expect(resolvePaint(style as never, defaults)).toMatchObject(want);
  });

  it("falls back to the fixed opacities when settings have none", () => {
    expect(resolvePaint({}, {})).toMatchObject({ strokeOpacity: 1, fillOpacity: 0 });
  });
});

describe("loading a tab's drawing fields", () => {
  it("turns drawing mode off and keeps the other stored settings", () => {
    const tab = normalizeTab({ id: "t", type: "chart", drawingSettings: { enabled: true, tool: "trendline", hideObjects: true, magnetRadiusPx: 60 } });
    expect(tab.drawingSettings).toEqual({ ...defaultDrawingSettings(), magnetRadiusPx: 60 });
  });

  it.each([
    [{ favoriteDrawingStyles: [{ id: "a", type: "ray", stroke: "#fff" }, { type: "arc" }] }, [{ id: "a", type: "ray" }]],
    [{ favoriteDrawingTools: "nope" }, undefined],
  ])("favourites from %j", (stored, want) => {
    expect(normalizeTab({ id: "t", type: "chart", ...stored }).favoriteDrawingTools).toEqual(want);
  });

  it.each([
    ["not a list", "x", []],
    ["a list", [{ id: "d-1", type: "hline-shape", y: 5, style: {} }], [{ id: "d-1", type: "hline-shape", y: 5, style: {} }]],
  ])("shapes stored as %s", (_w, stored, want) => {
    expect(normalizeTab({ id: "t", type: "chart", drawingShapes: stored }).drawingShapes).toEqual(want);
  });

  it("keeps only named style templates, with ids and object styles", () => {
    const cfg = configFromImport({
      tabs: [{ id: "t", type: "chart" }],
      drawingStyleTemplates: [{ id: 7, name: "A", style: { stroke: "#fff" } }, { name: "B", style: "x" }, { style: {} }, "x"],
    });
    const tpl = cfg.drawingStyleTemplates!;
    expect(tpl.map((x) => x.name)).toEqual(["A", "B"]);
    expect(tpl[0]).toEqual({ id: "7", name: "A", style: { stroke: "#fff" } });
    expect(tpl[1].id).toMatch(/^dst-\d+-[0-9a-z]{6}$/);
    expect(tpl[1].style).toEqual({});
  });
});
