// The interface configuration record: defaults, the loader that normalises and
// migrates whatever local storage holds, the serializer, the save path with its
// workspace mirror, the debounced save and the import of a configuration text.
// Stored JSON is never trusted: every field is rebuilt when read.

import { normalizeAppTheme } from "../themes/appThemes";
import { defaultChartVisualConfig, loadChartPresetStore, resolvePresetId } from "../../chart/presets/chartPresets";
import { defaultDrawingSettings } from "../../drawing/drawingSettings";
import { defaultIndicatorSettings, normalizeIndicatorSettings } from "../../indicators/indicatorSettings";
import { isNumber, isObject, nonEmptyText, randomBase36, readKey, store, writeKey, type Json } from "./storage";

export const CONFIG_KEY = "ordvaneConfig";
export const WORKSPACES_KEY = "workspaces";
export const ACTIVE_WORKSPACE_KEY = "activeWorkspaceId";
export const LAST_SESSION_ID = "__last_session__";
export const DEFAULT_FONT_STACK = '"Exo 2", "Segoe UI", system-ui, -apple-system, sans-serif';
export const SAVE_DEBOUNCE_MS = 5000;

export type TabConfig = Json & {
  id: string;
  type: string;
  symbol: string;
  interval: string;
  presetId: string;
  presetConfig: Json;
  label?: string;
};

export type AppConfig = Json & {
  version: 2;
  tabs: TabConfig[];
};

export const TAB_TYPES = [
  "chart",
  "indicator-widget-tab",
  "liquidation-maps-tab",
  "notifications-tab",
  "economic-calendar-tab",
  "dom-tab",
  "profiles-tab",
] as const;

const LIQUIDATION_SITES = ["kuvrel", "coinglass", "counterflow", "coinperps"];
const LINE_TYPES = ["solid", "dash", "dot"];
const WATERMARK_POSITIONS = ["center", "top-left", "top-right", "bottom-left", "bottom-right"];

