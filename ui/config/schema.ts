// The interface configuration record as it lives in memory and in local storage
// (`ordvaneConfig`, version 2): the application record, its tab records, the dock
// tree and the nested settings, with the storage keys and the fixed lists of values.
//
// Every field the record holds is declared here. Nested records whose rules the
// store applies (watermark, calendar, templates, recent symbols, the dock tree ...)
// are typed field by field; records that the store keeps as stored for the feature
// that owns them (a tab's chart visual configuration, indicator and drawing settings,
// shapes, alerts, order-book and profile settings) are `StoredObject`s, which their
// owners check when they read them. The loader (migrate.ts) makes every stored value
// fit these types.

import type { AppThemeId } from "../platform/themes/appThemes";
import type { Lang } from "../platform/i18n/translate";

export const CONFIG_VERSION = 2;
export const CONFIG_KEY = "ordvaneConfig";
export const WORKSPACES_KEY = "workspaces";
export const ACTIVE_WORKSPACE_KEY = "activeWorkspaceId";
export const LAST_SESSION_ID = "__last_session__";
export const DEFAULT_FONT_STACK = '"Exo 2", "Segoe UI", system-ui, -apple-system, sans-serif';

/** An object kept as stored; the feature that owns it defines and checks its fields. */
export type StoredObject = Record<string, unknown>;

export const TAB_TYPES = [
  "chart",
  "indicator-widget-tab",
  "liquidation-maps-tab",
  "notifications-tab",
  "economic-calendar-tab",
  "dom-tab",
  "profiles-tab",
] as const;
export type TabType = (typeof TAB_TYPES)[number];

export const LINE_TYPES = ["solid", "dash", "dot"] as const;
export type LineType = (typeof LINE_TYPES)[number];

export const WATERMARK_POSITIONS = ["center", "top-left", "top-right", "bottom-left", "bottom-right"] as const;
export type WatermarkPosition = (typeof WATERMARK_POSITIONS)[number];

export const LIQUIDATION_SITES = ["kuvrel", "coinglass", "counterflow", "coinperps"] as const;
export type LiquidationSite = (typeof LIQUIDATION_SITES)[number];

export const CALENDAR_IMPACTS = ["High", "Medium", "Low"] as const;
export type CalendarImpact = (typeof CALENDAR_IMPACTS)[number];

export const TELEGRAM_FILTER_KEYS = ["priceAlerts", "indicatorAlerts", "calendarAlerts"] as const;
export type TelegramFilterKey = (typeof TELEGRAM_FILTER_KEYS)[number];

// ---------------------------------------------------------------------------
// Tabs

/** Indicator key to that indicator's settings record (the indicators own the records). */
export type IndicatorSettingsMap = Record<string, StoredObject>;

export type AxisRange = {
  min: number;
  max: number;
};

/** The chart's last visible spans, saved from the chart. */
export type VisibleRange = {
  x: AxisRange;
  y: AxisRange;
};

/** One pinned drawing tool; older records hold the same entries under `favoriteDrawingStyles`. */
export type FavoriteDrawingTool = {
  id: string;
  type: string;
};

export type TabConfig = {
  id: string;
  type: TabType;
  symbol: string;
  /** Connector id; absent on tabs that name none (they use the default connector). */
  connectorId?: string;
  exchange?: string;
  interval: string;
  /** Chart display preset id. */
  presetId: string;
  /** Axis spans frozen, panning only. */
  zoomLock?: boolean;
  /** The chart visual configuration; its value-filter bounds hold real infinities in memory. */
  presetConfig: StoredObject;
  indicatorSettings: IndicatorSettingsMap;
  drawingSettings: StoredObject;
  drawingShapes: StoredObject[];
  lastAppliedStylesByTool?: StoredObject;
  favoriteDrawingTools?: FavoriteDrawingTool[];
  /** Price alerts of the tab. */
  alerts: StoredObject[];
  /** Cluster-volume alert rules of the tab's chart. */
  clusterAlerts?: StoredObject[];
  /** Empty or absent until the labels are made unique. */
  label?: string;
  /** Liquidation-maps tabs only; absent, never empty, when nothing is chosen (new tabs start with an empty list). */
  liquidationMapsSelected?: LiquidationSite[];
  /** Profiles tabs only. */
  profilesMode?: string;
  tpoSettings?: StoredObject;
  volumeProfileSessionSettings?: StoredObject;
  deltaProfileSessionSettings?: StoredObject;
  chartVisibleRange?: VisibleRange;
  /** Days of history to load, 1 to 365; absent: chosen by interval. */
  historyDays?: number;
  /** Order-book panel settings. */
  domSettings?: StoredObject;
  hideAllIndicators?: true;
};

// ---------------------------------------------------------------------------
// Dock tree

export type DockDirection = "horizontal" | "vertical";

