// The indicators: catalogue, settings records and their defaults, and the pure
// computations that turn a chart's bars into indicator results.

export * from "./catalogue";
export { defaultIndicatorSettings, defaultDepthBands, defaultDiamondRules } from "./defaults";
export { normalizeIndicatorSettings } from "./indicatorSettings";
export type { BarClusterRow, ClusterLevel, Computation, IndicatorBar, IndicatorContext, IndicatorResults, LineRecord, PointSeries } from "./compute/types";
export * from "./compute/helpers";
export * from "./compute/classic";
export * from "./compute/barMetrics";
export * from "./compute/divergences";
export * from "./compute/orderflowLevels";
export * from "./compute/smartMoney";
export * from "./compute/absorptionClouds";
export * from "./compute/derivatives";
export * from "./compute/pipeline";
