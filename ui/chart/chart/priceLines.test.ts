import { describe, expect, it } from "vitest";
import { crosshairAlertCondition, drawingKeyPatch, resolveChartFont, resolveThemeColors } from "./chartProps";
import { alertLineStyle, alertLinesKey, deletesAlertLine, icebergColor, surfaceColors } from "./priceLines";

const alert = (over: Record<string, unknown> = {}) => ({ id: "a", symbol: "BTCUSDT", condition: "above", price: 1, enabled: true, ...over });

describe("surface colours", () => {
  it("replaces a black or blank background by the tone's default", () => {
    expect(surfaceColors({ background: "#000000" }, "dark").background).toBe("#0d0d0f");
    expect(surfaceColors({ background: "rgb(0,0,0)" }, "light").background).toBe("#fafafa");
    expect(surfaceColors({ background: "  " }, "light").background).toBe("#fafafa");
    expect(surfaceColors({ background: "#123456" }, "light").background).toBe("#123456");
  });

  it("falls back from scale text to text, and from scale and divider to the grid", () => {
    const c = surfaceColors({ grid: "#111111", text: "#eeeeee", scaleText: "   " }, "dark");
    expect(c).toEqual({ background: "#0d0d0f", grid: "#111111", axisBackground: "#111111", axisText: "#eeeeee", divider: "#111111" });
    expect(surfaceColors({}, "light").grid).toBe("#e5e5e7");
    expect(surfaceColors({}, "dark").axisText).toBe("#e8e8ed");
  });
});

describe("alert lines", () => {
  it.each([
    ["above", {}, "rgba(34,197,94,0.9)"],
    ["below", { condition: "below" }, "rgba(239,68,68,0.9)"],
    ["crossing", { condition: "crossing" }, "rgba(59,130,246,0.9)"],
    ["its own colour", { lineColor: "#abcdef" }, "#abcdef"],
    ["triggered", { lineColor: "#abcdef", triggeredAt: 5 }, "rgba(148,163,184,0.8)"],
  ])("colour %s", (_n, over, stroke) => expect(alertLineStyle(alert(over)).stroke).toBe(stroke));

  it.each([
    [{ lineDash: [] }, []],
    [{}, [4, 3]],
    [{ lineDash: [6, 3] }, [6, 3]],
  ])("dash %j", (over, dash) => expect(alertLineStyle(alert(over)).strokeDashArray).toEqual(dash));

  it("keys the drawn lines by what they show, not by the list's identity", () => {
    const key = alertLinesKey([alert({})]);
    expect(alertLinesKey([alert({})])).toBe(key);
    expect(alertLinesKey([alert({ price: 101 })])).not.toBe(key);
    expect(alertLinesKey([alert({ condition: "below" })])).not.toBe(key);
    expect(alertLinesKey([alert({ enabled: false })])).not.toBe(key);
  });

  it("hides a disabled alert that never fired, but not a triggered one", () => {
    expect(alertLineStyle(alert({ enabled: false })).hidden).toBe(true);
    expect(alertLineStyle(alert({ enabled: false, triggeredAt: 1 })).hidden).toBe(false);
    expect(alertLineStyle(alert({ lineWidth: 3 })).strokeThickness).toBe(3);
    expect(alertLineStyle(alert()).strokeThickness).toBe(1.5);
    expect([icebergColor("bid"), icebergColor("ask")]).toEqual(["rgba(34,197,94,0.5)", "rgba(239,68,68,0.5)"]);
  });

  it.each([
    ["Delete on the page", "Delete", { tagName: "BODY" }, true, true],
    ["Backspace on the page", "Backspace", { tagName: "DIV" }, true, true],
    ["another key", "x", { tagName: "BODY" }, true, false],
    ["typing in an input", "Backspace", { tagName: "INPUT" }, true, false],
    ["typing in a text area", "Delete", { tagName: "textarea" }, true, false],
    ["in a select", "Delete", { tagName: "SELECT" }, true, false],
    ["in an editable element", "Delete", { tagName: "DIV", isContentEditable: true }, true, false],
    ["in a hidden chart", "Delete", { tagName: "BODY" }, false, false],
  ])("deletes a selected line: %s", (_n, key, target, visible, yes) =>
    expect(deletesAlertLine({ key, target: target as unknown as EventTarget }, visible)).toBe(yes),
  );
});

describe("component properties", () => {
  it("lays set overrides over the theme colours; an absent or null one leaves the theme's", () => {
    const c = resolveThemeColors({ background: "#111111", grid: "#222222" } as never, { background: "", grid: null, text: "#333333", foo: "#444444" });
    expect(c).toEqual({ background: "", grid: "#222222", text: "#333333" });
    expect(resolveThemeColors(undefined, undefined)).toEqual({});
  });

  it("falls back to the default font for a blank family", () => {
    expect(resolveChartFont("  ")).toBe('"Exo 2", "Segoe UI", system-ui, -apple-system, sans-serif');
    expect(resolveChartFont("Inter")).toBe("Inter");
  });

  const settings = { enabled: false, tool: "cursor", magnet: false, hideObjects: true };
  it.each([
    ["m", {}, { ...settings, magnet: true }],
    ["v", {}, { ...settings, enabled: true, hideObjects: false, tool: "cursor" }],
    ["L", {}, { ...settings, enabled: true, hideObjects: false, showFavoritesPanel: true, tool: "trendline" }],
    ["r", {}, { ...settings, enabled: true, hideObjects: false, showFavoritesPanel: true, tool: "rectangle" }],
    ["l", { ctrlKey: true }, null],
    ["l", { target: { tagName: "INPUT" } }, null],
    ["q", {}, null],
  ])("drawing key %s", (key, over, out) => expect(drawingKeyPatch({ key, ...(over as object) }, settings)).toEqual(out));

  it("makes an alert above at or above the last close, else below", () => {
    expect(crosshairAlertCondition(10, 10)).toBe("above");
    expect(crosshairAlertCondition(9, 10)).toBe("below");
    expect(crosshairAlertCondition(9, null)).toBe("below");
  });
});