export type DockSplit = {
  id: string;
  type: "split";
  /** "horizontal": children side by side; "vertical": stacked. */
  direction: DockDirection;
  children: DockNode[];
  /** One share per child, fractions of the split's length. */
  sizes: number[];
};

export type DockPane = {
  id: string;
  type: "pane";
  /** Tab ids in the order of the pane's tab chips. */
  tabIds: string[];
  activeTabId?: string;
};

export type DockNode = DockSplit | DockPane;

// ---------------------------------------------------------------------------
// Nested records of the application record

/** One cell of the older grid layout; stored and read, used by nothing else. */
export type GridCell = {
  i: string;
  x: number;
  y: number;
  w: number;
  h: number;
  tabId?: string;
};

export type WindowSize = {
  w: number;
  h: number;
  x: number;
  y: number;
};

export type Watermark = {
  enabled: boolean;
  showSymbol: boolean;
  showInterval: boolean;
  showExchange: boolean;
  showDate: boolean;
  position: WatermarkPosition;
  /** 0..1 */
  opacity: number;
  color: string;
  /** Pixels, 8..200. */
  fontSize: number;
  customText?: string;
};

/**
 * The loader fills every field but the key; in memory the record may also hold a
 * partial one (the secret helpers write only the key), so readers apply the defaults.
 */
export type CalendarSettings = {
  enabled?: boolean;
  showOnChart?: boolean;
  minImpact?: CalendarImpact;
  countries?: string[];
  alertMinutesBefore?: number;
  /** Keys of the events the user subscribed to. */
  subscribedEvents?: string[];
  /** The range service's key; in memory only, it lives in the backend secret store. */
  jblankedApiKey?: string;
};

/** Which alert kinds go to Telegram; a key that is not false counts as on. */
export type TelegramFilter = Partial<Record<TelegramFilterKey, boolean>>;

export type ConnectorConfig = {
  id: string;
  enabled: boolean;
  apiKey?: string;
  endpoint?: string;
  wsUrl?: string;
};

export type RecentSymbol = {
  ticker: string;
  connectorId: string;
  /** Milliseconds. */
  ts: number;
};

export type FavoriteSymbol = {
  ticker: string;
  connectorId: string;
};

export type VisualTemplate = {
  id: string;
  name: string;
  themeId: string;
  colorOverrides: StoredObject;
  clusterValues: StoredObject;
  crosshair: StoredObject;
  candleStyle: StoredObject;
  /** Absent in templates of older configurations. */
  domVisual?: StoredObject;
};

export type TabTemplate = {
  id: string;
  name: string;
  type: "chart" | "profiles-tab";
  presetId: string;
  presetConfig: StoredObject;
  indicatorSettings: IndicatorSettingsMap;
  drawingSettings?: StoredObject;
  /** Profiles templates only. */
  tpoSettings?: StoredObject;
};

export type DrawingStyleTemplate = {
  id: string;
  name: string;
  style: StoredObject;
};

// ---------------------------------------------------------------------------
// The application record

export type AppConfig = {
  version: typeof CONFIG_VERSION;
  appTheme: AppThemeId;
  /** CSS font stack of the interface. */
  appFontFamily: string;
  /** Chart colour theme id. */
  themeId: string;
  tabs: TabConfig[];
  layout: GridCell[];
  layoutMode?: "dockable";
  gridCols?: number;
  gridRows?: number;
  /** Seeds the per-tab crosshair of older tabs, together with the three fields below. */
  showCrosshair?: boolean;
  crosshairStroke?: string;
  crosshairStrokeThickness?: number;
  crosshairLineType?: LineType;
  showGrid?: boolean;
  showFractionalData?: boolean;
  /** Pixels, 8..24. */
  chartFontSize?: number;
  alertSounds?: boolean;
  /** Period of the periodic save in seconds; 0 is off. */
  autoSaveIntervalSec?: number;
  language?: Lang;
  defaultSymbol?: string;
  defaultInterval?: string;
  visualTemplates: VisualTemplate[];
  tabTemplates?: TabTemplate[];
  drawingStyleTemplates?: DrawingStyleTemplate[];
  dockRoot?: DockNode;
  windowSize?: WindowSize;
  /** Keep chart data in the web view's database; absent counts as on. */
  persistentCache?: boolean;
  /** In memory only: the backend secret store holds it. */
  telegramBotToken?: string;
  telegramChatId?: string;
  telegramEnabled?: boolean;
  telegramFilter?: TelegramFilter;
  calendarSettings?: CalendarSettings;
  watermark?: Watermark;
  connectors?: ConnectorConfig[];
  /** Newest first, at most 20. */
  recentSymbols?: RecentSymbol[];
  /** In memory only: not written by the store, so it lasts until the interface restarts. */
  layoutLocked?: boolean;
  /** In the order they were starred. */
  favoriteSymbols?: FavoriteSymbol[];
};
