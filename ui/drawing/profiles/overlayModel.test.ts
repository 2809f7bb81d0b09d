import { describe, expect, it } from "vitest";
import { defaultIndicatorSettings } from "../../indicators";
import {
  colorWithAlpha,
  layoutOverlay,
  profileLabels,
  profileLines,
  profileMaxWidth,
  profileSchemeColor,
  recolorVolumeProfile,
  type OverlayGeometry,
} from "./overlayModel";
import type { VolumeProfileSession } from "./volumeProfile";

const DEFAULTS = defaultIndicatorSettings().volumeProfile as Record<string, unknown>;
const settings = (patch: Record<string, unknown> = {}): Record<string, unknown> => ({ ...DEFAULTS, enabled: true, ...patch });

/** A session over [start, end] seconds with rows of the given volumes at prices 100, 110, 120, ... */
function session(start: number, end: number, vols: number[], patch: Partial<VolumeProfileSession> = {}): VolumeProfileSession {
  const rows = vols.map((v, i) => ({ price: 100 + 10 * i, volume: v }));
  const max = Math.max(...vols);
  const poc = rows[vols.indexOf(max)].price;
  return {
    sessionStartX: start, sessionEndX: end, pocRayEndX: end, startBarIdx: 0, endBarIdx: 0, poc, vah: poc + 10, val: poc - 10,
    volumeByPrice: rows, totalVolume: vols.reduce((a, b) => a + b, 0), maxVolume: max, highPrice: rows[rows.length - 1].price,
    lowPrice: 100, pattern: "none", priceStepPerBar: 10, ...patch,
  };
}

// 1 px per second from 0; price 0 at the bottom of a 500 px plot, 1 px per unit.
const geo = (patch: Partial<OverlayGeometry> = {}): OverlayGeometry => ({
  width: 1000, height: 500, chartWidth: 1000, xPx: (t) => t, yPx: (p) => 500 - p, yMin: 0, yMax: 500, ...patch,
});

describe("scheme colours", () => {
  it.each([
    ["solid", "#ffffff", 1, "rgb(243, 243, 244)"],
    ["solid", "not a colour", 0, "rgb(73, 78, 92)"],
    ["blue", "#000000", 0, "rgb(24, 38, 68)"],
    ["heatmap", "", 0, "rgb(26, 26, 51)"],
    ["heatmap", "", 0.5, "rgb(34, 139, 34)"],
    ["heatmap", "", 1, "rgb(255, 140, 0)"],
    ["heatmapFire", "", 1, "rgb(255, 255, 220)"],
    ["heatmapPlasma", "", 0, "rgb(13, 8, 135)"],
    ["unknown", "#ffffff", 1, "rgb(243, 243, 244)"],
  ])("%s of %s at %d", (scheme, color, a, expected) => {
    expect(profileSchemeColor(scheme, color, a * 100, 100)).toBe(expected);
  });

  it("is the profile colour itself without a positive maximum", () => {
    expect(profileSchemeColor("heatmap", "#123456", 5, 0)).toBe("#123456");
  });

  it.each([
    ["#112233", 0.5, "rgba(17,34,51,0.5)"],
    ["112233", 1, "rgba(17,34,51,1)"],
    ["rgba(1, 2, 3, 0.9)", 0.2, "rgba(1,2,3,0.2)"],
    ["#11223380", 0.5, "#11223380"],
    ["red", 0.5, "red"],
  ])("alpha on %s", (c, a, out) => expect(colorWithAlpha(c, a)).toBe(out));
});

