// The footprint layer until the cluster cells are drawn: where cells would show,
// the bars show as candles in the tab's candle style, so a cluster preset never
// leaves the chart empty.

import type { RefObject } from "react";
import type { ChartSurface } from "../../../chartkit";
import { CandleSignalOverlay } from "../neighbours/CandleSignalOverlay";
import type { CandleStyle } from "./presets";
import type { ThemeColors } from "../priceLines";
import type { ChartBar } from "../types";

export function ClusterOverlay(p: {
  surface: ChartSurface;
  containerRef: RefObject<HTMLElement | null>;
  bars: ChartBar[];
  interval: string;
  candleStyle?: Partial<CandleStyle>;
  themeColors: ThemeColors;
  chartFontFamily: string;
  [input: string]: unknown;
}) {
  return <CandleSignalOverlay surface={p.surface} containerRef={p.containerRef} ohlcData={p.bars} interval={p.interval} candleStyle={p.candleStyle} themeColors={p.themeColors} fontFamily={p.chartFontFamily} />;
}
