// The tab's order-book settings (`domSettings`): defaults, the options of each
// choice, and the record as the panel reads it (defaults under the stored fields).

import { isObject } from "../platform/values";
import { readFilter, type DomFilter } from "./filters";
import type { GroupStep } from "./types";

export interface DomSettings {
  visible: boolean;
  panelWidth: number;
  groupStep: GroupStep;
  visibleRows: number;
  showQuoteCurrency: boolean;
  filters: DomFilter[];
  pollIntervalMs: number;
  icebergDetection: boolean;
  icebergMinRefills: number;
  icebergSizeTolerance: number;
  icebergMinTrackVolume: number;
  icebergMinTrackCurrency: "USDT" | "BASE";
  showIcebergsOnChart: boolean;
  icebergAlertEnabled: boolean;
  icebergAlertSound: string;
  icebergChartDurationSec: number;
}

export const DEFAULT_DOM_SETTINGS: DomSettings = {
  visible: false,
  panelWidth: 280,
  groupStep: 10,
  visibleRows: 30,
  showQuoteCurrency: true,
  filters: [],
  pollIntervalMs: 1000,
  icebergDetection: true,
  icebergMinRefills: 3,
  icebergSizeTolerance: 0.15,
  icebergMinTrackVolume: 50000,
  icebergMinTrackCurrency: "USDT",
  showIcebergsOnChart: false,
  icebergAlertEnabled: false,
  icebergAlertSound: "sonar",
  icebergChartDurationSec: 0,
};

export const GROUP_STEPS: readonly GroupStep[] = ["tick", 0.1, 0.5, 1, 2, 5, 10, 25, 50, 100, 250, 500];
export const POLL_INTERVALS_MS = [500, 1000, 2000, 3000, 5000] as const;
export const PANEL_MIN_WIDTH = 180;
export const PANEL_MAX_WIDTH = 500;
/** Depth the panel asks of the store. */
export const PANEL_DEPTH = 5000;

export const clampWidth = (w: number) => Math.min(PANEL_MAX_WIDTH, Math.max(PANEL_MIN_WIDTH, w));

/** The defaults with the stored fields laid over them; stored filters read with their own defaults. */
export function readDomSettings(stored: unknown): DomSettings {
  if (!isObject(stored)) return DEFAULT_DOM_SETTINGS;
  const merged = { ...DEFAULT_DOM_SETTINGS, ...stored } as DomSettings;
  const filters = Array.isArray(stored.filters) ? stored.filters.map(readFilter).filter((f): f is DomFilter => f !== null) : [];
  return { ...merged, filters };
}

/** The settings with the panel shown or hidden, starting from the defaults for a tab without any. */
export function toggledDomSettings(stored: unknown): DomSettings {
  const s = isObject(stored) ? ({ ...DEFAULT_DOM_SETTINGS, ...stored } as DomSettings) : DEFAULT_DOM_SETTINGS;
  return { ...s, visible: !s.visible };
}
