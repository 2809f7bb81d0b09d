import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig, defaultWatermark } from "../../config/defaults";
import { type AppConfig } from "../../config/schema";
import { makeTranslate } from "../../platform/i18n/translate";
import { CACHE_CLEARED_EVENT, getPersistentCacheStats, queuePersistentPoints, resetPointCache, setPersistentCache } from "../../chart/data/pointCache";
import { flushPersistentPoints } from "../../chart/data/pointStore";
import {
  cacheStatsText,
  chartFontSizeOf,
  opacityFromPercent,
  opacityPercent,
  persistentCacheOn,
  runCacheClear,
  shownCacheStats,
  watermarkFontSizeOf,
  withField,
  withWatermarkKey,
} from "./settingsModel";
import { nonNegativeNumber } from "../../platform/widgets/numberText";
import { memoryStorage } from "../../platform/memoryStorage";

const base = (extra: Record<string, unknown> = {}): AppConfig => ({ ...defaultConfig(), ...extra }) as AppConfig;

describe("number fields", () => {
  it.each([
    ["chart font size", chartFontSizeOf, "30", 24],
    ["chart font size", chartFontSizeOf, "5", 8],
    ["chart font size", chartFontSizeOf, "", 12],
    ["chart font size", chartFontSizeOf, "0", 12],
    ["chart font size", chartFontSizeOf, "abc", 12],
    ["chart font size", chartFontSizeOf, "-3", 8],
    ["chart font size", chartFontSizeOf, "14", 14],
    ["watermark font size", watermarkFontSizeOf, "500", 200],
    ["watermark font size", watermarkFontSizeOf, "3", 12],
    ["watermark font size", watermarkFontSizeOf, "", 48],
    ["autosave period", nonNegativeNumber, "5000", 5000],
    ["autosave period", nonNegativeNumber, "-5", 0],
    ["autosave period", nonNegativeNumber, "", 0],
    ["autosave period", nonNegativeNumber, "x", 0],
    ["autosave period", nonNegativeNumber, "0", 0],
  ])("%s: %j stores %j", (_name, rule, text, stored) => {
    expect(rule(text)).toBe(stored);
  });
});

describe("field writes", () => {
  it("replaces one field and leaves the given record untouched", () => {
    const config = base({ alertSounds: true });
    const next = withField(config, "alertSounds", false);
    expect(next.alertSounds).toBe(false);
    expect(config.alertSounds).toBe(true);
    expect({ ...next, alertSounds: true }).toEqual(config);
  });

  it("writes the whole default watermark when the record has none", () => {
    const config = base();
    delete (config as Record<string, unknown>).watermark;
    expect(withWatermarkKey(config, "showSymbol", false).watermark).toEqual({ ...defaultWatermark(), showSymbol: false });
  });

  it("replaces only the changed watermark key", () => {
    const config = base({ watermark: { enabled: false, customText: "hi", opacity: 0.2 } });
    expect(withWatermarkKey(config, "enabled", true).watermark).toEqual({ enabled: true, customText: "hi", opacity: 0.2 });
  });

  it("maps the opacity slider to a fraction and back", () => {
    expect(opacityFromPercent(6)).toBe(0.06);
    expect(opacityPercent(0.2)).toBe(20);
    expect(opacityPercent(0.06)).toBe(6);
    expect(opacityPercent(undefined)).toBe(6);
  });

  it.each([
    [undefined, true],
    [true, true],
    [false, false],
  ])("persistentCache %j counts as %j", (value, on) => {
    const config = base();
    if (value === undefined) delete (config as Record<string, unknown>).persistentCache;
    else config.persistentCache = value;
    expect(persistentCacheOn(config)).toBe(on);
  });

});

describe("cache statistics text", () => {
  const t = makeTranslate("en");
  it.each([
    [{ entries: 0, estimatedMB: 3 }, t("settings.cacheEmpty")],
    [{ entries: 1234, estimatedMB: 2.5 }, `${t("settings.cacheEntries")}1,234 · ~2.5 MB`],
    [{ entries: 7, estimatedMB: 0 }, `${t("settings.cacheEntries")}7`],
  ])("%j reads %j", (stats, text) => {
    expect(cacheStatsText(stats, t, "en")).toBe(text);
  });
});

describe("cache section", () => {
  let win: EventTarget;
  beforeEach(() => {
    win = new EventTarget();
    vi.stubGlobal("window", win);
    vi.stubGlobal("localStorage", memoryStorage());
    resetPointCache();
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    resetPointCache();
  });

  async function storeRows(n: number) {
    setPersistentCache(true);
    queuePersistentPoints("zuv:oi", "S", "1m", Array.from({ length: n }, (_, i) => ({ t: i, x: i })));
    await flushPersistentPoints();
  }

  it("a switch just turned on shows the stored records, one turned off none", async () => {
    await storeRows(2);
    setPersistentCache(false); // the root has not heard of the change yet
    expect((await shownCacheStats(true))?.entries).toBe(2);
    expect(await shownCacheStats(false)).toBeNull();
  });

  it("clears, then shows empty statistics, the charts hearing of it first", async () => {
    await storeRows(3);
    const log: string[] = [];
    win.addEventListener(CACHE_CLEARED_EVENT, () => log.push("event"));
    await runCacheClear({
      setClearing: (on) => log.push(`clearing ${on}`),
      setStats: (s) => log.push(`stats ${s.entries} ${s.estimatedMB}`),
    });
    expect(log).toEqual(["clearing true", "event", "stats 0 0", "clearing false"]);
    expect((await getPersistentCacheStats()).entries).toBe(0);
  });

  it("skips the later steps on a failure and still ends the clear", async () => {
    vi.stubGlobal("localStorage", {
      get length(): number {
        throw new Error("storage gone");
      },
    });
    const log: string[] = [];
    win.addEventListener(CACHE_CLEARED_EVENT, () => log.push("event"));
    await runCacheClear({ setClearing: (on) => log.push(`clearing ${on}`), setStats: () => log.push("stats") });
    expect(log).toEqual(["clearing true", "clearing false"]);
  });
});
