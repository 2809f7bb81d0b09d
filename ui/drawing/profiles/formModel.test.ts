import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { readNumberText, shownColor, shownValue } from "./formModel";
import { VolumeProfileSettingsForm } from "./VolumeProfileSettingsForm";

describe("number texts", () => {
  it.each([
    ["12", undefined, 12],
    ["", undefined, 0],
    ["-5", 0, 0],
    ["2.5", 0, 2.5],
    ["1e999", undefined, undefined],
    ["abc", undefined, undefined],
  ])("%j with minimum %s reads %s", (text, min, out) => expect(readNumberText(text, min)).toBe(out));
});

describe("shown values", () => {
  it.each([
    ["the record's colour", { pocLineColor: "#010203" }, { strongAsk: "#aaaaaa" }, "pocLineColor", "#010203"],
    ["the theme's colour", {}, { strongAsk: "#aaaaaa" }, "pocLineColor", "#aaaaaa"],
    ["the fixed fallback", {}, undefined, "pocLineColor", "#ef4444"],
    ["the value area from the theme's volume area", {}, { volumeArea: "#334455" }, "valueAreaColor", "#334455"],
    ["a filter colour never from the theme", {}, { strongAsk: "#aaaaaa", profile: "#bbbbbb" }, "filter1Color", "#ffffff"],
  ])("%s", (_n, rec, theme, key, out) => expect(shownColor(rec, key, theme)).toBe(out));

  it("falls back only for absent keys", () => {
    expect([shownValue({ a: 0 }, "a", 5), shownValue({}, "a", 5), shownValue({ a: false }, "a", true)]).toEqual([0, 5, false]);
  });
});

describe("the form's rows", () => {
  const html = (settings: Record<string, unknown>, hidePeriodSection = false) =>
    renderToString(createElement(VolumeProfileSettingsForm, { settings, onChange: () => {}, hidePeriodSection }));
  const has = (h: string, name: string) => h.includes(`name="${name}"`);

  it.each([
    ["CustomBars", true, false],
    ["H1", false, false],
    ["D1", false, true],
    ["MN", false, true],
  ])("period %s: bar count %s, session start %s", (periodType, bars, start) => {
    const h = html({ periodType });
    expect([has(h, "customBarsCount"), has(h, "sessionStartUtcHour")]).toEqual([bars, start]);
  });

  it("an empty drawing record shows the form's own fallbacks and no period rows", () => {
    const h = html({}, true);
    expect(has(h, "maxPeriodsBack")).toBe(false);
    expect(h).toMatch(/name="profileOpacity"[^>]*value="56"|value="56"[^>]*name="profileOpacity"/);
    expect(h).toMatch(/name="profileWidthPixels"[^>]*value="80"|value="80"[^>]*name="profileWidthPixels"/);
    expect(has(h, "autoWidthPercent")).toBe(false);
  });

  it("shows the dependent rows only with their switch", () => {
    const off = html({});
    const on = html({ showBarBorder: true, showValues: true, enableFilters: true });
    for (const n of ["barBorderWidth", "valuesFontSize", "filter4", "extendFilterLines"]) expect([has(off, n), has(on, n)]).toEqual([false, true]);
  });
});