describe("the canvas layer", () => {
  it.each([
    ["auto 50 % caps at 35 %", { autoWidth: true, autoWidthPercent: 50 }, 350],
    ["auto 2 % floors at 40", { autoWidth: true, autoWidthPercent: 2 }, 40],
    ["fixed 300", { autoWidth: false, profileWidthPixels: 300 }, 300],
    ["fixed floors at 16", { autoWidth: false, profileWidthPixels: 3 }, 16],
  ])("width limit: %s", (_n, patch, w) => expect(profileMaxWidth(settings(patch), 1000)).toBe(w));

  it("cuts the current session at the last bar and grows its bars leftwards from there on the right side", () => {
    const s = [session(600, 600 + 86400, [10, 20])];
    const left = layoutOverlay(s, settings({ autoWidth: true, autoWidthPercent: 30 }), geo({ dataEndX: 700 })).sessions[0];
    expect([left.boxLeft, left.boxWidth]).toEqual([600, 100]);
    const right = layoutOverlay(s, settings({ autoWidth: true, autoWidthPercent: 30, showOnRightSide: true }), geo({ dataEndX: 700 })).sessions[0];
    expect([right.boxLeft, right.boxWidth]).toEqual([600, 100]);
    // the half-length row ends at the box's right edge
    expect(right.rows.map((r) => [r.x, r.w])).toEqual([[650, 50], [600, 100]]);
  });

  it("CustomBars with a fixed width keeps the full width; an automatic width is cut to the span", () => {
    const s = [session(100, 200, [10])];
    expect(layoutOverlay(s, settings({ periodType: "CustomBars", autoWidth: false, profileWidthPixels: 300 }), geo()).sessions[0].boxWidth).toBe(300);
    expect(layoutOverlay(s, settings({ periodType: "CustomBars", autoWidth: true }), geo()).sessions[0].boxWidth).toBe(100);
  });

  it("leaves out a session whose box begins more than 2 pixels left of the plot, or lies past it", () => {
    const s = [session(-3, 400, [10]), session(-2, 400, [10]), session(1001, 2000, [10])];
    expect(layoutOverlay(s, settings(), geo()).sessions.map((x) => x.index)).toEqual([1]);
  });

  it("with defaults draws no band and dims rows outside the value area to half the opacity", () => {
    const [ses] = layoutOverlay([session(0, 400, [10, 40, 10, 5])], settings(), geo()).sessions;
    expect(ses.band).toBeUndefined();
    expect(ses.rows.map((r) => r.alpha)).toEqual([0.5, 0.5, 0.5, 0.25]);
    const banded = layoutOverlay([session(0, 400, [10, 40, 10])], settings({ valueAreaBackgroundOpacity: 40 }), geo()).sessions[0];
    expect(banded.band).toEqual({ y: 380, h: 20, color: "#6b7280", alpha: 0.6 });
  });

  it("rows reach halfway to their neighbours and lengths follow the volume", () => {
    const [ses] = layoutOverlay([session(0, 400, [50, 100, 25])], settings({ autoWidth: false, profileWidthPixels: 200 }), geo()).sessions;
    expect(ses.rows.map((r) => [r.y, r.h, r.w])).toEqual([[395, 10, 100], [385, 10, 200], [375, 10, 50]]);
    expect(ses.rows[1].radius).toBe(5);
  });

  it.each([
    ["a row of 6000 takes filter1, 3000 the POC filter, 500 its scheme colour", {}, ["#3b82f6", "#ef4444", "scheme"]],
    ["only filtered rows are drawn", { profileOnlyWithFilters: true }, ["#3b82f6", "#ef4444"]],
  ])("filters: %s", (_n, patch, colors) => {
    const s = settings({ enableFilters: true, pocFilter: 1000, filter1: 5000, colorScheme: "solid", ...patch });
    const [ses] = layoutOverlay([session(0, 400, [6000, 3000, 500])], s, geo()).sessions;
    const scheme = profileSchemeColor("solid", s.profileColor, 500, 6000);
    expect(ses.rows.map((r) => (r.color === scheme ? "scheme" : r.color))).toEqual(colors);
  });

  it.each([
    ["numbers on rows of 18 pixels or more, with US separators", {}, ["1,234,567", "130,000"]],
    ["none while only filtered rows may show them and no threshold is set", { enableFilters: true, valuesOnlyWithFilters: true }, []],
  ])("%s", (_n, patch, texts) => {
    const s = settings({ showValues: true, autoWidth: false, profileWidthPixels: 170, ...patch });
    // 170 px wide: rows of 170 px, 17.0 px (no number) and 17.9 px (rounded to 18)
    const [ses] = layoutOverlay([session(0, 400, [1234567.4, 123456.7, 130000])], s, geo()).sessions;
    expect(ses.numbers.map((n) => n.text)).toEqual(texts);
  });

  it("puts the shape label above the top row", () => {
    const [ses] = layoutOverlay([session(0, 400, [10, 30, 10], { pattern: "PShape" })], settings(), geo()).sessions;
    expect(ses.pill).toEqual({ text: "P-shape", x: 0, y: 500 - 120 - 8 - 12 - 10, fontSize: 12, color: "#eab308" });
    expect(layoutOverlay([session(0, 400, [10, 30, 10])], settings(), geo()).sessions[0].pill).toBeUndefined();
  });
});

