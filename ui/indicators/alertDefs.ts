// The indicator alert definitions: which indicator offers which alert events, with
// the indicator's English name (shown untranslated), the sound a new rule starts
// with, and each event's label key in the order the rule dialog lists them.

export interface IndicatorAlertEventType {
  id: string;
  /** An i18n key of the `alertDef` prefix. */
  label: string;
}

export interface IndicatorAlertDef {
  /** The indicator settings key whose record holds the rules. */
  settingsKey: string;
  label: string;
  defaultSound: string;
  eventTypes: readonly IndicatorAlertEventType[];
}

const ev = (id: string, label: string): IndicatorAlertEventType => ({ id, label: `alertDef.${label}` });
const def = (settingsKey: string, label: string, defaultSound: string, ...eventTypes: IndicatorAlertEventType[]): IndicatorAlertDef => ({
  settingsKey,
  label,
  defaultSound,
  eventTypes,
});

const divergence = ev("new_divergence", "newDivergence");

export const indicatorAlertDefs: readonly IndicatorAlertDef[] = [
  def("absorptionAlpha", "Absorption Alpha", "chime", ev("new_signal", "newSignal"), ev("line_tested", "levelTested")),
  def("deltaDivergence", "Delta Divergence", "bell", divergence),
  def("cvdDivergence", "CVD Divergence", "bell", divergence),
  def("rsiDivergence", "RSI Divergence", "bell", divergence),
  def("orderflowsDivergence", "Orderflows Divergence", "bell", divergence),
  def("sessionLevels", "Session Levels", "tick", ev("level_touched", "levelCrossed")),
  def("fvg", "FVG", "default", ev("zone_approached", "zoneApproached")),
  def("stackedImbalance", "Stacked Imbalance", "default", ev("line_tested", "levelTested")),
  def("clouds", "Clouds", "chime", ev("cloud_formed", "cloudFormed"), ev("cloud_touched", "cloudLineTested")),
  def("liqLevels", "Liquidation Levels", "chime", ev("level_touched", "liqLevelTouched")),
  def(
    "marketStructure",
    "Market Structure",
    "bell",
    ev("bos_bullish", "bosBullish"),
    ev("bos_bearish", "bosBearish"),
    ev("choch_bullish", "chochBullish"),
    ev("choch_bearish", "chochBearish"),
  ),
  def("orderBlocks", "Order Blocks", "chime", ev("zone_approached", "zoneApproached"), ev("zone_broken", "zoneBroken")),
  def("domOnChart", "DOM on Chart", "bell", ev("high_volume", "highVolume"), ev("volume_touched", "volumeTouched")),
  def("rsi", "RSI", "tick", ev("overbought", "overbought"), ev("oversold", "oversold")),
  def("macd", "MACD", "tick", ev("signal_cross_up", "crossUp"), ev("signal_cross_down", "crossDown")),
  def("bb", "Bollinger Bands", "soft", ev("upper_touch", "upperBandTouch"), ev("lower_touch", "lowerBandTouch")),
  def(
    "diamondAlerts",
    "Diamond Alerts",
    "trumpet",
    ev("diamond_long", "diamondLong"),
    ev("diamond_short", "diamondShort"),
    ev("double_diamond_long", "doubleDiamondLong"),
    ev("double_diamond_short", "doubleDiamondShort"),
  ),
];

const byKey = new Map(indicatorAlertDefs.map((d) => [d.settingsKey, d]));

/** The definition of an indicator settings key, if it offers alerts. */
export function indicatorAlertDefsByKey(settingsKey: string): IndicatorAlertDef | undefined {
  return byKey.get(settingsKey);
}
