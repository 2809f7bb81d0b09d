// Each new live candle of the chart's series goes into the bar list: the forming
// bar is updated or the next one appended, the kit's candle series changes one
// point in place, the view follows a new bar when it shows the end, and hourly
// charts refresh their cluster volumes while candles stream.

import { useEffect, useLayoutEffect, useRef, type MutableRefObject } from "react";
import { followRange, lastPriceStroke, mergeLiveCandle, type MergeResult } from "./liveMerge";
import { NumberRange, RepaintLevel } from "../../chartkit";
import type { ThemeColors } from "./priceLines";
import type { ChartData } from "./useChartData";
import type { SurfaceHolder } from "./useChartSurface";

export interface LastPrice {
  price: number;
  stroke: string;
}

export function useLiveMerge(o: {
  data: ChartData;
  interval: string;
  clusterEnabled: boolean;
  zoomLock: boolean;
  holder: MutableRefObject<SurfaceHolder>;
  lastPriceRef: MutableRefObject<LastPrice | null>;
  themeColors: ThemeColors;
  requestRedraw: (level?: RepaintLevel) => void;
}) {
  const { data, interval, clusterEnabled, holder, lastPriceRef, requestRedraw } = o;
  const update = data.stream.update;
  const gate = data.streamCapable && !!update && !data.isTfSwitching && data.stream.streamStartedAtMs > 0 && data.bootstrapReady;
  const pending = useRef<MergeResult | null>(null);
  const live = useRef(o);
  live.current = o;

  useEffect(() => {
    if (!gate || !update) return;
    data.setBars((cur) => {
      const r = mergeLiveCandle(cur, update, interval);
      pending.current = r;
      return r.bars;
    });
    requestRedraw(RepaintLevel.Light);
    if (clusterEnabled && data.ivSec >= 3600) {
      const now = Date.now();
      if (now - data.liveVolumeRefreshAt.current >= 8000) {
        data.liveVolumeRefreshAt.current = now;
        data.volumesRefetch(true, now);
      }
    }
    // a new candle record, a gate value or the interval runs the merge
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [update, gate, interval]);

  // the kit series, the last price and the view follow the merged list once it is committed
  useLayoutEffect(() => {
    const r = pending.current;
    if (!r || r.bars !== data.bars) return;
    pending.current = null;
    const { themeColors, zoomLock } = live.current;
    lastPriceRef.current = { price: r.bar.c, stroke: lastPriceStroke(r.bar, themeColors.candleUpBg, themeColors.candleDownBg) };
    const h = holder.current;
    const ds = h.candleData;
    try {
      if (ds && r.index >= 0 && ds.count() > r.index) ds.update(r.index, r.bar.o, r.bar.h, r.bar.l, r.bar.c);
      else if (ds && r.index < 0 && ds.count() === r.bars.length - 1) ds.append(r.bar.x, r.bar.o, r.bar.h, r.bar.l, r.bar.c);
    } catch {
      // the candle feed brings the series back in step
    }
    if (r.index < 0 && !zoomLock && h.surface) {
      try {
        const axis = h.surface.xAxes.get(0);
        const next = followRange(axis.visibleRange, r.previousLastX, r.bar.x, data.ivSec);
        if (next) axis.visibleRange = new NumberRange(next.min, next.max);
      } catch {
        // the view stays
      }
    }
  }, [data.bars]); // eslint-disable-line react-hooks/exhaustive-deps
}
