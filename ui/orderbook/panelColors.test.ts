import { describe, expect, it } from "vitest";
import { getChartTheme, DEFAULT_CHART_THEME_ID } from "../platform/themes/chartThemes";
import { readDomSettings, toggledDomSettings, DEFAULT_DOM_SETTINGS } from "./domSettings";
import { createDomFilter } from "./filters";
import { cellLook, panelColors, withAlpha } from "./panelColors";

const theme = getChartTheme(DEFAULT_CHART_THEME_ID)!;

describe("panel colours", () => {
  it("uses the stylesheet when the chart theme is unknown", () => {
    expect(panelColors("no-such-theme", {}, {})).toBeNull();
    expect(cellLook("bid", 40, undefined, null, false).background).toBe("linear-gradient(to right, var(--bid-gradient) 0%, var(--bid-gradient) 40%, transparent 40%)");
  });

  it("takes the order-book look first, then the overrides, then the theme", () => {
    const c = panelColors(DEFAULT_CHART_THEME_ID, { background: "#101010", candleUpBg: "" }, { textColor: "#abcdef", accentColor: "#ff0000" })!;
    expect(c.vars["--surface"]).toBe("#101010");
    expect(c.vars["--text"]).toBe("#abcdef");
    expect(c.vars["--accent"]).toBe("#ff0000");
    expect(c.bid).toBe(theme.colors.candleUpBg); // an empty override counts as unset
    expect(c.barBid).toBe(withAlpha(theme.colors.candleUpBg, 0.25));
    expect(panelColors(DEFAULT_CHART_THEME_ID, {}, {})!.vars["--accent"]).toBeUndefined();
  });

  it.each([
    ["a filter's colours win", "ask", 80, true, false, { background: "#f59e0b33", color: "#fbbf24" }],
    ["no bar at 0 %", "bid", 0, false, false, {}],
    ["a plain bar grows left on the ask side", "ask", 50, false, false, { background: "linear-gradient(to left, rgba(1,2,3,0.25) 0%, rgba(1,2,3,0.25) 50%, transparent 50%)" }],
    ["a gradient bar's alpha follows its width", "bid", 50, false, true, { background: "linear-gradient(to right, rgba(4,5,6,0.43) 0%, rgba(0,0,0,0.086) 50%, transparent 50%)" }],
  ] as const)("%s", (_name, side, p, withFilter, gradient, want) => {
    const c = panelColors(DEFAULT_CHART_THEME_ID, {}, { askColor: "#010203", bidColor: "#040506", backgroundColor: "#000000", gradientEnabled: gradient })!;
    expect(cellLook(side, p, withFilter ? createDomFilter("L") : undefined, c, false)).toEqual(want);
  });

  it("reads stored settings over the defaults and toggles from the defaults", () => {
    expect(readDomSettings(undefined)).toEqual(DEFAULT_DOM_SETTINGS);
    const s = readDomSettings({ visible: true, groupStep: "tick", filters: [{ id: "f", minVolume: 5 }, "junk"] });
    expect(s).toMatchObject({ visible: true, groupStep: "tick", panelWidth: 280, pollIntervalMs: 1000 });
    expect(s.filters.map((f) => [f.id, f.volumeCurrency, f.alertMode])).toEqual([["f", "USDT", "appearance"]]);
    expect(toggledDomSettings(undefined)).toEqual({ ...DEFAULT_DOM_SETTINGS, visible: true });
    expect(toggledDomSettings({ visible: true, panelWidth: 300 })).toMatchObject({ visible: false, panelWidth: 300 });
  });
});
