// Keeps the price pane's annotation drawings in step with the settings and results:
// the session level labels, the stacked-imbalance and trades-filter labels, fair value
// gaps, order blocks and market structure, each refreshed on its own record and
// results, all removed while the tab hides its indicators or has no bars.

import { useEffect, useRef } from "react";
import type { ChartSurface } from "../../chartkit";
import type { IndicatorResults } from "../../indicators";
import { AnnotationMaps } from "./annotationMaps";
import { sessionLabelSpecs } from "./sessionLabels";
import { priceSpanOf, stackedVolumeLabels, tradesCountLabels, type LabelSpec } from "./levelLines";
import { blockSpecs, gapSpecs, structureSpecs, type AnnotationSpec, type TextSpec } from "./zones";

type Rec = Record<string, unknown>;

const asText = (l: LabelSpec): TextSpec => ({ kind: "text", key: l.key, x: l.x, y: l.y, text: l.text, color: l.color, fontSize: l.fontSize, background: "transparent", hAnchor: "center", vAnchor: "bottom" });

export function usePriceAnnotations(input: {
  surface: ChartSurface | null;
  settings: Rec | undefined;
  results: IndicatorResults | undefined;
  bars: readonly { h: number; l: number }[];
  fontFamily: string;
  chartFontSize: number | undefined;
  requestRedraw: () => void;
}): AnnotationMaps {
  const { surface, settings, results, bars, fontFamily, chartFontSize, requestRedraw } = input;
  // made once, not at every render (the chart renders in every frame of a pan)
  const held = useRef<AnnotationMaps | null>(null);
  const maps = (held.current ??= new AnnotationMaps());
  useEffect(
    () => () => {
      maps.clear(surface);
    },
    [surface, maps],
  );
  const live = !!surface && !!settings && bars.length > 0;
  const run = (fill: () => [string, readonly AnnotationSpec[]][]) => {
    if (!surface) return;
    const lists = live ? fill() : [];
    let changed = !live && maps.clear(surface);
    for (const [name, specs] of lists) changed = maps.sync(surface, name, specs, fontFamily) || changed;
    if (changed) requestRedraw();
  };
  const sl = settings?.sessionLevels;
  const si = settings?.stackedImbalance;
  const tf = settings?.tradesFilter;
  const fvg = settings?.fvg;
  const ob = settings?.orderBlocks;
  const ms = settings?.marketStructure;
  /* eslint-disable react-hooks/exhaustive-deps */
  useEffect(() => run(() => [["session-label", sessionLabelSpecs(settings, results, chartFontSize)]]), [surface, live, sl, results?.sessionLevelLines, bars, fontFamily, chartFontSize, requestRedraw]);
  useEffect(() => run(() => [["si-vol", stackedVolumeLabels(settings, results, priceSpanOf(bars)).map(asText)]]), [surface, live, si, results?.stackedImbalanceLines, bars, fontFamily, requestRedraw]);
  useEffect(() => run(() => [["trades-vol", tradesCountLabels(settings, results, priceSpanOf(bars)).map(asText)]]), [surface, live, tf, results?.tradesFilterLines, bars, fontFamily, requestRedraw]);
  useEffect(() => run(() => {
    const g = gapSpecs(settings, results);
    return [["fvg-box", g.boxes], ["fvg-label", g.labels], ["fvg-mid", g.midlines]];
  }), [surface, live, fvg, results?.fvgZones, bars, fontFamily, requestRedraw]);
  useEffect(() => run(() => {
    const b = blockSpecs(settings, results);
    return [["ob-box", b.boxes], ["ob-label", b.labels], ["ob-mid", b.midlines]];
  }), [surface, live, ob, results?.orderBlockZones, bars, fontFamily, requestRedraw]);
  useEffect(() => run(() => {
    const s = structureSpecs(settings, results);
    return [["ms-break", s.breaks], ["ms-label", s.labels], ["ms-swing", s.dots], ["ms-zig", s.zigzag]];
  }), [surface, live, ms, results?.marketStructureSwings, results?.marketStructureBreaks, bars, fontFamily, chartFontSize, requestRedraw]);
  /* eslint-enable react-hooks/exhaustive-deps */
  return maps;
}
