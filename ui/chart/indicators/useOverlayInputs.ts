// The canvas overlay's inputs from the chart's settings, results and book history.

import { useMemo } from "react";
import type { BookSnapshot, IndicatorResults, LiquidationLevels } from "../../indicators";
import type { ChartBar } from "../chart/types";
import { liquidationOverlayLines } from "./levelLines";
import type { AbsorptionOverlay, CloudsOverlay } from "./overlayObjects";
import type { DiamondMarkers } from "./IndicatorCanvasOverlay";
import { cloudOverlayLines, computeDiamondSignals, computeObDepthBands, stackedOverlayLines, type ObDepthBands, type OverlayLineSet } from "./overlayModel";
import { stackedLineWidth } from "./priceSeries";

type Rec = Record<string, unknown>;
const NO_BOOK: readonly BookSnapshot[] = [];

const EMPTY = { x: [] as number[], y: [] as number[] };
const NO_BARS: readonly ChartBar[] = [];

/** The bars the overlay paints as candles: the chart's in candle mode, else one shared empty list (no repaints from it). */
export const candleBars = (candleMode: boolean, bars: readonly ChartBar[]): readonly ChartBar[] => (candleMode ? bars : NO_BARS);

export function useOverlayInputs(settings: Rec | undefined, results: IndicatorResults | undefined, interval: string, perp: unknown, spot: unknown, liquidationLevels?: LiquidationLevels) {
  const si = settings?.stackedImbalance as Rec | undefined;
  const clouds = settings?.clouds as Rec | undefined;
  const depthRec = settings?.obDepthOverlay as Rec | undefined;
  const diamondRec = settings?.diamondAlerts as Rec | undefined;
  const liq = settings?.liqLevels as Rec | undefined;
  const absRec = settings?.absorptionAlpha as Rec | undefined;
  const lineSets = useMemo<(OverlayLineSet | undefined)[]>(
    () => [
      stackedOverlayLines(si, results?.stackedImbalanceLines, stackedLineWidth),
      cloudOverlayLines(clouds, results?.cloudsLines),
      liquidationOverlayLines(liq ? { liqLevels: liq } : undefined, liquidationLevels),
    ],
    [si, clouds, liq, results?.stackedImbalanceLines, results?.cloudsLines, liquidationLevels],
  );
  const cloudPoints = results?.cloudsPoints;
  const cloudsOverlay = useMemo<CloudsOverlay | undefined>(() => {
    if (clouds?.enabled !== true || !Array.isArray(cloudPoints)) return undefined;
    return { points: cloudPoints as CloudsOverlay["points"], layers: Array.isArray(clouds.layers) ? (clouds.layers as Rec[]) : [] };
  }, [clouds, cloudPoints]);
  const absPoints = results?.absorptionAlphaPoints as AbsorptionOverlay["points"] | undefined;
  const absLines = results?.absorptionAlphaLines as AbsorptionOverlay["lines"] | undefined;
  const absorptionOverlay = useMemo<AbsorptionOverlay | undefined>(() => {
    if (absRec?.enabled !== true || (!absPoints && !absLines)) return undefined;
    return { points: absPoints ?? { long: EMPTY, short: EMPTY }, lines: Array.isArray(absLines) ? absLines : [], settings: absRec };
  }, [absRec, absPoints, absLines]);
  const perpBook = (Array.isArray(perp) ? perp : NO_BOOK) as readonly BookSnapshot[];
  const spotBook = (Array.isArray(spot) ? spot : NO_BOOK) as readonly BookSnapshot[];
  const obDepth = useMemo<ObDepthBands | undefined>(() => computeObDepthBands(perpBook, interval, depthRec), [perpBook, interval, depthRec]);
  const diamonds = useMemo<DiamondMarkers | undefined>(() => {
    const signals = computeDiamondSignals(perpBook, spotBook, interval, diamondRec);
    if (signals.length === 0) return undefined;
    const n = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
    const t = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
    return { signals, longColor: t(diamondRec?.longColor, "#22c55e"), shortColor: t(diamondRec?.shortColor, "#ef4444"), markerSize: n(diamondRec?.markerSize, 14), markerOpacity: n(diamondRec?.markerOpacity, 90) };
  }, [perpBook, spotBook, interval, diamondRec]);
  // layers with content outside candle mode (depth bands and diamonds sit on the candle canvas)
  const shown = lineSets.some((s) => s && s.lines.length > 0) || !!cloudsOverlay || !!absorptionOverlay;
  return { lineSets, obDepth, diamonds, clouds: cloudsOverlay, absorption: absorptionOverlay, shown };
}
