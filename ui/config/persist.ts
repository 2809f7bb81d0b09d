// The record in local storage: the loader, the serializer (which never writes a
// secret), the save path with its workspace mirror, the debounced save and its
// flush, and the import of a configuration text.

import { isNumber, isObject, type Json } from "../platform/values";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { readKey, store, writeKey } from "../platform/storage";
import { defaultConfig, fallbackConfig } from "./defaults";
import { configFromImport, configFromStored, encodeFilters } from "./migrate";
import { ACTIVE_WORKSPACE_KEY, CONFIG_KEY, CONFIG_VERSION, DEFAULT_FONT_STACK, LAST_SESSION_ID, WORKSPACES_KEY, type AppConfig } from "./schema";
import { tabRules } from "./tabRules";

export const SAVE_DEBOUNCE_MS = 5000;

/** The stored record; the fallback record when none is usable, the default one on any failure. */
export function loadConfig(): AppConfig {
  try {
    // read unguarded: a storage error gives the default record, not the fallback one
    const s = store();
    const text = s ? s.getItem(CONFIG_KEY) : null;
    if (text) {
      const loaded = configFromStored(JSON.parse(text));
      if (loaded) return loaded;
    }
    return fallbackConfig(tabRules().readChartPresetStore());
  } catch {
    return defaultConfig();
  }
}

// ---------------------------------------------------------------------------
// Writing

/** Secrets live in the backend secret store; they never go into stored text. */
export function stripSecrets(config: Json): Json {
  const out: Json = { ...config };
  delete out.telegramBotToken;
  if (isObject(out.calendarSettings)) {
    const cal = { ...out.calendarSettings };
    delete cal.jblankedApiKey;
    out.calendarSettings = cal;
  }
  return out;
}

/** Compact JSON of exactly the stored fields, in their order, with their defaults; absent fields are left out. */
export function serializeConfig(config: AppConfig): string {
  const c = config;
  const or = <T>(v: unknown, d: T) => (v === undefined ? d : v);
  const orNull = <T>(v: unknown, d: T) => (v === undefined || v === null ? d : v);
  const out: Json = {
    version: c.version,
    appTheme: normalizeAppTheme(c.appTheme),
    appFontFamily: or(c.appFontFamily, DEFAULT_FONT_STACK),
    themeId: c.themeId,
    tabs: (Array.isArray(c.tabs) ? c.tabs : []).map((t) => ({ ...t, presetConfig: encodeFilters(t.presetConfig) })),
    layout: c.layout,
    layoutMode: "dockable",
    gridCols: or(c.gridCols, 2),
    gridRows: or(c.gridRows, 1),
    showCrosshair: c.showCrosshair !== false,
    crosshairStroke: c.crosshairStroke,
    crosshairStrokeThickness: c.crosshairStrokeThickness,
    crosshairLineType: c.crosshairLineType,
    showGrid: c.showGrid === true,
    showFractionalData: c.showFractionalData === true,
    chartFontSize: or(c.chartFontSize, 12),
    alertSounds: c.alertSounds !== false,
    autoSaveIntervalSec: or(c.autoSaveIntervalSec, 60),
    language: or(c.language, "ru"),
    defaultSymbol: orNull(c.defaultSymbol, "BTCUSDT"),
    defaultInterval: orNull(c.defaultInterval, "15m"),
    visualTemplates: or(c.visualTemplates, []),
    tabTemplates: or(c.tabTemplates, []),
    drawingStyleTemplates: or(c.drawingStyleTemplates, []),
    dockRoot: c.dockRoot,
    windowSize: c.windowSize,
    persistentCache: c.persistentCache !== false,
    telegramBotToken: c.telegramBotToken,
    telegramChatId: c.telegramChatId,
    telegramEnabled: c.telegramEnabled,
    telegramFilter: c.telegramFilter,
    calendarSettings: c.calendarSettings,
    watermark: c.watermark,
    connectors: c.connectors,
    recentSymbols: c.recentSymbols,
  };
  return JSON.stringify(stripSecrets(out));
}

/** Writes `ordvaneConfig` and mirrors the text into the active workspace and the hidden last-session record. */
export function saveConfig(config: AppConfig): void {
  const text = serializeConfig(config);
  if (!writeKey(CONFIG_KEY, text)) return;
  try {
    const listText = readKey(WORKSPACES_KEY);
    const list: unknown = listText === null ? [] : JSON.parse(listText);
    if (!Array.isArray(list)) return;
    const now = Date.now();
    const active = readKey(ACTIVE_WORKSPACE_KEY);
    if (active) {
      const i = list.findIndex((w) => isObject(w) && w.id === active);
      if (i >= 0) list[i] = { ...list[i], config: text, updatedAt: now };
    }
    const j = list.findIndex((w) => isObject(w) && w.id === LAST_SESSION_ID);
    const hidden = {
      id: LAST_SESSION_ID,
      name: LAST_SESSION_ID,
      config: text,
      createdAt: j >= 0 && isNumber(list[j].createdAt) ? list[j].createdAt : now,
      updatedAt: now,
    };
    if (j >= 0) list[j] = hidden;
    else list.push(hidden);
    writeKey(WORKSPACES_KEY, JSON.stringify(list));
  } catch {
    // the mirror is best effort; ordvaneConfig is written
  }
}

let pending: AppConfig | null = null;
let timer: ReturnType<typeof setTimeout> | null = null;

/** Saves SAVE_DEBOUNCE_MS after the last call, the latest record winning. */
export function saveConfigDebounced(config: AppConfig): void {
  pending = config;
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(() => {
    timer = null;
    const record = pending;
    pending = null;
    if (record) saveConfig(record);
  }, SAVE_DEBOUNCE_MS);
}

/** Runs a scheduled save at once; nothing when none is pending. */
export function flushConfigSave(): void {
  if (!pending) return;
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const record = pending;
  pending = null;
  saveConfig(record);
}

// ---------------------------------------------------------------------------
// Import

export function importOrdvaneConfigFromJson(text: string): AppConfig | null {
  try {
    const trimmed = text.trim().replace(/^\uFEFF/, "").trim();
    if (trimmed === "") return null;
    const s: unknown = JSON.parse(trimmed);
    const version = isObject(s) ? s.version : undefined;
    if (!isObject(s) || version !== CONFIG_VERSION) {
      console.warn("importOrdvaneConfigFromJson: version mismatch", { got: version, expected: CONFIG_VERSION });
      return null;
    }
    return configFromImport(s);
  } catch (e) {
    console.error("importOrdvaneConfigFromJson failed:", e);
    return null;
  }
}
