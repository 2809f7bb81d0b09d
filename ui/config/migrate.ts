// From a parsed stored value to a typed record. Stored JSON is never trusted: every
// field is rebuilt by its rule, older forms are migrated (tab kinds, connector ids,
// preset ids, the global crosshair, favourite drawing styles) and a value that does
// not fit its declared type is treated as absent. Nothing here touches storage.

import { isNumber, isObject, nonEmptyText, randomBase36, type Json } from "../platform/values";
import { normalizeAppTheme } from "../platform/themes/appThemes";
import { defaultTab, oneCellLayout } from "./defaults";
import {
  CALENDAR_IMPACTS,
  CONFIG_VERSION,
  DEFAULT_FONT_STACK,
  LINE_TYPES,
  LIQUIDATION_SITES,
  TAB_TYPES,
  TELEGRAM_FILTER_KEYS,
  WATERMARK_POSITIONS,
  type AppConfig,
  type CalendarImpact,
  type CalendarSettings,
  type ConnectorConfig,
  type DockNode,
  type DrawingStyleTemplate,
  type FavoriteDrawingTool,
  type GridCell,
  type LineType,
  type LiquidationSite,
  type FavoriteSymbol,
  type RecentSymbol,
  type StoredObject,
  type TabConfig,
  type TabTemplate,
  type TabType,
  type TelegramFilter,
  type VisibleRange,
  type VisualTemplate,
  type Watermark,
  type WatermarkPosition,
  type WindowSize,
} from "./schema";
import { tabRules } from "./tabRules";
import { ensureUniqueTabLabels } from "./tabs";

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const textOr = (v: unknown, d: string) => (typeof v === "string" ? v : d);
const isText = (v: unknown): v is string => typeof v === "string";
const oneOf = <T extends string>(list: readonly T[], v: unknown): v is T => (list as readonly unknown[]).includes(v);
const objectOr = (v: unknown, d: StoredObject): StoredObject => (isObject(v) ? v : d);
const objects = (v: unknown[]): StoredObject[] => v.filter(isObject);
const texts = (v: unknown[]): string[] => v.filter(isText);

function dropUndefined<T extends object>(o: T): T {
  const r = o as Record<string, unknown>;
  for (const k of Object.keys(r)) if (r[k] === undefined) delete r[k];
  return o;
}

// ---------------------------------------------------------------------------
// Value-filter bounds: infinities cannot go through JSON, so they travel as texts.

