// The drawing layer over the chart's plot: the tab's shapes and drawing settings, mapped
// through the main surface's live ranges, with the chart's bars for the magnet.
import { memo, useMemo } from "react";
import type { ChartSurface } from "../../chartkit";
import { DrawingLayer } from "../../drawing/DrawingLayer";
import { kitDrawingSurface } from "../../drawing/kitSurface";
import type { DrawingSettings, DrawingShape, DrawingStyle } from "../../drawing/types";
import type { ChartProps } from "./chartProps";
import type { ChartBar, IndicatorBar, PlotRect, ValueRange as Range } from "./types";

export interface ChartDrawingsProps {
  surface: ChartSurface;
  width: number;
  height: number;
  plotRect: PlotRect | null;
  xRange: Range | null;
  yRange: Range | null;
  bars: ChartBar[];
  /** The bars with volumes and the chart's volume profile record, for the volume profile drawings. */
  indicatorBars?: IndicatorBar[];
  volumeProfileSettings?: Record<string, unknown>;
  clusterPriceStep?: number;
  tickSize?: number;
  props: Pick<
    ChartProps,
    | "drawingSettings"
    | "drawingShapes"
    | "onDrawingShapesChange"
    | "onDrawingSettingsChange"
    | "lastAppliedStylesByTool"
    | "onLastAppliedStylesChange"
    | "drawingStyleTemplates"
    | "favoriteDrawingTools"
    | "onFavoriteDrawingToolsChange"
    | "onDrawingAlert"
  >;
  fontFamily: string;
}

const NO_SHAPES: DrawingShape[] = [];

function ChartDrawingsImpl(p: ChartDrawingsProps) {
  const adapter = useMemo(() => kitDrawingSurface(p.surface), [p.surface]);
  const q = p.props;
  const settings = q.drawingSettings as unknown as DrawingSettings | undefined;
  if (!settings) return null;
  const last = p.bars.length > 0 ? p.bars[p.bars.length - 1] : null;
  return (
    <DrawingLayer
      width={p.width}
      height={p.height}
      xRange={p.xRange}
      yRange={p.yRange}
      plotRect={p.plotRect}
      surface={adapter}
      ohlcData={p.bars}
      ohlcDataWithVolume={p.indicatorBars as Parameters<typeof DrawingLayer>[0]["ohlcDataWithVolume"]}
      volumeProfileSettings={p.volumeProfileSettings}
      clusterPriceStep={p.clusterPriceStep}
      tickSize={p.tickSize}
      settings={settings}
      shapes={(q.drawingShapes as DrawingShape[] | undefined) ?? NO_SHAPES}
      onChangeShapes={q.onDrawingShapesChange as ((list: DrawingShape[]) => void) | undefined}
      onDrawingSettingsChange={q.onDrawingSettingsChange as ((s: DrawingSettings) => void) | undefined}
      lastAppliedStylesByTool={q.lastAppliedStylesByTool as Record<string, DrawingStyle> | undefined}
      onLastAppliedStylesChange={q.onLastAppliedStylesChange as ((patch: Record<string, DrawingStyle>) => void) | undefined}
      styleTemplates={q.drawingStyleTemplates}
      favoriteDrawingTools={q.favoriteDrawingTools}
      onFavoriteDrawingToolsChange={q.onFavoriteDrawingToolsChange}
      currentPrice={last?.c ?? null}
      currentX={last?.x ?? null}
      onDrawingAlert={q.onDrawingAlert as ((s: DrawingShape) => void) | undefined}
      fontFamily={p.fontFamily}
    />
  );
}

export const ChartDrawings = memo(ChartDrawingsImpl);
