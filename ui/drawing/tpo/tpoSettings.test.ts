import { describe, expect, it } from "vitest";
import { chartThemes, getChartTheme } from "../../platform/themes/chartThemes";
import { applyTpoTheme, tpoProfileFromSettings, tpoSettingsToProfile } from "./tpoSettings";

describe("tpoSettingsToProfile", () => {
  it("fills the record's defaults when the settings are missing", () => {
    const p = tpoProfileFromSettings(undefined, undefined, "BTCUSDT");
    expect(p).toMatchObject({ enabled: true, blockMinutes: 30, sessionPeriod: "daily", sessionStartUtc: 0, ticksPerRow: 200, valueAreaPct: 70, letterFontWeight: 700, profileSpacing: 0 });
    expect("profileColor" in p).toBe(false);
  });

  it.each([
    ["solusdt", 5],
    ["ethusdt", 200],
    [undefined, 5],
  ])("ticks per row for %s is %i", (symbol, want) => {
    expect(tpoProfileFromSettings({}, {}, symbol).ticksPerRow).toBe(want);
  });

  it("maps sections, drops stored colours the settings leave out, and keeps unmapped keys", () => {
    const stored = { valueAreaShowRays: true, pocColor: "#111111", profileColor: "#222222" };
    const p = tpoProfileFromSettings(stored, { general: { profileColor: "#333333" }, valueArea: { percent: 0.05 }, poc: { thickness: 3 }, session: { startHour: 30 } }, "X");
    expect(p).toMatchObject({ valueAreaShowRays: true, profileColor: "#333333", outsideVaColor: "#333333", valueAreaPct: 5, pocThickness: 3, sessionStartUtc: 30 });
    expect("pocColor" in p).toBe(false);
  });

  it("replaces only the tpoProfile record of the indicator settings", () => {
    const out = tpoSettingsToProfile({ sma: { enabled: true } }, {}, "BTCUSDT");
    expect(out.sma).toEqual({ enabled: true });
    expect((out.tpoProfile as { enabled: boolean }).enabled).toBe(true);
  });
});

describe("applyTpoTheme", () => {
  it("stores only the id for an unknown theme", () => {
    expect(applyTpoTheme({ general: { profileSpacing: 3 } }, "no-such")).toEqual({ general: { profileSpacing: 3 }, themeId: "no-such" });
  });

  it("empties overrides, writes the theme's colours and leaves every other key", () => {
    const id = chartThemes[0].id;
    const c = getChartTheme(id)!.colors;
    const before = { mergeGroups: [[1, 2]], colorOverrides: { profile: "#000000" }, general: { profileSpacing: 4 }, poc: { thickness: 2 } };
    const out = applyTpoTheme(before, id) as Record<string, Record<string, unknown>>;
    expect(out.mergeGroups).toEqual([[1, 2]]);
    expect(out.colorOverrides).toEqual({});
    expect(out.general).toMatchObject({ profileSpacing: 4, profileColor: c.profile || "#9ca3af", letterColor: c.text || "#e8e8ed" });
    expect(out.poc).toMatchObject({ thickness: 2, lineStyle: "solid", profileColor: c.strongAsk || c.imbalance || "#ef4444" });
    expect(out.valueArea).toMatchObject({ lineStyle: "dashed", lineThickness: 1, profileColor: c.volumeArea || c.profile });
    expect(out.initialBalance).toEqual({ color: c.profile || "#9ca3af", lineStyle: "solid" });
  });

  it("uses the light opacities for a bright background", () => {
    const light = chartThemes.find((t) => /^#[0-9a-f]{6}$/i.test(t.colors.background) && parseInt(t.colors.background.slice(1, 3), 16) > 200);
    const dark = chartThemes.find((t) => /^#[0-9a-f]{6}$/i.test(t.colors.background) && parseInt(t.colors.background.slice(1, 3), 16) < 40);
    expect((applyTpoTheme({}, light!.id).general as { outsideVaOpacity: number }).outsideVaOpacity).toBe(0.4);
    expect((applyTpoTheme({}, dark!.id).singlePrints as { fillOpacity: number }).fillOpacity).toBe(0.15);
  });
});
