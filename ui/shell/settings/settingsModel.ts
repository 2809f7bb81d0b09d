// The settings panel's rules apart from its markup: which control writes which
// configuration field, the clamps of the number fields, the offered choices and
// the cache clearing sequence.

import { defaultWatermark } from "../../config/defaults";
import { DEFAULT_FONT_STACK, type AppConfig, type Watermark } from "../../config/schema";
import { clampedNumber } from "../../platform/widgets/numberText";
import { clearTickCache } from "../../connectors/tickSizes";
import { APP_THEME_IDS, appThemeLabel } from "../../platform/themes/appThemes";
import { clearPersistentPointCache, clearPointCacheScope, pointCacheStats, setPointCachePersistence, type PointCacheStats } from "../../chart/data/pointCache";

export const CACHE_CLEARED_EVENT = "ordvane-cache-cleared";
export const ARCHIVE_DB = "archive-clusters";
export const ARCHIVE_STORE = "days";
export const CLUSTER_INIT_PREFIX = "binance-cluster-init:";

/** Font stacks for `appFontFamily`: a dictionary key or a fixed label, and the stored value. */
export const FONT_CHOICES: readonly { label: string; labelKey?: string; value: string }[] = [
  { label: "", labelKey: "settings.fontDefault", value: DEFAULT_FONT_STACK },
  { label: "Inter", value: '"Inter", "Segoe UI", system-ui, -apple-system, sans-serif' },
  { label: "Segoe UI", value: '"Segoe UI", system-ui, -apple-system, sans-serif' },
  { label: "Roboto", value: '"Roboto", "Segoe UI", system-ui, -apple-system, sans-serif' },
  { label: "Manrope", value: '"Manrope", "Segoe UI", system-ui, -apple-system, sans-serif' },
  { label: "JetBrains Mono", value: '"JetBrains Mono", monospace' },
];

export const INTERVALS = ["1m", "5m", "15m", "30m", "1h", "4h", "1d", "1w"] as const;

export const WATERMARK_POSITIONS: readonly { value: string; labelKey: string }[] = [
  { value: "center", labelKey: "watermark.center" },
  { value: "top-left", labelKey: "watermark.topLeft" },
  { value: "top-right", labelKey: "watermark.topRight" },
  { value: "bottom-left", labelKey: "watermark.bottomLeft" },
  { value: "bottom-right", labelKey: "watermark.bottomRight" },
];

export const LANGUAGES: readonly { value: string; labelKey: string }[] = [
  { value: "ru", labelKey: "settings.langRu" },
  { value: "en", labelKey: "settings.langEn" },
];

type T = (key: string) => string;

export function themeOptions(t: T) {
  return APP_THEME_IDS.map((id) => ({ value: id, label: appThemeLabel(id, t) }));
}

export function fontOptions(t: T) {
  return FONT_CHOICES.map((f) => ({ value: f.value, label: f.labelKey ? t(f.labelKey) : f.label }));
}

/** The record with one field replaced; the panel keeps no copy of its own. */
export function withField<K extends keyof AppConfig>(config: AppConfig, key: K, value: AppConfig[K]): AppConfig {
  return { ...config, [key]: value };
}

export const chartFontSizeOf = (text: string) => clampedNumber(text, 8, 24, 12);
export const watermarkFontSizeOf = (text: string) => clampedNumber(text, 12, 200, 48);

export function watermarkOf(config: AppConfig): Watermark {
  return config.watermark ?? defaultWatermark();
}

/** The whole watermark object (or the default one) with one key replaced. */
export function withWatermarkKey<K extends keyof Watermark>(config: AppConfig, key: K, value: Watermark[K]): AppConfig {
  return { ...config, watermark: { ...watermarkOf(config), [key]: value } };
}

export const opacityPercent = (opacity: unknown) => Math.round((typeof opacity === "number" ? opacity : 0.06) * 100);
export const opacityFromPercent = (p: number) => p / 100;

/** A missing value counts as on, as in the store's rule. */
export const persistentCacheOn = (config: AppConfig) => config.persistentCache !== false;

/**
 * The statistics the cache section shows for the switch's state: none while it is
 * off or when the store cannot be asked. The section's effect runs before the
 * root's, so a switch just turned on is passed to the point cache here first;
 * otherwise the store would still answer as switched off ({entries 0}).
 */
export async function shownCacheStats(on: boolean): Promise<PointCacheStats | null> {
  if (!on) return null;
  setPointCachePersistence(true);
  try {
    return await pointCacheStats();
  } catch {
    return null;
  }
}

export function cacheStatsText(stats: PointCacheStats, t: T, lang: string): string {
  if (!(stats.entries > 0)) return t("settings.cacheEmpty");
  let text = t("settings.cacheEntries") + stats.entries.toLocaleString(lang);
  if (stats.estimatedMB > 0) text += ` · ~${stats.estimatedMB} MB`;
  return text;
}

function emptyArchiveDays(): Promise<void> {
  return new Promise((resolve) => {
    try {
      const req = indexedDB.open(ARCHIVE_DB, 1);
      req.onupgradeneeded = () => {
        if (!req.result.objectStoreNames.contains(ARCHIVE_STORE)) req.result.createObjectStore(ARCHIVE_STORE, { keyPath: "key" });
      };
      req.onerror = () => resolve();
      req.onsuccess = () => {
        const d = req.result;
        try {
          const tx = d.transaction(ARCHIVE_STORE, "readwrite");
          tx.objectStore(ARCHIVE_STORE).clear();
          tx.oncomplete = tx.onerror = tx.onabort = () => {
            d.close();
            resolve();
          };
        } catch {
          d.close();
          resolve();
        }
      };
    } catch {
      resolve();
    }
  });
}

interface EnumerableStore {
  readonly length: number;
  key(i: number): string | null;
  removeItem(key: string): void;
}

export function removeClusterInitKeys(store: EnumerableStore | undefined = globalThis.localStorage): void {
  if (!store) return;
  const doomed: string[] = [];
  for (let i = 0; i < store.length; i++) {
    const k = store.key(i);
    if (k && k.startsWith(CLUSTER_INIT_PREFIX)) doomed.push(k);
  }
  for (const k of doomed) store.removeItem(k);
}

export interface CacheClearHooks {
  setClearing(running: boolean): void;
  setStats(stats: PointCacheStats): void;
}

/** Empties every data cache, shows empty statistics and tells the charts to reload. */
export async function clearAllCaches(hooks: CacheClearHooks): Promise<void> {
  hooks.setClearing(true);
  try {
    clearPointCacheScope();
    clearTickCache();
    await clearPersistentPointCache().catch(() => {});
    await emptyArchiveDays();
    removeClusterInitKeys();
    hooks.setStats({ entries: 0, estimatedMB: 0 });
    window.dispatchEvent(new Event(CACHE_CLEARED_EVENT));
  } catch {
    // a failed step skips the rest without a message
  } finally {
    hooks.setClearing(false);
  }
}
