// Re-colouring of a tab's indicator and TPO settings when its chart theme changes:
// colour roles taken from the theme's colours, then one row per indicator record
// naming which fields take which role. Fields not named keep their stored values.

import { getChartTheme, type ChartTheme } from "../../platform/themes/chartThemes";
import { isObject } from "../../platform/values";
import { isLightBackground, recolorVolumeProfile } from "../../drawing/profiles";

type Rec = Record<string, unknown>;

/** The colour roles of a chart theme (first present source wins). */
export interface ColorRoles {
  up: string;
  down: string;
  bid: string;
  ask: string;
  neutral: string;
  text: string;
  profile: string;
  area: string;
  accent: string;
  strongBid: string;
  strongAsk: string;
  background: string;
  light: boolean;
}

const first = (...cs: unknown[]): string => (cs.find((c) => typeof c === "string" && c.trim() !== "") as string | undefined) ?? "";


export function colorRoles(theme: ChartTheme): ColorRoles {
  const c = theme.colors as unknown as Rec;
  const up = first(c.deltaPos, c.candleUpBg, "#22c55e");
  const down = first(c.deltaNeg, c.candleDownBg, "#ef4444");
  const bid = first(c.bid, up);
  const ask = first(c.ask, down);
  const neutral = first(c.neutral, c.profile, "#9ca3af");
  const profile = first(c.profile, neutral);
  const background = first(c.background, "#0d0d0f");
  return {
    up,
    down,
    bid,
    ask,
    neutral,
    text: first(c.text, "#e8e8ed"),
    profile,
    area: first(c.volumeArea, c.profile, neutral),
    accent: first(c.imbalance, "#f59e0b"),
    strongBid: first(c.strongBid, bid),
    strongAsk: first(c.strongAsk, ask),
    background,
    light: isLightBackground(background),
  };
}

/**
 * A colour with a two-digit hexadecimal alpha: #rgb is expanded first, an alpha already
 * present (#rgba, #rrggbbaa) is replaced, and any other form (rgba(), names, "transparent")
 * is returned unchanged, since appending digits to it would give an invalid colour.
 */
export function withAlpha(color: string, alpha: string): string {
  const s = color.trim();
  const m = /^#([0-9a-fA-F]+)$/.exec(s);
  if (!m) return color;
  const d = m[1];
  if (d.length === 3 || d.length === 4) return `#${d.slice(0, 3).split("").map((ch) => ch + ch).join("")}${alpha}`;
  if (d.length === 6 || d.length === 8) return `#${d.slice(0, 6)}${alpha}`;
  return color;
}

type Row = (r: ColorRoles) => Rec;

const pair = (bull: keyof ColorRoles, bear: keyof ColorRoles) => (r: ColorRoles) => ({ bullishColor: r[bull], bearishColor: r[bear] });
const buySell = (r: ColorRoles) => ({ buyColor: r.up, sellColor: r.down });
const longShort = (r: ColorRoles) => ({ longColor: r.up, shortColor: r.down });
const posNeg = (r: ColorRoles) => ({ positiveColor: r.up, negativeColor: r.down });


