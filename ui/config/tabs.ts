// Tab records beyond loading: the unique labels every change passes through, and
// the factory of new tabs (with the ticks-per-row default of new profiles tabs).

import { randomBase36 } from "../platform/values";
import { defaultTab } from "./defaults";
import type { StoredObject, TabConfig, TabTemplate, TabType } from "./schema";

const TAB_WORDS: Partial<Record<string, string>> = {
  "indicator-widget-tab": "Виджет индикаторов",
  "liquidation-maps-tab": "Карты ликвидаций",
  "profiles-tab": "TPO",
};
const NUMBERED_LABEL = /^(График|Виджет индикаторов|Карты ликвидаций|TPO)\s*(\d+)/;

/** Fills empty labels and renames repeated ones, keeping the order. */
export function ensureUniqueTabLabels<T extends { type?: unknown; label?: unknown }>(tabs: T[]): (T & { label: string })[] {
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

const CREATABLE: readonly TabType[] = [
  "indicator-widget-tab",
  "liquidation-maps-tab",
  "profiles-tab",
  "notifications-tab",
  "economic-calendar-tab",
  "dom-tab",
];

function defaultTpoSettings(symbol: string, themeId: string | undefined): StoredObject {
  return {
    themeId: themeId || "mod-dark-game-cyberpunk",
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
  };
}

/** A new tab with an empty label (the next label pass names it). */
export function createTab(options: CreateTabOptions, templates: readonly TabTemplate[] = []): TabConfig {
  const id = `tab-${Date.now()}-${randomBase36(7)}`;
  const template = options.templateId !== undefined ? templates.find((t) => t.id === options.templateId) : undefined;
  const kind: TabType = template
    ? template.type
    : (CREATABLE as readonly unknown[]).includes(options.type)
      ? (options.type as TabType)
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
      presetId: t?.presetId ?? "volume-profile",
      presetConfig: t?.presetConfig ?? base.presetConfig,
      indicatorSettings: t?.indicatorSettings ?? base.indicatorSettings,
      drawingSettings: t?.drawingSettings ?? base.drawingSettings,
      tpoSettings: t?.tpoSettings ?? defaultTpoSettings(symbol, options.defaultThemeId),
    };
  }
  const t = template && template.type !== "profiles-tab" ? template : undefined;
  return {
    ...base,
    type: kind,
    symbol,
    interval,
    label: "",
    presetId: t?.presetId ?? options.presetId ?? "bid-ask-delta-profile",
    presetConfig: t?.presetConfig ?? base.presetConfig,
    indicatorSettings: t?.indicatorSettings ?? base.indicatorSettings,
    drawingSettings: t?.drawingSettings ?? base.drawingSettings,
  };
}
