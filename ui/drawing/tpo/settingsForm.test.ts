import { describe, expect, it } from "vitest";
import { historyDaysValue, numberStore, withSectionKey } from "./settingsForm";

describe("withSectionKey", () => {
  it("sets a key in its section and leaves the rest", () => {
    const s = { themeId: "x", general: { a: 1 }, poc: "odd" };
    expect(withSectionKey(s, ["general", "b"], 2)).toEqual({ themeId: "x", general: { a: 1, b: 2 }, poc: "odd" });
    expect(withSectionKey(s, ["poc", "show"], false).poc).toEqual({ show: false });
    expect(withSectionKey(s, ["general", "a"], undefined).general).toEqual({});
  });
});

describe("number fields", () => {
  it.each([
    ["session hour 30 is stored unchanged", numberStore.plain("30"), 30],
    ["an empty plain field stores 0", numberStore.plain(""), 0],
    ["value area 5 stores 0.05", numberStore.percent("5"), 0.05],
    ["value area 0 stores 0.7", numberStore.percent("0"), 0.7],
    ["opacity 0 stores the default", numberStore.orDefault("0", 0.45), 0.45],
    ["letter size 0 stores nothing", numberStore.zeroAbsent("0"), undefined],
    ["ticks per row rounds and keeps at least 1", numberStore.ticksPerRow("0.4", 200), 1],
    ["ticks per row 0 takes the symbol default", numberStore.ticksPerRow("0", 200), 200],
    ["ticks per row 7.6", numberStore.ticksPerRow("7.6", 5), 8],
    ["history days cleared is automatic", historyDaysValue("", 89), undefined],
    ["history days are clamped to the connector's maximum", historyDaysValue("400", 89), 89],
    ["history days not a number give 1", historyDaysValue("abc", 89), 1],
  ])("%s", (_n, got, want) => expect(got).toBe(want));
});
