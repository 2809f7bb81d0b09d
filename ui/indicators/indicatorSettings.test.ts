import { describe, expect, it } from "vitest";
import { defaultIndicatorSettings, INDICATOR_KEYS, normalizeIndicatorSettings } from "./indicatorSettings";

describe("indicator settings", () => {
  it("defaults hold every one of the 51 keys, switched off, as fresh copies", () => {
    const a = defaultIndicatorSettings();
    expect(Object.keys(a)).toEqual([...INDICATOR_KEYS]);
    expect(INDICATOR_KEYS).toHaveLength(51);
    expect(Object.values(a).every((r) => (r as { enabled: boolean }).enabled === false)).toBe(true);
    (a.sma as { enabled: boolean }).enabled = true;
    expect((defaultIndicatorSettings().sma as { enabled: boolean }).enabled).toBe(false);
  });

  it.each([
    ["a non-object", 7, {}],
    ["a stored record with enabled", { rsi: { enabled: true, period: 9 } }, { rsi: { enabled: true, period: 9 } }],
    ["a record stored with only its look", { heatmap: { opacity: 0.4 } }, { heatmap: { enabled: false, opacity: 0.4 } }],
    ["a record with neither field", { macd: { fast: 3 } }, { macd: { enabled: false } }],
  ])("%s", (_name, stored, expected) => {
    const out = normalizeIndicatorSettings(stored);
    expect(Object.keys(out)).toEqual([...INDICATOR_KEYS]);
    expect(out).toMatchObject(expected);
  });

  it("drops unknown keys and keeps at most five cloud layers", () => {
    const layers = Array.from({ length: 7 }, (_, i) => ({ name: `l${i}` }));
    const out = normalizeIndicatorSettings({ bogus: { enabled: true }, clouds: { enabled: true, layers } });
    expect(out.bogus).toBeUndefined();
    expect((out.clouds as { layers: unknown[] }).layers).toEqual(layers.slice(0, 5));
  });
});
