// The computation pipeline: the fixed list of computations, run in order over the
// same bars, settings and context and merged into one result record; and the
// incremental route of the price pane, which keeps one cached result per
// computation and recomputes only those whose inputs changed.

import { computeAbsorptionAlpha, computeClouds } from "./absorptionClouds";
import {
  computeActiveBuySellVolume, computeAnchoredCvd, computeBarStatistics, computeCvd, computeDeltaVolume,
  computeMarketOrderAvgSize, computeTradeCountRatio, computeTradeCounter, computeVolumeRatio,
} from "./barMetrics";
import { computeBollingerBands, computeEma, computeMacd, computeRsi, computeSessionLevels, computeSma, computeVwap } from "./classic";
import { computeCvdDivergence, computeDeltaDivergence, computeOrderflowsDivergence, computeRsiDivergence } from "./divergences";
import { resolvePriceStep } from "./helpers";
import { computeMultipleHvn, computeStackedImbalance, computeTradesFilter, computeUnfinishedBusiness } from "./orderflowLevels";
import { computeFvg, computeMarketStructure, computeOrderBlocks } from "./smartMoney";
import type { Computation, IndicatorBar, IndicatorContext, IndicatorResults, Settings } from "./types";

/** What a cached result of the price pane depends on besides the bars and its own record. */
export type Dependence = "overlay" | "cluster" | "series";

export interface ComputationEntry {
  name: string;
  key: string;
  run: Computation;
  /** overlay: also context and price step; cluster: those and visibility; series: visibility only. */
  dependence: Dependence;
}

/**
 * The volume and TPO profiles belong to the profile views; until they hand their
 * computations in, their two places in the list give nothing.
 */
export interface ProfileComputations {
  volumeProfile?: Computation;
  tpoProfile?: Computation;
}

let profiles: ProfileComputations = {};

/**
 * Installs profile computations (run as the volume and TPO profile entries); each
 * view hands in its own, so the given entries replace only their own places (an
 * entry given as undefined empties its place).
 */
export function setProfileComputations(p: ProfileComputations): void {
  profiles = { ...profiles, ...p };
}

const computeSessionVolumeProfiles: Computation = (...a) => profiles.volumeProfile?.(...a) ?? {};
const computeTpoProfiles: Computation = (...a) => profiles.tpoProfile?.(...a) ?? {};

const e = (name: string, key: string, run: Computation, dependence: Dependence): ComputationEntry => ({ name, key, run, dependence });

/** All computations, in run order. */
export const COMPUTATIONS: readonly ComputationEntry[] = Object.freeze([
  e("sma", "sma", computeSma, "overlay"),
  e("ema", "ema", computeEma, "overlay"),
  e("vwap", "vwap", computeVwap, "overlay"),
  e("bollinger", "bb", computeBollingerBands, "overlay"),
  e("sessionLevels", "sessionLevels", computeSessionLevels, "overlay"),
  e("fvg", "fvg", computeFvg, "overlay"),
  e("deltaDivergence", "deltaDivergence", computeDeltaDivergence, "series"),
  e("cvdDivergence", "cvdDivergence", computeCvdDivergence, "series"),
  e("activeBuySellVolume", "activeBuySellVolume", computeActiveBuySellVolume, "series"),
  e("cvd", "cvd", computeCvd, "series"),
  e("deltaVolume", "deltaVolume", computeDeltaVolume, "series"),
  e("unfinishedBusiness", "unfinishedBusiness", computeUnfinishedBusiness, "cluster"),
  e("orderflowsDivergence", "orderflowsDivergence", computeOrderflowsDivergence, "series"),
  e("rsi", "rsi", computeRsi, "series"),
  e("rsiDivergence", "rsiDivergence", computeRsiDivergence, "series"),
  e("macd", "macd", computeMacd, "series"),
  e("barStatistics", "barStatistics", computeBarStatistics, "series"),
  e("tradeCounter", "tradeCounter", computeTradeCounter, "series"),
  e("volumeProfile", "volumeProfile", computeSessionVolumeProfiles, "cluster"),
  e("tpoProfile", "tpoProfile", computeTpoProfiles, "cluster"),
  e("stackedImbalance", "stackedImbalance", computeStackedImbalance, "cluster"),
  e("multipleHvn", "multipleHVN", computeMultipleHvn, "cluster"),
  e("absorptionAlpha", "absorptionAlpha", computeAbsorptionAlpha, "cluster"),
  e("tradesFilter", "tradesFilter", computeTradesFilter, "cluster"),
  e("clouds", "clouds", computeClouds, "cluster"),
  e("marketStructure", "marketStructure", computeMarketStructure, "cluster"),
  e("orderBlocks", "orderBlocks", computeOrderBlocks, "cluster"),
  e("volumeRatio", "volumeRatio", computeVolumeRatio, "series"),
  e("tradeCountRatio", "tradeCountRatio", computeTradeCountRatio, "series"),
  e("marketOrderAvgSize", "marketOrderAvgSize", computeMarketOrderAvgSize, "series"),
  e("anchoredCvd", "anchoredCvd", computeAnchoredCvd, "series"),
]);