function oneCellLayout(): Json[] {
  return [{ i: "pane-0", x: 0, y: 0, w: 12, h: 12, tabId: "tab-0" }];
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const textOr = (v: unknown, d: string) => (typeof v === "string" ? v : d);
const copy = <T>(v: T): T => structuredClone(v);

// ---------------------------------------------------------------------------
// Defaults

export function defaultTab(id: string): TabConfig {
  return {
    id,
    type: "chart",
    connectorId: "streaming",
    symbol: "BTCUSDT",
    interval: "15m",
    presetId: "bid-ask-delta-profile",
    zoomLock: false,
    historyDays: 3,
    presetConfig: {
      tickSize: 150,
      themeId: "mod-dark-game-cyberpunk",
      clusterValues: {
        proportionType: "day",
        showMaximum: false,
        showPoc: false,
        clusterGradientEnabled: true,
        cornerRadius: 3,
        borderType: "colored-candle",
      },
    },
    indicatorSettings: defaultIndicatorSettings(),
    drawingSettings: defaultDrawingSettings(),
    drawingShapes: [],
    alerts: [],
    label: "График 1",
  };
}

export function defaultWatermark(): Json {
  return {
    enabled: true,
    showSymbol: true,
    showInterval: true,
    showExchange: true,
    showDate: false,
    position: "center",
    opacity: 0.06,
    color: "#ffffff",
    fontSize: 48,
  };
}

export function defaultConfig(): AppConfig {
  return {
    version: 2,
    appTheme: "moderate-dark",
    appFontFamily: DEFAULT_FONT_STACK,
    themeId: "mod-dark-game-cyberpunk",
    tabs: [defaultTab("tab-0")],
    layout: oneCellLayout(),
    layoutMode: "dockable",
    showCrosshair: true,
    showGrid: false,
    chartFontSize: 12,
    alertSounds: true,
    autoSaveIntervalSec: 60,
    language: "ru",
    defaultSymbol: "BTCUSDT",
    defaultInterval: "15m",
    visualTemplates: [],
    tabTemplates: [],
    drawingStyleTemplates: [],
    persistentCache: true,
    watermark: defaultWatermark(),
  };
}

function fallbackConfig(): AppConfig {
  const store = loadChartPresetStore();
  const presetId = resolvePresetId(store.presetId, "candles");
  const visual = store.presets[presetId];
  const tab: TabConfig = {
    id: "tab-0",
    type: "chart",
    connectorId: "streaming",
    symbol: "BTCUSDT",
    interval: "15m",
    presetId,
    presetConfig: isObject(visual) ? copy(visual) : {},
    indicatorSettings: defaultIndicatorSettings(),
    drawingSettings: defaultDrawingSettings(),
    drawingShapes: [],
    alerts: [],
    label: "График 1",
  };
  return {
    version: 2,
    appTheme: "dark",
    appFontFamily: DEFAULT_FONT_STACK,
    themeId: store.themeId || "dark",
    tabs: [tab],
    layout: oneCellLayout(),
    visualTemplates: [],
  };
}

// ---------------------------------------------------------------------------
// Value-filter bounds: infinities cannot go through JSON, so they travel as texts.

function decodeFilters(presetConfig: Json): Json {
  const filters = presetConfig.valueFilters;
  if (!Array.isArray(filters)) return presetConfig;
  const bound = (v: unknown, mark: string, inf: number) => {
    if (v === mark || v === undefined || v === null) return inf;
    return Number(v);
  };
  return {
    ...presetConfig,
    valueFilters: filters.map((f) =>
      isObject(f)
        ? { ...f, minValue: bound(f.minValue, "__neg_inf", -Infinity), maxValue: bound(f.maxValue, "__inf", Infinity) }
        : f,
    ),
  };
}

function encodeFilters(presetConfig: unknown): Json {
  if (!isObject(presetConfig)) return {};
  const filters = presetConfig.valueFilters;
  if (!Array.isArray(filters)) return presetConfig;
  return {
    ...presetConfig,
    valueFilters: filters.map((f) => {
      if (!isObject(f)) return f;
      const out: Json = { ...f };
      if (f.minValue === -Infinity) out.minValue = "__neg_inf";
      if (f.maxValue === Infinity) out.maxValue = "__inf";
      return out;
    }),
  };
}

// ---------------------------------------------------------------------------
// Tabs

function visibleRange(v: unknown): Json | undefined {
  if (!isObject(v) || !isObject(v.x) || !isObject(v.y)) return undefined;
  const ok = (r: Json) => isNumber(r.min) && isNumber(r.max) && r.min < r.max;
  if (!ok(v.x) || !ok(v.y)) return undefined;
  return { x: { min: v.x.min, max: v.x.max }, y: { min: v.y.min, max: v.y.max } };
}

const isFavorite = (e: unknown): e is Json => isObject(e) && typeof e.id === "string" && e.type !== undefined && e.type !== null;

/** The stored favourites as they are; the older list only reduced to {id, type}. */
function favoriteTools(current: unknown, legacy: unknown): Json[] | undefined {
  if (Array.isArray(current)) return current.filter(isFavorite);
  if (Array.isArray(legacy)) return legacy.filter(isFavorite).map((e) => ({ id: e.id, type: e.type }));
  return undefined;
}

export function normalizeTab(stored: unknown): TabConfig {
  const s: Json = isObject(stored) ? stored : {};
  let type = s.type === "tpo-tab" ? "profiles-tab" : s.type;
  if (!(TAB_TYPES as readonly unknown[]).includes(type)) type = "chart";
  const connector = nonEmptyText(s.connectorId);
  const presetConfig = isObject(s.presetConfig) ? decodeFilters(copy(s.presetConfig)) : {};
  const tab: TabConfig = {
    id: typeof s.id === "string" ? s.id : `tab-${Date.now()}`,
    type: type as string,
    symbol: textOr(s.symbol, "BTCUSDT"),
    connectorId: connector === "zuv" ? "streaming" : connector,
    exchange: nonEmptyText(s.exchange),
    interval: textOr(s.interval, "15m"),
    presetId: resolvePresetId(s.presetId, "candles"),
    zoomLock: s.zoomLock === true,
    presetConfig,
    indicatorSettings: normalizeIndicatorSettings(s.indicatorSettings),
    drawingSettings: {
      ...defaultDrawingSettings(),
      ...(isObject(s.drawingSettings) ? s.drawingSettings : {}),
      enabled: false,
      hideObjects: false,
      tool: "cursor",
    },
    drawingShapes: Array.isArray(s.drawingShapes) ? s.drawingShapes : [],
    lastAppliedStylesByTool: isObject(s.lastAppliedStylesByTool) ? s.lastAppliedStylesByTool : undefined,
    favoriteDrawingTools: favoriteTools(s.favoriteDrawingTools, s.favoriteDrawingStyles),
    alerts: Array.isArray(s.alerts) ? s.alerts : [],
    clusterAlerts: Array.isArray(s.clusterAlerts) ? s.clusterAlerts : undefined,
    label: s.label !== undefined && s.label !== null && String(s.label) !== "" ? String(s.label) : undefined,
  };
  if (type === "liquidation-maps-tab" && Array.isArray(s.liquidationMapsSelected)) {
    const sites = s.liquidationMapsSelected.filter((x) => LIQUIDATION_SITES.includes(x as string));
    if (sites.length > 0) tab.liquidationMapsSelected = sites;
  }
  if (type === "profiles-tab") {
    tab.profilesMode = s.profilesMode ?? "tpo";
    for (const k of ["tpoSettings", "volumeProfileSessionSettings", "deltaProfileSessionSettings"])
      if (isObject(s[k])) tab[k] = s[k];
  }
  tab.chartVisibleRange = visibleRange(s.chartVisibleRange);
  if (isNumber(s.historyDays) && s.historyDays >= 1 && s.historyDays <= 365) tab.historyDays = Math.round(s.historyDays);
  if (isObject(s.domSettings)) tab.domSettings = s.domSettings;
  if (s.hideAllIndicators === true) tab.hideAllIndicators = true;
  return dropUndefined(tab);
}

function dropUndefined<T extends Json>(o: T): T {
  for (const k of Object.keys(o)) if (o[k] === undefined) delete o[k];
  return o;
}

function migrateCrosshair(tab: TabConfig, record: Json): TabConfig {
  if (isObject(tab.presetConfig.crosshair)) return tab;
  const lineType = record.crosshairLineType;
  return {
    ...tab,
    presetConfig: {
      ...tab.presetConfig,
      crosshair: {
        show: record.showCrosshair !== false,
        color: typeof record.crosshairStroke === "string" ? record.crosshairStroke : "",
        thickness: isNumber(record.crosshairStrokeThickness) ? record.crosshairStrokeThickness : 1,
        lineType: LINE_TYPES.includes(lineType as string) ? lineType : "solid",
      },
    },
  };
}

const TAB_WORDS: Record<string, string> = {
  "indicator-widget-tab": "Виджет индикаторов",
  "liquidation-maps-tab": "Карты ликвидаций",
  "profiles-tab": "TPO",
};
const NUMBERED_LABEL = /^(График|Виджет индикаторов|Карты ликвидаций|TPO)\s*(\d+)/;

export function ensureUniqueTabLabels<T extends { type?: unknown; label?: unknown }>(tabs: T[]): T[] {
  let largest = 0;
  for (const t of tabs) {
    const m = typeof t.label === "string" ? NUMBERED_LABEL.exec(t.label) : null;
    if (m) largest = Math.max(largest, Number(m[2]));
  }
  const given = new Set<string>();
  return tabs.map((tab, index) => {
    const word = TAB_WORDS[tab.type as string] ?? "График";
    let label = typeof tab.label === "string" ? tab.label.trim() : "";
    if (label === "") label = `${word} ${index + 1}`;
    if (given.has(label)) {
      if (NUMBERED_LABEL.test(label)) {
        label = `${word} ${largest + given.size}`;
      } else {
        let k = 2;
        while (given.has(`${label} (${k})`)) k++;
        label = `${label} (${k})`;
      }
    }
    given.add(label);
    return { ...tab, label };
  });
}

// ---------------------------------------------------------------------------
// Nested records

function normalizeCalendar(v: unknown): Json | undefined {
  if (!isObject(v)) return undefined;
  return dropUndefined({
    enabled: v.enabled === true,
    showOnChart: v.showOnChart !== false,
    minImpact: ["High", "Medium", "Low"].includes(v.minImpact as string) ? v.minImpact : "High",
    countries: Array.isArray(v.countries) ? v.countries : [],
    alertMinutesBefore: isNumber(v.alertMinutesBefore) ? v.alertMinutesBefore : 5,
    subscribedEvents: Array.isArray(v.subscribedEvents) ? v.subscribedEvents : [],
    jblankedApiKey: typeof v.jblankedApiKey === "string" ? v.jblankedApiKey : undefined,
  });
}

function normalizeWatermark(v: unknown): Json | undefined {
  if (!isObject(v)) return undefined;
  return dropUndefined({
    enabled: v.enabled !== false,
    showSymbol: v.showSymbol !== false,
    showInterval: v.showInterval !== false,
    showExchange: v.showExchange !== false,
    showDate: v.showDate === true,
    position: WATERMARK_POSITIONS.includes(v.position as string) ? v.position : "center",
    opacity: isNumber(v.opacity) ? clamp(v.opacity, 0, 1) : 0.06,
    color: typeof v.color === "string" ? v.color : "#ffffff",
    fontSize: isNumber(v.fontSize) ? clamp(v.fontSize, 8, 200) : 48,
    customText: typeof v.customText === "string" ? v.customText : undefined,
  });
}

function normalizeConnectors(v: unknown): Json[] | undefined {
  if (!Array.isArray(v) || v.length === 0) return undefined;
  const used = v.some((c) => isObject(c) && (c.enabled === true || c.apiKey || c.endpoint));
  return used ? v : undefined;
}

function normalizeRecent(v: unknown): Json[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v
    .filter((e) => isObject(e) && typeof e.ticker === "string" && typeof e.connectorId === "string")
    .slice(0, 20)
    .map((e) => ({ ticker: e.ticker, connectorId: e.connectorId, ts: isNumber(e.ts) ? e.ts : 0 }));
}

const idText = (v: unknown, prefix: string) =>
  v !== undefined && v !== null ? String(v) : `${prefix}-${Date.now()}-${randomBase36(6)}`;

function normalizeVisualTemplates(v: unknown): Json[] {
  if (!Array.isArray(v)) return [];
  const d = defaultChartVisualConfig();
  return v.filter(isObject).map((e) => ({
    id: idText(e.id, "vt"),
    name: e.name !== undefined && e.name !== null ? String(e.name) : "Шаблон",
    themeId: e.themeId !== undefined && e.themeId !== null ? String(e.themeId) : "dark",
    colorOverrides: e.colorOverrides ?? {},
    clusterValues: e.clusterValues ?? copy(d.clusterValues),
    crosshair: e.crosshair ?? copy(d.crosshair),
    candleStyle: e.candleStyle ?? copy(d.candleStyle),
  }));
}

function normalizeTabTemplates(v: unknown): Json[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((e): e is Json => isObject(e) && typeof e.name === "string")
    .map((e) => {
      const profiles = e.type === "profiles-tab";
      return dropUndefined({
        id: idText(e.id, "tt"),
        name: e.name,
        type: profiles ? "profiles-tab" : "chart",
        presetId: e.presetId ?? (profiles ? "volume-profile" : "candles"),
        presetConfig: isObject(e.presetConfig) ? e.presetConfig : {},
        indicatorSettings: isObject(e.indicatorSettings) ? e.indicatorSettings : defaultIndicatorSettings(),
        drawingSettings: isObject(e.drawingSettings) ? e.drawingSettings : undefined,
        tpoSettings: profiles && isObject(e.tpoSettings) ? e.tpoSettings : undefined,
      });
    });
}

function normalizeStyleTemplates(v: unknown): Json[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((e): e is Json => isObject(e) && typeof e.name === "string")
    .map((e) => ({ id: idText(e.id, "dst"), name: e.name, style: isObject(e.style) ? e.style : {} }));
}

function normalizeWindowSize(v: unknown): Json | undefined {
  if (!isObject(v)) return undefined;
  const fin = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
  if (!fin(v.w) || !fin(v.h) || v.w < 400 || v.h < 300) return undefined;
  return { w: v.w, h: v.h, x: fin(v.x) ? v.x : 100, y: fin(v.y) ? v.y : 100 };
}

// ---------------------------------------------------------------------------
// Loading

function prepareTabs(list: unknown[], record: Json): TabConfig[] {
  return ensureUniqueTabLabels(list.map((t) => migrateCrosshair(normalizeTab(t), record)));
}

/** The fields that loading and import read alike. */
function readCommon(s: Json, tabs: TabConfig[]): AppConfig {
  return dropUndefined({
    version: 2 as const,
    appTheme: normalizeAppTheme(s.appTheme),
    appFontFamily: typeof s.appFontFamily === "string" && s.appFontFamily.trim() !== "" ? s.appFontFamily : DEFAULT_FONT_STACK,
    themeId: typeof s.themeId === "string" && s.themeId !== "" ? s.themeId : "dark",
    tabs,
    layout: Array.isArray(s.layout) && s.layout.length > 0 ? s.layout : oneCellLayout(),
    layoutMode: "dockable",
    gridCols: isNumber(s.gridCols) ? s.gridCols : 2,
    gridRows: isNumber(s.gridRows) ? s.gridRows : 1,
    showCrosshair: s.showCrosshair !== false,
    crosshairStroke: typeof s.crosshairStroke === "string" ? s.crosshairStroke : undefined,
    crosshairStrokeThickness: isNumber(s.crosshairStrokeThickness) ? s.crosshairStrokeThickness : undefined,
    crosshairLineType: LINE_TYPES.includes(s.crosshairLineType as string) ? s.crosshairLineType : undefined,
    showGrid: s.showGrid === true,
    showFractionalData: s.showFractionalData === true,
    chartFontSize: isNumber(s.chartFontSize) ? s.chartFontSize : 12,
    alertSounds: s.alertSounds !== false,
    autoSaveIntervalSec: isNumber(s.autoSaveIntervalSec) ? s.autoSaveIntervalSec : 60,
    language: s.language === "en" ? "en" : "ru",
    defaultSymbol: s.defaultSymbol ?? "BTCUSDT",
    defaultInterval: s.defaultInterval ?? "15m",
    visualTemplates: normalizeVisualTemplates(s.visualTemplates),
    tabTemplates: normalizeTabTemplates(s.tabTemplates),
    drawingStyleTemplates: normalizeStyleTemplates(s.drawingStyleTemplates),
    dockRoot: s.dockRoot,
    windowSize: normalizeWindowSize(s.windowSize),
    telegramBotToken: typeof s.telegramBotToken === "string" ? s.telegramBotToken : undefined,
    telegramChatId: typeof s.telegramChatId === "string" ? s.telegramChatId : undefined,
    telegramEnabled: s.telegramEnabled === true,
    telegramFilter: isObject(s.telegramFilter) ? s.telegramFilter : undefined,
    calendarSettings: normalizeCalendar(s.calendarSettings),
  });
}

/** Builds the record from a parsed stored value; none when it is not a usable version-2 record. */
export function configFromStored(s: unknown): AppConfig | null {
  if (!isObject(s) || s.version !== 2 || !Array.isArray(s.tabs) || s.tabs.length === 0) return null;
  const record = readCommon(s, prepareTabs(s.tabs, s));
  return dropUndefined({
    ...record,
    persistentCache: s.persistentCache !== false,
    watermark: normalizeWatermark(s.watermark),
    connectors: normalizeConnectors(s.connectors),
    recentSymbols: normalizeRecent(s.recentSymbols),
  });
}

export function loadConfig(): AppConfig {
  try {
    // read unguarded: a storage error gives the default record, not the fallback one
    const s = store();
    const text = s ? s.getItem(CONFIG_KEY) : null;
    if (text) {
      const loaded = configFromStored(JSON.parse(text));
      if (loaded) return loaded;
    }
    return fallbackConfig();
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

export function serializeConfig(config: AppConfig): string {
  const c = config as Json;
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
    const s = JSON.parse(trimmed);
    const version = isObject(s) ? s.version : undefined;
    if (version !== 2) {
      console.warn("importOrdvaneConfigFromJson: version mismatch", { got: version, expected: 2 });
      return null;
    }
    const tabs = Array.isArray(s.tabs) ? prepareTabs(s.tabs, s) : prepareTabs([defaultTab("tab-0")], s);
    return readCommon(s, tabs);
  } catch (e) {
    console.error("importOrdvaneConfigFromJson failed:", e);
    return null;
  }
}

// ---------------------------------------------------------------------------
// New tabs

export function defaultTicksPerRow(symbol?: string | null): number {
  if (!symbol) return 5;
  const up = symbol.toUpperCase();
  return up.startsWith("BTC") || up.startsWith("ETH") ? 200 : 5;
}

export interface CreateTabOptions {
  templateId?: string;
  type?: string;
  defaultSymbol?: string;
  defaultInterval?: string;
  presetId?: string;
  defaultThemeId?: string;
}

const CREATABLE = ["indicator-widget-tab", "liquidation-maps-tab", "profiles-tab", "notifications-tab", "economic-calendar-tab", "dom-tab"];

export function createTab(options: CreateTabOptions, templates: Json[] = []): TabConfig {
  const id = `tab-${Date.now()}-${randomBase36(7)}`;
  const template = options.templateId !== undefined ? templates.find((t) => t.id === options.templateId) : undefined;
  const kind = template
    ? (template.type as string)
    : CREATABLE.includes(options.type as string)
      ? (options.type as string)
      : "chart";
  const base = defaultTab(id);
  if (kind === "dom-tab" || kind === "economic-calendar-tab" || kind === "notifications-tab")
    return { ...base, type: kind, label: "" };
  if (kind === "liquidation-maps-tab") return { ...base, type: kind, label: "", liquidationMapsSelected: [] };
  const symbol = options.defaultSymbol || "BTCUSDT";
  const interval = options.defaultInterval || "15m";
  if (kind === "profiles-tab") {
    const t = template?.type === "profiles-tab" ? template : undefined;
    return {
      ...base,
      type: "profiles-tab",
      symbol,
      interval,
      label: "",
      presetId: (t?.presetId as string) ?? "volume-profile",
      presetConfig: (t?.presetConfig as Json) ?? base.presetConfig,
      indicatorSettings: t?.indicatorSettings ?? base.indicatorSettings,
      drawingSettings: t?.drawingSettings ?? base.drawingSettings,
      tpoSettings: t?.tpoSettings ?? {
        themeId: options.defaultThemeId || "mod-dark-game-cyberpunk",
        general: {
          ticksPerRow: defaultTicksPerRow(symbol),
          blockColorMode: "brightness",
          highlightStartEnd: true,
          showLetters: false,
          hideText: false,
          profileSpacing: 0,
        },
        session: { period: "daily" },
        poc: { show: true, thickness: 1, nakedExtension: true },
        valueArea: { show: true, percent: 0.7, showRays: false, nakedExtension: false, fill: false },
        singlePrints: { show: true },
        poorHighLow: { show: false, nakedExtension: false },
        initialBalance: { show: false, candleCount: 2 },
      },
    };
  }
  const t = template && template.type !== "profiles-tab" ? template : undefined;
  return {
    ...base,
    type: kind,
    symbol,
    interval,
    label: "",
    presetId: (t?.presetId as string) ?? options.presetId ?? "bid-ask-delta-profile",
    presetConfig: (t?.presetConfig as Json) ?? base.presetConfig,
    indicatorSettings: t?.indicatorSettings ?? base.indicatorSettings,
    drawingSettings: t?.drawingSettings ?? base.drawingSettings,
  };
}