describe("the chart's lines and labels", () => {
  const two = [session(0, 100, [10, 30, 10]), session(100, 200, [10, 30, 10], { vahValRayEndX: 150, pocRayEndX: 180 })];
  const keys = (patch: Record<string, unknown>) => profileLines(two, settings(patch), 150, undefined).map((l) => l.key);

  it.each([
    ["defaults", {}, ["vp-poc-0", "vp-vah-0", "vp-val-0", "vp-poc-1", "vp-vah-1", "vp-val-1"]],
    ["only the POC", { onlyPOC: true }, ["vp-poc-0", "vp-poc-1"]],
    ["no value area, profile shown", { showValueArea: false }, ["vp-poc-0", "vp-poc-1"]],
    ["no value area, profile hidden", { showValueArea: false, hideProfile: true }, ["vp-poc-0", "vp-vah-0", "vp-val-0", "vp-poc-1", "vp-vah-1", "vp-val-1"]],
    ["filters", { showPOC: false, showVAHLines: false, enableFilters: true, filter2: 20 }, ["vp-filter-0-110", "vp-filter-1-110"]],
  ])("line keys with %s", (_n, patch, expected) => expect(keys(patch)).toEqual(expected));

  it("skips sessions that end at or left of the view and uses the ray ends, styles and alphas", () => {
    const lines = profileLines(two, settings({ pocLineTransparency: 100, pocLineWidth: 2, pocLineStyle: "dash" }), 150, 100);
    expect(lines.map((l) => [l.key, l.x, l.color, l.width, l.dash])).toEqual([
      ["vp-poc-1", [100, 180], "rgba(239,68,68,0.01)", 2, "dash"],
      ["vp-vah-1", [100, 150], "rgba(255,255,255,0.5)", 1, "dot"],
      ["vp-val-1", [100, 150], "rgba(255,255,255,0.5)", 1, "dot"],
    ]);
    expect(profileLines(two, settings({ pocLineColor: "#11223380" }), 150, undefined)[0].color).toBe("#11223380");
  });

  const bars = [{ x: 0, o: 0, h: 1100, l: 100, c: 0 }];
  it("labels: texts, positions, offset and seven-character colours", () => {
    const s = settings({ pocLabelColor: "#11223380", pocLabelPosition: "center", vahValLabelVerticalPosition: "below", showVALPrice: false });
    const out = profileLabels([two[1]], s, bars, undefined, (p) => `${p}`);
    expect(out.map((l) => [l.key, l.text, l.x, l.y, l.color])).toEqual([
      ["vp-poc-label-0", "POC 110", 140, 113, "#112233"],
      ["vp-vah-label-0", "VAH 120", 150, 117, "#ffffff"],
      ["vp-val-label-0", "VAL", 150, 97, "#ffffff"],
    ]);
    expect(profileLabels([two[1]], settings({ onlyPOC: true, showPOCPrice: false }), bars, undefined, String).map((l) => l.text)).toEqual(["POC"]);
  });
});

describe("theme recolouring", () => {
  const record = { enabled: true, periodType: "H1", colorScheme: "solid" };
  it.each([
    ["dark", { background: "#161b22", profile: "#445566", imbalance: "#f0f000", text: "#eeeeee", bid: "#00ff00" }, { colorScheme: "heatmap", profileOpacity: 56, barCornerRadius: 8, profileColor: "#445566", pocLineColor: "#f0f000", valuesColor: "#eeeeee", filter1Color: "#00ff00", filter3Color: "#00ff00", valueAreaColor: "#445566" }],
    ["light", { background: "#f8fafc", deltaPos: "#118811", neutral: "#777777" }, { colorScheme: "blue", profileOpacity: 38, barCornerRadius: 6, profileColor: "#777777", pocLineColor: "#f59e0b", valuesColor: "#e8e8ed", filter1Color: "#118811", valueAreaColor: "#777777" }],
  ])("a %s theme rewrites its keys and keeps the others", (_n, colors, expected) => {
    const out = recolorVolumeProfile(record, colors);
    expect(out).toMatchObject({ enabled: true, periodType: "H1", ...expected });
  });

  it("a theme without colours leaves the record alone", () => {
    expect(recolorVolumeProfile(record, undefined)).toBe(record);
    expect(recolorVolumeProfile(record, {})).toBe(record);
  });
});
