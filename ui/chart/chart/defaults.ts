// Default records of the chart component's properties.

/** The chart's `clusterValues` when it is given none. */
export const fallbackClusterValues = Object.freeze({
  showValues: true,
  minimizeValues: false,
  roundValues: 0,
  fontSize: 0,
  showMaximum: true,
  minValue: 0,
  minBarWidth: 22,
  proportionType: "candle",
  proportionOwnValue: 1000,
  imbalanceRatio: 1.5,
});

/** Where the bar width is judged, a `clusterValues` record without `minBarWidth` counts as this. */
export const MISSING_MIN_BAR_WIDTH = 8;

/** The chart's calendar settings when it is given none. */
export const defaultCalendarSettings = Object.freeze({
  enabled: true,
  showOnChart: true,
  minImpact: "High",
  countries: Object.freeze([]) as readonly string[],
  alertMinutesBefore: 0,
});
