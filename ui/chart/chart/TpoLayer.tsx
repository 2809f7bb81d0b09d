// The chart's TPO profiles: computed from the indicator bars while the chart is
// shown, merged by the tab's groups, drawn by the TPO overlay once the surface has
// settled, and the overlay's menu actions carried out on the chart.

import { memo, useCallback, useMemo, useRef } from "react";
import { NumberRange, type ChartSurface } from "../../chartkit";
import { applyTpoMergeGroups, computeTpoProfiles, updateTpoMergeGroups, type TpoBar, type TpoSession } from "../../drawing/tpo/compute";
import { TpoOverlay, type TpoContextAction } from "../../drawing/tpo/TpoOverlay";
import { defaultDrawingSettings } from "../../drawing/drawingSettings";
import { resolvePriceStep } from "../../indicators/compute/helpers";
import type { ChartProps } from "./chartProps";
import type { ThemeColors } from "./priceLines";
import type { ChartBar, PlotRect, ValueRange } from "./types";

const NONE: TpoSession[] = [];
const NO_GROUPS: unknown[] = [];

/** The displayed TPO list: computed only while visible with bars and indicator settings, then merged. */
export function useTpoProfiles(o: {
  visible: boolean;
  bars: readonly TpoBar[];
  indicatorSettings: Record<string, unknown> | undefined;
  tickSize: number | undefined;
  clusterPriceStep: number | undefined;
  mergeGroups: unknown[] | undefined;
}): TpoSession[] {
  const { visible, bars, indicatorSettings, tickSize, clusterPriceStep } = o;
  const record = indicatorSettings?.tpoProfile;
  const computed = useMemo(() => {
    if (!visible || bars.length === 0 || !indicatorSettings) return NONE;
    const step = clusterPriceStep !== undefined && clusterPriceStep > 0 ? clusterPriceStep : resolvePriceStep(bars as never, tickSize);
    return computeTpoProfiles(bars, { tpoProfile: record }, { tickSize, clusterPriceStep }, step).tpoProfiles ?? NONE;
    // the record, not the whole settings map, is the input
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [visible, bars, record, !indicatorSettings, tickSize, clusterPriceStep]);
  const groups = o.mergeGroups ?? NO_GROUPS;
  return useMemo(() => (computed.length === 0 ? NONE : applyTpoMergeGroups(computed, groups)), [computed, groups]);
}

/** The visible ranges "Reset chart" sets: the last 97 bars and every displayed profile's extremes. */
export function tpoResetRanges(bars: readonly ChartBar[], profiles: readonly TpoSession[]): { x: ValueRange; y: ValueRange } | null {
  const n = bars.length;
  if (n === 0) return null;
  const from = Math.max(0, n - 97);
  let low = Infinity;
  let high = -Infinity;
  for (let i = from; i < n; i++) {
    low = Math.min(low, bars[i].l);
    high = Math.max(high, bars[i].h);
  }
  for (const p of profiles) {
    low = Math.min(low, p.lowPrice);
    high = Math.max(high, p.highPrice);
  }
  if (!Number.isFinite(low) || !Number.isFinite(high)) return null;
  const pad = high - low === 0 ? 1 : (high - low) * 0.05;
  return { x: { min: bars[from].x, max: bars[n - 1].x }, y: { min: low - pad, max: high + pad } };
}

export interface TpoLayerProps {
  surface: ChartSurface | null;
  profiles: TpoSession[];
  settings: Record<string, unknown> | undefined;
  ready: boolean;
  plotRect: PlotRect | null;
  xRange: ValueRange | null;
  yRange: ValueRange | null;
  containerSize: { width: number; height: number } | null;
  bars: ChartBar[];
  themeColors: ThemeColors;
  props: Pick<ChartProps, "tpoMergeGroups" | "onTpoMergeChange" | "drawingSettings" | "drawingShapes" | "onDrawingShapesChange">;
}

function TpoLayerImpl(p: TpoLayerProps) {
  const live = useRef(p);
  live.current = p;
  const onContextAction = useCallback((action: TpoContextAction, index: number, price?: number) => {
    const { props, profiles, bars, surface } = live.current;
    if (action === "expand" || action === "merge-right" || action === "merge-left") {
      props.onTpoMergeChange?.(updateTpoMergeGroups(props.tpoMergeGroups ?? [], action, index, profiles));
    } else if (action === "plot-ray") {
      if (price === undefined || !props.onDrawingShapesChange) return;
      const d = { ...defaultDrawingSettings(), ...((props.drawingSettings as Record<string, unknown> | undefined) ?? {}) } as Record<string, unknown>;
      const shape = {
        id: `d-${Date.now()}`,
        type: "hline-shape",
        y: price,
        style: { stroke: d.color, strokeOpacity: d.strokeOpacity, fill: d.fillColor, fillOpacity: d.fillOpacity, lineWidth: d.width, showPriceLabels: true },
      };
      props.onDrawingShapesChange([...((props.drawingShapes as unknown[] | undefined) ?? []), shape]);
    } else if (action === "reset") {
      const r = tpoResetRanges(bars, profiles);
      if (!r || !surface) return;
      try {
        surface.xAxes.get(0).visibleRange = new NumberRange(r.x.min, r.x.max);
        surface.yAxes.get(0).visibleRange = new NumberRange(r.y.min, r.y.max);
      } catch {
        // a surface torn down meanwhile keeps nothing to reset
      }
    }
  }, []);
  const { settings, plotRect, xRange, yRange, containerSize, profiles } = p;
  const shown =
    p.ready &&
    settings?.enabled === true &&
    profiles.length > 0 &&
    !!yRange && yRange.max - yRange.min > 0 &&
    !!xRange && xRange.max - xRange.min > 60 &&
    !!plotRect && plotRect.width > 20 && plotRect.height > 20 &&
    !!containerSize && containerSize.width > 0 && containerSize.height > 0;
  if (!shown) return null;
  const last = p.bars[p.bars.length - 1];
  return (
    <TpoOverlay
      profiles={profiles}
      settings={settings!}
      yRange={yRange!}
      xRange={xRange!}
      width={plotRect!.width}
      height={plotRect!.height}
      dataEndX={last?.x}
      plotLeft={plotRect!.left}
      plotTop={plotRect!.top}
      themeColors={p.themeColors as Record<string, string>}
      onContextAction={onContextAction}
    />
  );
}

export const TpoLayer = memo(TpoLayerImpl);
