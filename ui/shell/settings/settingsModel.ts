// The settings panel's rules apart from its markup: which control writes which
// configuration field, the clamps of the number fields, the offered choices and
// the cache clearing sequence.

import { DEFAULT_FONT_STACK, defaultWatermark, type AppConfig } from "../config/configStore";
import { isObject, type Json } from "../config/storage";
import { APP_THEME_IDS, appThemeLabel } from "../themes/appThemes";
import { clearAllCaches, getPersistentCacheStats, setPersistentCache, type PersistentCacheStats } from "../../chart/data/pointCache";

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
export function withField(config: AppConfig, key: string, value: unknown): AppConfig {
  return { ...config, [key]: value } as AppConfig;
}

/** A number field's text clamped to lo..hi; not a number, empty or 0 gives the fallback. */
export function clampedNumber(text: string, lo: number, hi: number, fallback: number): number {
  const n = text.trim() === "" ? 0 : Number(text);
  if (!Number.isFinite(n) || n === 0) return fallback;
  return Math.min(hi, Math.max(lo, n));
}

/** A number field's text stored as typed, except that negative, not a number or empty gives 0. */
export function nonNegativeNumber(text: string): number {
  const n = text.trim() === "" ? NaN : Number(text);
  return Number.isFinite(n) && n >= 0 ? n : 0;
}

export const chartFontSizeOf = (text: string) => clampedNumber(text, 8, 24, 12);
export const watermarkFontSizeOf = (text: string) => clampedNumber(text, 12, 200, 48);

export function watermarkOf(config: AppConfig): Json {
  return isObject(config.watermark) ? config.watermark : defaultWatermark();
}

/** The whole watermark object (or the default one) with one key replaced. */
export function withWatermarkKey(config: AppConfig, key: string, value: unknown): AppConfig {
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
export async function shownCacheStats(on: boolean): Promise<PersistentCacheStats | null> {
  if (!on) return null;
  setPersistentCache(true);
  try {
    return await getPersistentCacheStats();
  } catch {
    return null;
  }
}

export function cacheStatsText(stats: PersistentCacheStats, t: T, lang: string): string {
  if (!(stats.entries > 0)) return t("settings.cacheEmpty");
  let text = t("settings.cacheEntries") + stats.entries.toLocaleString(lang);
  if (stats.estimatedMB > 0) text += ` · ~${stats.estimatedMB} MB`;
  return text;
}

export interface CacheClearHooks {
  setClearing(running: boolean): void;
  setStats(stats: PersistentCacheStats): void;
}

/** The clear button: empties every data cache (the charts reload on its event), then shows empty statistics. */
export async function runCacheClear(hooks: CacheClearHooks): Promise<void> {
  hooks.setClearing(true);
  try {
    await clearAllCaches();
    hooks.setStats({ entries: 0, estimatedMB: 0 });
  } catch {
    // a failed step skips the rest without a message
  } finally {
    hooks.setClearing(false);
  }
}

/** `calendarSettings` in full, with the stored values or their defaults, and one key replaced. */
export function withCalendarKey(config: AppConfig, key: string, value: unknown): AppConfig {
  const c = isObject(config.calendarSettings) ? config.calendarSettings : {};
  const next: Json = {
    enabled: c.enabled ?? false,
    showOnChart: c.showOnChart ?? true,
    minImpact: c.minImpact ?? "High",
    countries: c.countries ?? [],
    alertMinutesBefore: c.alertMinutesBefore ?? 5,
    subscribedEvents: c.subscribedEvents,
    jblankedApiKey: c.jblankedApiKey,
    [key]: value,
  };
  if (key === "jblankedApiKey" && !value) delete next.jblankedApiKey;
  return { ...config, calendarSettings: next };
}

/** The stored `telegramFilter` with one key replaced. */
export function withTelegramFilterKey(config: AppConfig, key: string, value: boolean): AppConfig {
  const f = isObject(config.telegramFilter) ? config.telegramFilter : {};
  return { ...config, telegramFilter: { ...f, [key]: value } };
}