/** Per indicator record, the fields a theme change sets. */
export const RECOLOR_ROWS: Readonly<Record<string, Row>> = {
  sma: (r) => ({ color: r.profile }),
  ema: (r) => ({ color: r.up }),
  vwap: (r) => ({ color: r.strongBid }),
  bb: (r) => ({ color: r.profile, upperColor: r.strongBid, lowerColor: r.strongAsk }),
  sessionLevels: (r) => ({
    dayLevelColor: r.strongAsk,
    dayOpenColor: r.down,
    weekLevelColor: r.strongBid,
    weekOpenColor: r.up,
    monthLevelColor: r.accent,
    monthOpenColor: r.profile,
  }),
  fvg: (r) => ({
    bullishColor: withAlpha(r.up, "55"),
    bearishColor: withAlpha(r.down, "55"),
    borderColor: r.profile,
    labelColor: r.text,
    labelBackgroundColor: withAlpha(r.background, "CC"),
    labelBorderColor: r.profile,
    bullish15MColor: withAlpha(r.up, "25"),
    bearish15MColor: withAlpha(r.down, "25"),
    bullish1HColor: withAlpha(r.up, "30"),
    bearish1HColor: withAlpha(r.down, "30"),
    bullish4HColor: withAlpha(r.up, "40"),
    bearish4HColor: withAlpha(r.down, "40"),
    bullishDailyColor: withAlpha(r.strongBid, "50"),
    bearishDailyColor: withAlpha(r.strongAsk, "50"),
    bullishWeeklyColor: withAlpha(r.strongBid, "66"),
    bearishWeeklyColor: withAlpha(r.strongAsk, "66"),
  }),
  deltaDivergence: pair("up", "down"),
  cvdDivergence: pair("up", "down"),
  orderflowsDivergence: pair("up", "down"),
  rsiDivergence: pair("up", "down"),
  activeBuySellVolume: (r) => ({ buyColor: r.bid, sellColor: r.ask, anomalyBuyColor: r.strongBid, anomalySellColor: r.strongAsk }),
  unfinishedBusiness: (r) => ({ maxColor: r.ask, minColor: r.bid, finishedMaxColor: r.strongAsk, finishedMinColor: r.strongBid }),
  barStatistics: buySell,
  tradeCounter: buySell,
  tpoProfile: (r) => ({
    valueAreaPct: r.light ? 68 : 70,
    pocColor: r.accent,
    pocRayColor: r.accent,
    pocLabelColor: r.accent,
    valueAreaColor: r.area,
    valueAreaLineColor: r.area,
    vahValLabelColor: r.text,
    profileColor: r.profile,
    singlePrintColor: r.strongBid,
    singlePrintFillColor: r.strongBid,
    initialBalanceColor: r.profile,
    poorHighLowColor: r.light ? r.neutral : r.text,
  }),
  stackedImbalance: (r) => ({ buyColor: r.bid, sellColor: r.ask, labelColor: r.text, lineOpacity: r.light ? 92 : 100 }),
  multipleHVN: (r) => ({ buyColor: r.bid, sellColor: r.ask, hvnColor: r.profile, borderColor: r.profile, lineColor: r.profile, hvnOpacity: r.light ? 24 : 34 }),
  absorptionAlpha: (r) => ({
    longColor: r.up,
    shortColor: r.down,
    markerBorderColor: r.profile,
    markerFillOpacity: r.light ? 235 : 255,
    markerBorderOpacity: r.light ? 235 : 255,
    signalOpacity: r.light ? 220 : 255,
    absorptionLineLongColor: r.strongBid,
    absorptionLineShortColor: r.strongAsk,
    absorptionLineOpacity: r.light ? 170 : 195,
  }),
  tradesFilter: (r) => ({ buyColor: r.bid, sellColor: r.ask, neutralColor: r.neutral, labelColor: r.text, lineOpacity: r.light ? 90 : 100 }),
  clouds: (r) => ({ objectBackColor: r.profile, objectBorderColor: r.text, selectionColor: r.accent, labelColor: r.text, cloudLineColor: r.profile }),
  obImbalance: (r) => ({ upColor: r.bid, downColor: r.ask }),
  cvd: (r) => ({ color: r.profile }),
  deltaVolume: posNeg,
  fundingRate: posNeg,
  rsi: (r) => ({ color: r.strongBid }),
  macd: (r) => ({ macdColor: r.profile, signalColor: r.accent, histogramPositiveColor: r.up, histogramNegativeColor: r.down }),
  liquidations: longShort,
  openInterest: (r) => ({ lineColor: r.profile }),
  netLongsShorts: (r) => ({ longColor: r.up, shortColor: r.down, neutralColor: r.neutral }),
  netLongs: (r) => ({ color: r.up }),
  netShorts: (r) => ({ color: r.down }),
  liquidationMap: (r) => ({ longZoneColor: withAlpha(r.up, "55"), shortZoneColor: withAlpha(r.down, "55") }),
};

/**
 * The indicator settings re-coloured for a chart theme; the same object when the theme is
 * unknown. Each listed record keeps its other fields; a missing record is created with
 * just the theme's fields. Records not listed (the heatmap among them) are untouched.
 */
export function recolorIndicatorSettings<T extends Rec>(settings: T | undefined, themeId: string): T {
  const base = (isObject(settings) ? settings : {}) as Rec;
  const theme = getChartTheme(themeId);
  if (!theme) return base as T;
  const roles = colorRoles(theme);
  const out: Rec = { ...base };
  for (const [key, row] of Object.entries(RECOLOR_ROWS)) {
    const cur = isObject(base[key]) ? (base[key] as Rec) : {};
    out[key] = { ...cur, ...row(roles) };
  }
  // the session volume profile's own rewrite, shared with its settings form
  out.volumeProfile = recolorVolumeProfile(isObject(base.volumeProfile) ? (base.volumeProfile as Rec) : {}, theme.colors as unknown as Rec);
  return out as T;
}
