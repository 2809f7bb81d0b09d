// What the indicator lists change in a tab's settings map, apart from the views:
// switching, hiding and removing indicators, the panel's hidden set, the settings
// the widget tab hands its chart, and the widget's history-days field.

import { indicatorCatalogue } from "../catalogue";

type Rec = Record<string, unknown>;
export type SettingsMap = Record<string, unknown>;

const isRec = (v: unknown): v is Rec => typeof v === "object" && v !== null && !Array.isArray(v);

/** The map with `key`'s record replaced by a copy carrying `patch`; null when the record is missing. */
export function withRecord(settings: SettingsMap, key: string, patch: Rec): SettingsMap | null {
  const r = settings[key];
  if (!isRec(r)) return null;
  return { ...settings, [key]: { ...r, ...patch } };
}

/** Switches an indicator; only a record that has an `enabled` field can be switched. */
export function switched(settings: SettingsMap, key: string, enabled: boolean): SettingsMap | null {
  const r = settings[key];
  if (!isRec(r) || !("enabled" in r)) return null;
  return withRecord(settings, key, { enabled });
}

export const isEnabled = (settings: SettingsMap, key: string) => isRec(settings[key]) && (settings[key] as Rec).enabled === true;

/** The hidden set after a change of the map: enabled keys leave, hidden-but-listed keys join. */
export function nextHiddenSet(hidden: ReadonlySet<string>, settings: SettingsMap): Set<string> {
  const out = new Set<string>();
  for (const k of hidden) if (!isEnabled(settings, k)) out.add(k);
  for (const e of indicatorCatalogue) {
    const r = settings[e.key];
    if (isRec(r) && r.enabled !== true && r.inPanel === true) out.add(e.key);
  }
  return out;
}

/** The panel list's rows: enabled, hidden or kept-in-panel entries, in catalogue order. */
export function panelRows(settings: SettingsMap, hidden: ReadonlySet<string>) {
  return indicatorCatalogue.filter((e) => isEnabled(settings, e.key) || hidden.has(e.key) || (isRec(settings[e.key]) && (settings[e.key] as Rec).inPanel === true));
}

export const enabledCount = (settings: SettingsMap) => indicatorCatalogue.filter((e) => isEnabled(settings, e.key)).length;

/** The indicators the widget tab offers, with their button label keys. */
export const widgetIndicatorKeys: readonly [string, string][] = [
  ["obImbalance", "indLabel.obImbalance"],
  ["netLongs", "indLabel.netLongs"],
  ["netShorts", "indLabel.netShorts"],
  ["openInterest", "indLabel.openInterest"],
  ["fundingRate", "indLabel.fundingRate"],
  ["activeBuySellVolume", "indLabel.activeBuySell"],
  ["tradeCounter", "indLabel.tradeCounter"],
  ["cvd", "indLabel.cvd"],
  ["deltaVolume", "indLabel.deltaVolume"],
  ["rsi", "indLabel.rsiWithDivergence"],
  ["macd", "indLabel.macd"],
  ["volumeRatio", "indLabel.volumeRatio"],
  ["tradeCountRatio", "indLabel.tradeCountRatio"],
  ["marketOrderAvgSize", "indLabel.marketOrderAvgSize"],
  ["participationRatio", "indLabel.participationRatio"],
  ["transferOfContracts", "indLabel.transferOfContracts"],
  ["anchoredCvd", "indLabel.anchoredCvd"],
  ["anchoredOi", "indLabel.anchoredOi"],
  ["longShortRatio", "indLabel.longShortRatio"],
  ["whaleRetailDelta", "indLabel.whaleRetailDelta"],
  ["enhancedLiquidations", "indLabel.enhancedLiquidations"],
];

export const WIDGET_INTERVALS = ["1m", "5m", "15m", "30m", "1h", "4h", "1d", "1w"];

/** A widget toggle: RSI takes its divergence along in the same update. */
export function widgetToggled(settings: SettingsMap, key: string): SettingsMap | null {
  const next = switched(settings, key, !isEnabled(settings, key));
  if (!next || key !== "rsi") return next;
  return withRecord(next, "rsiDivergence", { enabled: isEnabled(next, "rsi") }) ?? next;
}

/** The map the widget's chart sees: no net longs/shorts, RSI divergence following RSI. */
export function widgetChartSettings(settings: SettingsMap): SettingsMap {
  let out: SettingsMap = { ...settings };
  if (isRec(out.netLongsShorts)) out = { ...out, netLongsShorts: { ...(out.netLongsShorts as Rec), enabled: false } };
  if (isRec(out.rsiDivergence)) out = { ...out, rsiDivergence: { ...(out.rsiDivergence as Rec), enabled: isEnabled(settings, "rsi") } };
  return out;
}

/** The widget's days field: empty removes the span, anything else a whole 1..limit. */
export function committedDays(text: string, limit: number): number | undefined {
  if (text.trim() === "") return undefined;
  const n = Math.round(Number(text));
  return Math.max(1, Math.min(limit, !Number.isFinite(n) || n === 0 ? 1 : n));
}