/** The computations the price pane keeps cached (the first 27; the last four serve the panes only). */
export const PRICE_PANE_COMPUTATIONS: readonly ComputationEntry[] = COMPUTATIONS.slice(0, 27);

/** The price step of a run: the context's cluster step when positive, else one from the bars. */
export function pipelineStep(bars: readonly IndicatorBar[], context: IndicatorContext): number {
  const c = context.clusterPriceStep;
  return typeof c === "number" && c > 0 ? c : resolvePriceStep(bars, context.tickSize);
}

export function computeIndicators(
  bars: readonly IndicatorBar[],
  settings: Settings,
  context: IndicatorContext,
  table: readonly ComputationEntry[] = COMPUTATIONS,
): IndicatorResults {
  const results: IndicatorResults = {};
  if (bars.length === 0) return results;
  const step = pipelineStep(bars, context);
  for (const c of table) Object.assign(results, c.run(bars, settings, context, step, results));
  return results;
}

export interface PricePaneInput {
  bars: readonly IndicatorBar[];
  /** The tab's settings map; none while the tab hides all indicators. */
  settings: Settings | undefined;
  context: IndicatorContext;
  visible: boolean;
}

interface Slot {
  bars?: readonly IndicatorBar[];
  record?: unknown;
  extra?: unknown;
  context?: IndicatorContext;
  step?: number;
  visible?: boolean;
  result: IndicatorResults;
  filled: boolean;
}

const sameContext = (a: IndicatorContext | undefined, b: IndicatorContext) =>
  !!a &&
  a.tickSize === b.tickSize &&
  a.intervalSec === b.intervalSec &&
  a.clusterValues === b.clusterValues &&
  a.clusterPriceStep === b.clusterPriceStep &&
  a.presetId === b.presetId;

/**
 * The price pane's incremental route. Each `update` recomputes a cached result only
 * when one of its inputs changed: the bar list (by identity), its own record (by
 * identity: settings maps are replaced record by record), and, by kind, the context
 * and price step and the pane's visibility. While the pane is hidden every
 * computation but the overlays gives an empty record without computing.
 */
export class PricePaneIndicators {
  private readonly slots: Slot[];
  private readonly table: readonly ComputationEntry[];
  private latest: IndicatorResults | undefined;

  constructor(table: readonly ComputationEntry[] = PRICE_PANE_COMPUTATIONS) {
    this.table = table;
    this.slots = table.map(() => ({ result: {}, filled: false }));
  }

  /** The merged results of the last update (absent without settings or bars). */
  get results(): IndicatorResults | undefined {
    return this.latest;
  }

  update(input: PricePaneInput): IndicatorResults | undefined {
    const { bars, settings, context, visible } = input;
    if (!settings || bars.length === 0) {
      this.latest = undefined;
      return undefined;
    }
    const step = pipelineStep(bars, context);
    const merged: IndicatorResults = {};
    this.table.forEach((c, i) => {
      const slot = this.slots[i];
      const record = settings[c.key];
      const extra = c.key === "rsiDivergence" ? settings.rsi : c.key === "orderBlocks" ? merged.marketStructureBreaks : undefined;
      let stale = !slot.filled || slot.bars !== bars || slot.record !== record || slot.extra !== extra;
      if (c.dependence !== "series") stale ||= !sameContext(slot.context, context) || slot.step !== step;
      if (c.dependence !== "overlay") stale ||= slot.visible !== visible;
      if (stale) {
        slot.result = c.dependence === "overlay" || visible ? c.run(bars, settings, context, step, merged) : {};
        Object.assign(slot, { bars, record, extra, context, step, visible, filled: true });
      }
      Object.assign(merged, slot.result);
    });
    this.latest = merged;
    return merged;
  }
}
