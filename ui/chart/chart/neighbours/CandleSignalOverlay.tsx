// The candle layer the chart hands its bars to when candles, not cluster cells,
// show them: each bar is drawn in the tab's candle style. It draws through the
// kit, as a series of the chart's surface, so candles pan, zoom and repaint with
// the surface in the same frame. The signal layers of the indicators (clouds,
// absorption, level lines, book depth, diamonds) are not drawn yet.

import { useEffect, useRef, type RefObject } from "react";
import { OhlcDataSeries, type ChartSurface } from "../../../chartkit";
import type { CandleStyle } from "../../presets/chartPresets";
import type { ThemeColors } from "../priceLines";
import type { ChartBar } from "../types";
import { StyledCandleSeries, type CandleLook } from "./StyledCandleSeries";

export interface CandleSignalOverlayProps {
  surface: ChartSurface;
  containerRef: RefObject<HTMLElement | null>;
  ohlcData: ChartBar[];
  interval: string;
  candleStyle?: Partial<CandleStyle>;
  themeColors: ThemeColors;
  fontFamily: string;
  [overlay: string]: unknown;
}

export function candleLook(colors: ThemeColors, style: Partial<CandleStyle> | undefined): CandleLook {
  const up = colors.candleUpBg || "#22c55e";
  const down = colors.candleDownBg || "#ef4444";
  const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
  return {
    up,
    down,
    upBorder: colors.candleUpBorder || up,
    downBorder: colors.candleDownBorder || down,
    upWick: colors.candleUpShadow || colors.candleUpBorder || up,
    downWick: colors.candleDownShadow || colors.candleDownBorder || down,
    cornerRadius: Math.min(10, Math.max(0, num(style?.cornerRadius, 1))),
    bodyOpacity: Math.min(1, Math.max(0, num(style?.bodyOpacity, 0.88))),
    borderWidth: Math.max(0, num(style?.borderWidth, 1)),
    glowIntensity: Math.min(1, Math.max(0, num(style?.glowIntensity, 0.28))),
  };
}

/** Keeps a kit series equal to the bar list: the last point updated, one appended, or all rebuilt. */
export function feedBars(ds: OhlcDataSeries, bars: readonly ChartBar[]): void {
  const c = ds.count();
  const n = bars.length;
  if (n === 0) {
    if (c > 0) ds.clear();
    return;
  }
  const last = bars[n - 1];
  const xs = ds.getNativeXValues();
  if (c === n && xs[c - 1] === last.x) ds.update(c - 1, last.o, last.h, last.l, last.c);
  else if (n === c + 1 && c > 0 && xs[c - 1] === bars[c - 1].x) {
    const b = bars[c - 1];
    ds.update(c - 1, b.o, b.h, b.l, b.c);
    ds.append(last.x, last.o, last.h, last.l, last.c);
  } else {
    ds.clear();
    ds.appendRange(bars.map((b) => b.x), bars.map((b) => b.o), bars.map((b) => b.h), bars.map((b) => b.l), bars.map((b) => b.c));
  }
}

export function CandleSignalOverlay({ surface, ohlcData, candleStyle, themeColors }: CandleSignalOverlayProps) {
  const series = useRef<{ s: StyledCandleSeries; ds: OhlcDataSeries } | null>(null);

  useEffect(() => {
    const ds = new OhlcDataSeries(surface.wasmContext, { containsNaN: false, isSorted: true });
    const s = new StyledCandleSeries(surface.wasmContext, candleLook(themeColors, candleStyle), { dataSeries: ds, dataPointWidth: 0.7 });
    surface.renderableSeries.add(s);
    series.current = { s, ds };
    return () => {
      series.current = null;
      try {
        surface.renderableSeries.remove(s);
        s.delete();
        ds.delete();
      } catch {
        // the surface may be gone already
      }
    };
    // one series per surface
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [surface]);

  useEffect(() => {
    const cur = series.current;
    if (!cur) return;
    cur.s.look = candleLook(themeColors, candleStyle);
    surface.invalidateElement();
  }, [themeColors, candleStyle, surface]);

  useEffect(() => {
    const cur = series.current;
    if (!cur) return;
    try {
      feedBars(cur.ds, ohlcData);
    } catch {
      // the next list brings it back in step
    }
  }, [ohlcData, surface]);

  return null;
}
