import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultConfig, defaultWatermark } from "../../config/defaults";
import { type AppConfig } from "../../config/schema";
import { getCachedTickSize, primeTickCache } from "../../connectors/tickSizes";
import { makeTranslate } from "../../platform/i18n/translate";
import { memoryPointCache, pendingPointWrites, pointCacheStats, setPointCachePersistence, setPointCacheScope } from "../../chart/data/pointCache";
import {
  CACHE_CLEARED_EVENT,
  cacheStatsText,
  chartFontSizeOf,
  clearAllCaches,
  opacityFromPercent,
  opacityPercent,
  persistentCacheOn,
  shownCacheStats,
  watermarkFontSizeOf,
  withField,
  withWatermarkKey,
} from "./settingsModel";
import { nonNegativeNumber } from "../../platform/widgets/numberText";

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

function openDb(name: string, store: string, keyPath?: string): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const req = indexedDB.open(name, 1);
    req.onupgradeneeded = () => req.result.createObjectStore(store, keyPath ? { keyPath } : undefined);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function put(name: string, store: string, keyPath: string | undefined, rows: [unknown, unknown][]) {
  const d = await openDb(name, store, keyPath);
  await new Promise<void>((resolve) => {
    const tx = d.transaction(store, "readwrite");
    for (const [k, v] of rows) keyPath ? tx.objectStore(store).put(v) : tx.objectStore(store).put(v, k as IDBValidKey);
    tx.oncomplete = () => resolve();
  });
  d.close();
}

async function count(name: string, store: string): Promise<number> {
  const d = await openDb(name, store);
  const n = await new Promise<number>((resolve) => {
    const req = d.transaction(store, "readonly").objectStore(store).count();
    req.onsuccess = () => resolve(req.result);
  });
  d.close();
  return n;
}

function memoryStorage(): Storage {
  const m = new Map<string, string>();
  return {
    get length() {
      return m.size;
    },
    key: (i: number) => [...m.keys()][i] ?? null,
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
    clear: () => m.clear(),
  };
}

describe("cache clearing", () => {
  let win: EventTarget;
  beforeEach(() => {
    win = new EventTarget();
    vi.stubGlobal("window", win);
    vi.stubGlobal("localStorage", memoryStorage());
    setPointCachePersistence(true);
    setPointCacheScope("ws1");
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    memoryPointCache.clear();
  });

  it("counts the persistent records and answers zero while persistence is off", async () => {
    await put("zuv-cache", "points", undefined, [["a", 1], ["b", 2], ["c", 3]]);
    expect((await pointCacheStats()).entries).toBe(3);
    setPointCachePersistence(false);
    expect(await pointCacheStats()).toEqual({ entries: 0, estimatedMB: 0 });
  });

  it("a switch just turned on shows the stored records, one turned off none", async () => {
    const before = (await pointCacheStats()).entries;
    await put("zuv-cache", "points", undefined, [["on-1", 1], ["on-2", 2]]);
    setPointCachePersistence(false); // the root has not heard of the change yet
    expect((await shownCacheStats(true))?.entries).toBe(before + 2);
    expect(await shownCacheStats(false)).toBeNull();
  });

  it("empties every cache of the scope, shows empty statistics and raises the event last", async () => {
    await put("zuv-cache", "points", undefined, [["a", 1], ["b", 2]]);
    await put("archive-clusters", "days", "key", [[null, { key: "d1" }]]);
    localStorage.setItem("binance-cluster-init:BTCUSDT", "1");
    localStorage.setItem("binance-cluster-init:ETHUSDT", "1");
    localStorage.setItem("ordvaneConfig", "{}");
    memoryPointCache.set("ws1|candles|BTCUSDT", 1);
    memoryPointCache.set("ws1|heatmap|BTCUSDT", 1);
    memoryPointCache.set("ws2|candles|BTCUSDT", 1);
    pendingPointWrites.set("p", 1);
    primeTickCache([{ ticker: "BTCUSDT", connectorId: "zuv", displayName: "BTCUSDT", baseTick: 0.5, category: "crypto-futures" }]);

    const log: string[] = [];
    win.addEventListener(CACHE_CLEARED_EVENT, () => log.push("event"));
    await clearAllCaches({
      setClearing: (on) => log.push(`clearing ${on}`),
      setStats: (s) => log.push(`stats ${s.entries} ${s.estimatedMB}`),
    });

    expect(log).toEqual(["clearing true", "stats 0 0", "event", "clearing false"]);
    expect(await count("zuv-cache", "points")).toBe(0);
    expect(await count("archive-clusters", "days")).toBe(0);
    expect(localStorage.getItem("binance-cluster-init:BTCUSDT")).toBeNull();
    expect(localStorage.getItem("binance-cluster-init:ETHUSDT")).toBeNull();
    expect(localStorage.getItem("ordvaneConfig")).toBe("{}");
    expect([...memoryPointCache.keys()]).toEqual(["ws2|candles|BTCUSDT"]);
    expect(pendingPointWrites.size).toBe(0);
    expect(getCachedTickSize("zuv", "BTCUSDT")).toBeUndefined();
  });

  it("skips the later steps on a failure and still ends the clear", async () => {
    vi.stubGlobal("localStorage", {
      get length(): number {
        throw new Error("storage gone");
      },
    });
    const log: string[] = [];
    win.addEventListener(CACHE_CLEARED_EVENT, () => log.push("event"));
    await clearAllCaches({ setClearing: (on) => log.push(`clearing ${on}`), setStats: () => log.push("stats") });
    expect(log).toEqual(["clearing true", "clearing false"]);
  });
});
