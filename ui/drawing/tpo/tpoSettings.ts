// A profiles tab's nested TPO settings: their conversion into the `tpoProfile`
// indicator record the computation and the overlay read, and the rewrite of
// their colours from a chart theme.

import { isLightBackground } from "../profiles/overlayModel";
import { defaultTicksPerRow } from "../../config/tabs";
import { getChartTheme } from "../../platform/themes/chartThemes";

type Rec = Record<string, unknown>;

const isRec = (v: unknown): v is Rec => typeof v === "object" && v !== null && !Array.isArray(v);
const section = (s: Rec, key: string): Rec => (isRec(s[key]) ? (s[key] as Rec) : {});
const bool = (v: unknown, d: boolean) => (typeof v === "boolean" ? v : d);
const value = <T>(v: unknown, d: T): T => (v === undefined ? d : (v as T));

/** The `tpoProfile` record a tab's `tpoSettings` give, over the tab's stored record. */
export function tpoProfileFromSettings(stored: unknown, tpoSettings: unknown, symbol: string | undefined): Rec {
  const t = isRec(tpoSettings) ? tpoSettings : {};
  const session = section(t, "session");
  const g = section(t, "general");
  const poc = section(t, "poc");
  const va = section(t, "valueArea");
  const sp = section(t, "singlePrints");
  const phl = section(t, "poorHighLow");
  const ib = section(t, "initialBalance");
  const pct = typeof va.percent === "number" && Number.isFinite(va.percent) ? Math.round(va.percent * 100) : 70;
  const mapped: Rec = {
    enabled: true,
    sessionPeriod: value(session.period, "daily"),
    sessionStartUtc: value(session.startHour, 0),
    blockMinutes: 30,
    ticksPerRow: value(g.ticksPerRow, defaultTicksPerRow(symbol)),
    blockColorMode: value(g.blockColorMode, "brightness"),
    highlightStartEnd: bool(g.highlightStartEnd, true),
    showLetters: bool(g.showLetters, false),
    hideText: bool(g.hideText, false),
    profileSpacing: value(g.profileSpacing, 0),
    profileColor: g.profileColor,
    outsideVaColor: g.outsideVaColor ?? g.profileColor,
    outsideVaOpacity: g.outsideVaOpacity,
    startBlockColor: g.startBlockColor,
    endBlockColor: g.endBlockColor,
    letterColor: g.letterColor,
    letterFontSize: g.letterFontSize,
    letterFontWeight: value(g.letterFontWeight, 700),
    showPOC: bool(poc.show, true),
    pocThickness: value(poc.thickness, 1),
    pocNakedExtension: bool(poc.nakedExtension, true),
    pocColor: poc.profileColor,
    pocRayColor: poc.rayColor,
    pocLineStyle: value(poc.lineStyle, "solid"),
    showPocLabel: bool(poc.showLabel, true),
    pocLabelColor: poc.labelColor,
    pocLabelFontSize: value(poc.labelFontSize, 10),
    showValueArea: bool(va.show, true),
    valueAreaPct: pct,
    valueAreaFill: bool(va.fill, false),
    valueAreaColor: va.profileColor,
    valueAreaProfileOpacity: va.profileOpacity,
    valueAreaLineColor: va.lineColor,
    valueAreaLineThickness: value(va.lineThickness, 1),
    valueAreaLineStyle: value(va.lineStyle, "dashed"),
    showVahValLabels: bool(va.showLabels, true),
    vahValLabelColor: va.labelColor,
    vahValLabelFontSize: value(va.labelFontSize, 10),
    showSinglePrints: bool(sp.show, true),
    singlePrintColor: sp.profileColor,
    singlePrintFillColor: sp.fillColor,
    singlePrintFillOpacity: value(sp.fillOpacity, 0.15),
    singlePrintLineThickness: value(sp.lineThickness, 1),
    singlePrintLineStyle: value(sp.lineStyle, "solid"),
    nakedSinglePrintExtension: bool(sp.nakedExtension, false),
    showPoorHighLow: bool(phl.show, false),
    poorHighLowNakedExtension: bool(phl.nakedExtension, false),
    poorHighLowColor: phl.color,
    poorHighLowLineStyle: value(phl.lineStyle, "dashed"),
    showInitialBalance: bool(ib.show, false),
    initialBalanceCandleCount: value(ib.candleCount, 2),
    initialBalanceColor: ib.color,
    initialBalanceLineStyle: value(ib.lineStyle, "solid"),
  };
  const out: Rec = { ...(isRec(stored) ? stored : {}) };
  for (const [k, v] of Object.entries(mapped)) {
    if (v === undefined) delete out[k];
    else out[k] = v;
  }
  return out;
}

/** The tab's indicator settings with `tpoProfile` replaced by the conversion of its `tpoSettings`. */
export function tpoSettingsToProfile(indicatorSettings: unknown, tpoSettings: unknown, symbol: string | undefined): Rec {
  const all = isRec(indicatorSettings) ? indicatorSettings : {};
  return { ...all, tpoProfile: tpoProfileFromSettings(all.tpoProfile, tpoSettings, symbol) };
}

const filled = (...values: unknown[]): string => {
  for (const v of values) if (typeof v === "string" && v !== "") return v;
  return "";
};


/** The settings recoloured from a chart theme; an unknown theme changes only the id. */
export function applyTpoTheme(settings: unknown, themeId: string): Rec {
  const s: Rec = isRec(settings) ? settings : {};
  const theme = getChartTheme(themeId);
  if (!theme) return { ...s, themeId };
  const c = theme.colors as unknown as Rec;
  const P = filled(c.profile, "#9ca3af");
  const A = filled(c.volumeArea, P);
  const I = filled(c.imbalance, "#f59e0b");
  const S = filled(c.strongAsk, c.imbalance, "#ef4444");
  const start = filled(c.deltaPos, c.candleUpBg, "#22c55e");
  const end = filled(c.ask, c.candleDownBg, "#ef4444");
  const text = filled(c.text, "#e8e8ed");
  const light = isLightBackground(filled(c.background, "#0d0d0f"));
  const put = (key: string, patch: Rec): Rec => ({ ...section(s, key), ...patch });
  return {
    ...s,
    themeId,
    colorOverrides: {},
    general: put("general", { profileColor: P, outsideVaColor: P, outsideVaOpacity: light ? 0.4 : 0.45, startBlockColor: start, endBlockColor: end, letterColor: text }),
    poc: put("poc", { profileColor: S, rayColor: S, labelColor: S, lineStyle: "solid" }),
    valueArea: put("valueArea", { profileColor: A, profileOpacity: light ? 0.7 : 0.75, lineColor: A, lineThickness: 1, lineStyle: "dashed", labelColor: A }),
    singlePrints: put("singlePrints", { profileColor: I, fillColor: I, fillOpacity: light ? 0.12 : 0.15 }),
    poorHighLow: put("poorHighLow", { color: P, lineStyle: "dashed" }),
    initialBalance: put("initialBalance", { color: P, lineStyle: "solid" }),
  };
}