function decodeFilters(presetConfig: StoredObject): StoredObject {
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

/** The writing side of `decodeFilters`; an absent or odd configuration is written as an empty object. */
export function encodeFilters(presetConfig: unknown): StoredObject {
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

function visibleRange(v: unknown): VisibleRange | undefined {
  if (!isObject(v) || !isObject(v.x) || !isObject(v.y)) return undefined;
  const ok = (r: Json): r is { min: number; max: number } => isNumber(r.min) && isNumber(r.max) && r.min < r.max;
  if (!ok(v.x) || !ok(v.y)) return undefined;
  return { x: { min: v.x.min, max: v.x.max }, y: { min: v.y.min, max: v.y.max } };
}

const isFavorite = (e: unknown): e is FavoriteDrawingTool & Json => isObject(e) && isText(e.id) && isText(e.type);

/** The stored favourites as they are; the older list only reduced to {id, type}. */
function favoriteTools(current: unknown, legacy: unknown): FavoriteDrawingTool[] | undefined {
  if (Array.isArray(current)) return current.filter(isFavorite);
  if (Array.isArray(legacy)) return legacy.filter(isFavorite).map((e) => ({ id: e.id, type: e.type }));
  return undefined;
}

function tabType(v: unknown): TabType {
  const type = v === "tpo-tab" ? "profiles-tab" : v;
  return oneOf(TAB_TYPES, type) ? type : "chart";
}

export function normalizeTab(stored: unknown): TabConfig {
  const rules = tabRules();
  const s: Json = isObject(stored) ? stored : {};
  const type = tabType(s.type);
  const connector = nonEmptyText(s.connectorId);
  const tab: TabConfig = {
    id: isText(s.id) ? s.id : `tab-${Date.now()}`,
    type,
    symbol: textOr(s.symbol, "BTCUSDT"),
    connectorId: connector === "zuv" ? "streaming" : connector,
    exchange: nonEmptyText(s.exchange),
    interval: textOr(s.interval, "15m"),
    presetId: rules.normalizePresetId(s.presetId, "candles"),
    zoomLock: s.zoomLock === true,
    presetConfig: isObject(s.presetConfig) ? decodeFilters(structuredClone(s.presetConfig)) : {},
    indicatorSettings: rules.normalizeIndicatorSettings(s.indicatorSettings),
    drawingSettings: {
      ...rules.defaultDrawingSettings(),
      ...(isObject(s.drawingSettings) ? s.drawingSettings : {}),
      enabled: false,
      hideObjects: false,
      tool: "cursor",
    },
    drawingShapes: Array.isArray(s.drawingShapes) ? objects(s.drawingShapes) : [],
    lastAppliedStylesByTool: isObject(s.lastAppliedStylesByTool) ? s.lastAppliedStylesByTool : undefined,
    favoriteDrawingTools: favoriteTools(s.favoriteDrawingTools, s.favoriteDrawingStyles),
    alerts: Array.isArray(s.alerts) ? objects(s.alerts) : [],
    clusterAlerts: Array.isArray(s.clusterAlerts) ? objects(s.clusterAlerts) : undefined,
    label: s.label !== undefined && s.label !== null && String(s.label) !== "" ? String(s.label) : undefined,
  };
  if (type === "liquidation-maps-tab" && Array.isArray(s.liquidationMapsSelected)) {
    const sites = s.liquidationMapsSelected.filter((x): x is LiquidationSite => oneOf(LIQUIDATION_SITES, x));
    if (sites.length > 0) tab.liquidationMapsSelected = sites;
  }
  if (type === "profiles-tab") {
    tab.profilesMode = textOr(s.profilesMode, "tpo");
    if (isObject(s.tpoSettings)) tab.tpoSettings = s.tpoSettings;
    if (isObject(s.volumeProfileSessionSettings)) tab.volumeProfileSessionSettings = s.volumeProfileSessionSettings;
    if (isObject(s.deltaProfileSessionSettings)) tab.deltaProfileSessionSettings = s.deltaProfileSessionSettings;
  }
  tab.chartVisibleRange = visibleRange(s.chartVisibleRange);
  if (isNumber(s.historyDays) && s.historyDays >= 1 && s.historyDays <= 365) tab.historyDays = Math.round(s.historyDays);
  if (isObject(s.domSettings)) tab.domSettings = s.domSettings;
  if (s.hideAllIndicators === true) tab.hideAllIndicators = true;
  return dropUndefined(tab);
}

/** A tab without a crosshair of its own gets one from the stored record's global crosshair fields. */
function migrateCrosshair(tab: TabConfig, record: Json): TabConfig {
  if (isObject(tab.presetConfig.crosshair)) return tab;
  const lineType = record.crosshairLineType;
  return {
    ...tab,
    presetConfig: {
      ...tab.presetConfig,
      crosshair: {
        show: record.showCrosshair !== false,
        color: isText(record.crosshairStroke) ? record.crosshairStroke : "",
        thickness: isNumber(record.crosshairStrokeThickness) ? record.crosshairStrokeThickness : 1,
        lineType: oneOf(LINE_TYPES, lineType) ? lineType : "solid",
      },
    },
  };
}

function prepareTabs(list: unknown[], record: Json): TabConfig[] {
  return ensureUniqueTabLabels(list.map((t) => migrateCrosshair(normalizeTab(t), record)));
}

// ---------------------------------------------------------------------------
// The dock tree

/** Whether `v` is a whole dock tree: splits with a direction, children and sizes, panes with their tab ids. */
export function isDockNode(v: unknown): v is DockNode {
  if (!isObject(v) || !isText(v.id)) return false;
  if (v.type === "pane")
    return Array.isArray(v.tabIds) && v.tabIds.every(isText) && (v.activeTabId === undefined || isText(v.activeTabId));
  return (
    v.type === "split" &&
    (v.direction === "horizontal" || v.direction === "vertical") &&
    Array.isArray(v.sizes) &&
    v.sizes.every(isNumber) &&
    Array.isArray(v.children) &&
    v.children.every(isDockNode)
  );
}

// ---------------------------------------------------------------------------
// Nested records

const isGridCell = (v: unknown): v is GridCell =>
  isObject(v) &&
  isText(v.i) &&
  [v.x, v.y, v.w, v.h].every(isNumber) &&
  (v.tabId === undefined || isText(v.tabId));

function gridLayout(v: unknown): GridCell[] {
  const cells = Array.isArray(v) ? v.filter(isGridCell) : [];
  return cells.length > 0 ? cells : oneCellLayout();
}

function calendarSettings(v: unknown): CalendarSettings | undefined {
  if (!isObject(v)) return undefined;
  return dropUndefined({
    enabled: v.enabled === true,
    showOnChart: v.showOnChart !== false,
    minImpact: oneOf<CalendarImpact>(CALENDAR_IMPACTS, v.minImpact) ? v.minImpact : "High",
    countries: Array.isArray(v.countries) ? texts(v.countries) : [],
    alertMinutesBefore: isNumber(v.alertMinutesBefore) ? v.alertMinutesBefore : 5,
    subscribedEvents: Array.isArray(v.subscribedEvents) ? texts(v.subscribedEvents) : [],
    jblankedApiKey: isText(v.jblankedApiKey) ? v.jblankedApiKey : undefined,
  });
}

function watermark(v: unknown): Watermark | undefined {
  if (!isObject(v)) return undefined;
  return dropUndefined({
    enabled: v.enabled !== false,
    showSymbol: v.showSymbol !== false,
    showInterval: v.showInterval !== false,
    showExchange: v.showExchange !== false,
    showDate: v.showDate === true,
    position: oneOf<WatermarkPosition>(WATERMARK_POSITIONS, v.position) ? v.position : "center",
    opacity: isNumber(v.opacity) ? clamp(v.opacity, 0, 1) : 0.06,
    color: isText(v.color) ? v.color : "#ffffff",
    fontSize: isNumber(v.fontSize) ? clamp(v.fontSize, 8, 200) : 48,
    customText: isText(v.customText) ? v.customText : undefined,
  });
}

function telegramFilter(v: unknown): TelegramFilter | undefined {
  if (!isObject(v)) return undefined;
  const out: TelegramFilter = {};
  for (const k of TELEGRAM_FILTER_KEYS) if (typeof v[k] === "boolean") out[k] = v[k] as boolean;
  return out;
}

function connectorConfig(v: unknown): ConnectorConfig | null {
  if (!isObject(v) || !isText(v.id)) return null;
  return dropUndefined({
    id: v.id,
    enabled: v.enabled === true,
    apiKey: isText(v.apiKey) ? v.apiKey : undefined,
    endpoint: isText(v.endpoint) ? v.endpoint : undefined,
    wsUrl: isText(v.wsUrl) ? v.wsUrl : undefined,
  });
}

/** Absent unless some entry is switched on or carries a key or an endpoint. */
function connectors(v: unknown): ConnectorConfig[] | undefined {
  if (!Array.isArray(v) || v.length === 0) return undefined;
  const used = v.some((c) => isObject(c) && (c.enabled === true || c.apiKey || c.endpoint));
  if (!used) return undefined;
  return v.map(connectorConfig).filter((c): c is ConnectorConfig => c !== null);
}

function recentSymbols(v: unknown): RecentSymbol[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v
    .filter((e): e is Json & { ticker: string; connectorId: string } => isObject(e) && isText(e.ticker) && isText(e.connectorId))
    .slice(0, 20)
    .map((e) => ({ ticker: e.ticker, connectorId: e.connectorId, ts: isNumber(e.ts) ? e.ts : 0 }));
}

function favoriteSymbols(v: unknown): FavoriteSymbol[] | undefined {
  if (!Array.isArray(v)) return undefined;
  return v
    .filter((e): e is Json & { ticker: string; connectorId: string } => isObject(e) && isText(e.ticker) && isText(e.connectorId))
    .map((e) => ({ ticker: e.ticker, connectorId: e.connectorId }));
}

const idText = (v: unknown, prefix: string) =>
  v !== undefined && v !== null ? String(v) : `${prefix}-${Date.now()}-${randomBase36(6)}`;

function visualTemplates(v: unknown): VisualTemplate[] {
  if (!Array.isArray(v)) return [];
  const d = tabRules().defaultVisualParts();
  return v.filter(isObject).map((e) => ({
    id: idText(e.id, "vt"),
    name: e.name !== undefined && e.name !== null ? String(e.name) : "Шаблон",
    themeId: e.themeId !== undefined && e.themeId !== null ? String(e.themeId) : "dark",
    colorOverrides: objectOr(e.colorOverrides, {}),
    clusterValues: objectOr(e.clusterValues, structuredClone(d.clusterValues)),
    crosshair: objectOr(e.crosshair, structuredClone(d.crosshair)),
    candleStyle: objectOr(e.candleStyle, structuredClone(d.candleStyle)),
    ...(isObject(e.domVisual) ? { domVisual: e.domVisual } : {}),
  }));
}

function tabTemplates(v: unknown): TabTemplate[] {
  if (!Array.isArray(v)) return [];
  const rules = tabRules();
  return v
    .filter((e): e is Json & { name: string } => isObject(e) && isText(e.name))
    .map((e) => {
      const profiles = e.type === "profiles-tab";
      return dropUndefined<TabTemplate>({
        id: idText(e.id, "tt"),
        name: e.name,
        type: profiles ? "profiles-tab" : "chart",
        presetId: isText(e.presetId) ? e.presetId : profiles ? "volume-profile" : "candles",
        presetConfig: objectOr(e.presetConfig, {}),
        indicatorSettings: isObject(e.indicatorSettings)
          ? (e.indicatorSettings as TabTemplate["indicatorSettings"])
          : rules.defaultIndicatorSettings(),
        drawingSettings: isObject(e.drawingSettings) ? e.drawingSettings : undefined,
        tpoSettings: profiles && isObject(e.tpoSettings) ? e.tpoSettings : undefined,
      });
    });
}

function styleTemplates(v: unknown): DrawingStyleTemplate[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((e): e is Json & { name: string } => isObject(e) && isText(e.name))
    .map((e) => ({ id: idText(e.id, "dst"), name: e.name, style: objectOr(e.style, {}) }));
}

function windowSize(v: unknown): WindowSize | undefined {
  if (!isObject(v)) return undefined;
  const fin = (n: unknown): n is number => typeof n === "number" && Number.isFinite(n);
  if (!fin(v.w) || !fin(v.h) || v.w < 400 || v.h < 300) return undefined;
  return { w: v.w, h: v.h, x: fin(v.x) ? v.x : 100, y: fin(v.y) ? v.y : 100 };
}

// ---------------------------------------------------------------------------
// Records

/** The fields that loading and import read alike. */
function readCommon(s: Json, tabs: TabConfig[]): AppConfig {
  return dropUndefined<AppConfig>({
    version: CONFIG_VERSION,
    appTheme: normalizeAppTheme(s.appTheme),
    appFontFamily: isText(s.appFontFamily) && s.appFontFamily.trim() !== "" ? s.appFontFamily : DEFAULT_FONT_STACK,
    themeId: isText(s.themeId) && s.themeId !== "" ? s.themeId : "dark",
    tabs,
    layout: gridLayout(s.layout),
    layoutMode: "dockable",
    gridCols: isNumber(s.gridCols) ? s.gridCols : 2,
    gridRows: isNumber(s.gridRows) ? s.gridRows : 1,
    showCrosshair: s.showCrosshair !== false,
    crosshairStroke: isText(s.crosshairStroke) ? s.crosshairStroke : undefined,
    crosshairStrokeThickness: isNumber(s.crosshairStrokeThickness) ? s.crosshairStrokeThickness : undefined,
    crosshairLineType: oneOf<LineType>(LINE_TYPES, s.crosshairLineType) ? s.crosshairLineType : undefined,
    showGrid: s.showGrid === true,
    showFractionalData: s.showFractionalData === true,
    chartFontSize: isNumber(s.chartFontSize) ? s.chartFontSize : 12,
    alertSounds: s.alertSounds !== false,
    autoSaveIntervalSec: isNumber(s.autoSaveIntervalSec) ? s.autoSaveIntervalSec : 60,
    language: s.language === "en" ? "en" : "ru",
    defaultSymbol: isText(s.defaultSymbol) ? s.defaultSymbol : "BTCUSDT",
    defaultInterval: isText(s.defaultInterval) ? s.defaultInterval : "15m",
    visualTemplates: visualTemplates(s.visualTemplates),
    tabTemplates: tabTemplates(s.tabTemplates),
    drawingStyleTemplates: styleTemplates(s.drawingStyleTemplates),
    dockRoot: isDockNode(s.dockRoot) ? s.dockRoot : undefined,
    windowSize: windowSize(s.windowSize),
    telegramBotToken: isText(s.telegramBotToken) ? s.telegramBotToken : undefined,
    telegramChatId: isText(s.telegramChatId) ? s.telegramChatId : undefined,
    telegramEnabled: s.telegramEnabled === true,
    telegramFilter: telegramFilter(s.telegramFilter),
    calendarSettings: calendarSettings(s.calendarSettings),
  });
}

/** The record a stored value holds; none when it is not a usable version-2 record (no tabs). */
export function configFromStored(s: unknown): AppConfig | null {
  if (!isObject(s) || s.version !== CONFIG_VERSION || !Array.isArray(s.tabs) || s.tabs.length === 0) return null;
  const record = readCommon(s, prepareTabs(s.tabs, s));
  return dropUndefined<AppConfig>({
    ...record,
    persistentCache: s.persistentCache !== false,
    watermark: watermark(s.watermark),
    connectors: connectors(s.connectors),
    recentSymbols: recentSymbols(s.recentSymbols),
    favoriteSymbols: favoriteSymbols(s.favoriteSymbols),
  });
}

/**
 * The record an imported version-2 value holds: without tabs it gets the one
 * default tab "tab-0", and the fields that only a stored record keeps
 * (cache switch, watermark, connectors, recent symbols) are left out.
 */
export function configFromImport(s: Json): AppConfig {
  const tabs = prepareTabs(Array.isArray(s.tabs) ? s.tabs : [defaultTab("tab-0")], s);
  return readCommon(s, tabs);
}
