// The chart's data spine: which series it asks for, which answers it accepts and
// which it keeps from before, the bar list built from candles, the states from
// switching to ready, the timers that keep the data fresh, and the slices of the
// data that the layers above the surface read.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { ChartProps } from "./chartProps";
import {
  barsFromCandles,
  barsSignature,
  candleEndMs,
  candlesCurrent,
  capabilitiesOf,
  countCandlesIn,
  countRowsIn,
  DAY_MS,
  dominantPriceStep,
  gapToRefresh,
  formingBarRow,
  formingCurrent,
  formingWindow,
  heatmapCurrent,
  mergeClusterRows,
  seriesWanted,
  spanCurrent,
  startLiveEndExtension,
  toSeconds,
  visibleBarsOf,
  visibleTradesOf,
  volumesCurrent,
  type ChartRequest,
  type IndicatorSettingsMap,
} from "./dataAssembly";
import { useBarStats, useCandles, useFunding, useHeatmapHistory, useLiquidations, useOpenInterest, useRatios } from "../data/seriesHooks";
import { useClusterVolumes } from "../data/useClusterVolumes";
import { intervalSeconds } from "./helpers";
import { getBaseTick, getCachedTickSize, getConnectorCapabilities, loadTickSize, useConnectorContext } from "./services";
import { useStreamCandle, useStreamVolumes } from "../stream/StreamProvider";
import { useDataIntegrity } from "../stream/useDataIntegrity";
import type { CandleRecord, ChartBar, ClusterRow, IndicatorBar, ValueRange } from "./types";
import type { Published, PublishedSetters } from "./useChartSurface";

const NO_BARS: ChartBar[] = [];
const NO_ROWS: ClusterRow[] = [];
const NO_CANDLES: CandleRecord[] = [];

/** Gaps that already asked for a refresh, for the life of the page. */
const refreshedGaps = new Set<string>();

export function useChartData(props: ChartProps, published: Published, setPublished: PublishedSetters) {
  const {
    symbol,
    interval,
    exchange,
    startMs,
    endMs,
    tpoOnly = false,
    clusterEnabled = true,
    heatmapMode = false,
    hideAllIndicators = false,
    refreshTrigger = 0,
    onRefreshData,
    onMinTickFromApi,
  } = props;
  const connector = props.connectorId || "streaming";
  const settings = (hideAllIndicators ? undefined : props.indicatorSettings) as IndicatorSettingsMap;
  const caps = capabilitiesOf(getConnectorCapabilities(connector) as Record<string, unknown> | null);
  const streamCapable = connector === "zuv" || connector === "streaming";
  const ivSec = intervalSeconds(interval);

  // ---- state, reset when the series or the span changes (during render, before any request goes out)
  const seriesKey = `${symbol}|${interval}`;
  const spanKey = `${seriesKey}|${startMs}|${endMs}`;
  const [bars, setBars] = useState<ChartBar[]>(NO_BARS);
  const [isTfSwitching, setTfSwitching] = useState(true);
  const [bootstrapReady, setBootstrapReady] = useState(false);
  const [sessionId, setSessionId] = useState(1);
  const [reqStart, setReqStart] = useState(startMs);
  const [reqEnd, setReqEnd] = useState(endMs);
  const [seen, setSeen] = useState({ series: seriesKey, span: spanKey });
  const liveVolumeRefreshAt = useRef(0);
  if (seen.series !== seriesKey || seen.span !== spanKey) {
    if (seen.series !== seriesKey) {
      setSessionId((n) => n + 1);
      setBars(NO_BARS);
      liveVolumeRefreshAt.current = 0;
      setPublished.set({ visibleXRange: null, surfaceReady: false });
    }
    setSeen({ series: seriesKey, span: spanKey });
    setTfSwitching(true);
    setBootstrapReady(false);
    setReqStart(startMs);
    setReqEnd(endMs);
  }

  const lastBarTime = bars.length ? toSeconds(bars[bars.length - 1].x) : -1;
  const cEnd = candleEndMs(reqEnd, tpoOnly);
  const wanted = seriesWanted(settings, caps, heatmapMode, exchange);
  const fw = formingWindow(reqStart, reqEnd, lastBarTime, ivSec);

  const candles = useCandles(connector, symbol, interval, reqStart, cEnd, true, refreshTrigger, sessionId, exchange);
  const volumes = useClusterVolumes(connector, symbol, interval, reqStart, reqEnd, clusterEnabled, refreshTrigger, sessionId, exchange);
  const forming = useClusterVolumes(connector, symbol, "15m", fw?.startMs ?? reqStart, fw?.endMs ?? reqEnd, clusterEnabled && fw !== null, refreshTrigger, sessionId, exchange);
  const heat = useHeatmapHistory(connector, symbol, interval, reqStart, reqEnd, wanted.heatmap, refreshTrigger, sessionId, true, exchange);
  const spot = useHeatmapHistory(connector, symbol, interval, reqStart, reqEnd, wanted.spotBook, refreshTrigger, sessionId, true, "binances");
  const stats = useBarStats(connector, symbol, interval, reqStart, reqEnd, wanted.stats, refreshTrigger, sessionId, exchange);
  const oi = useOpenInterest(connector, symbol, interval, reqStart, reqEnd, wanted.openInterest, refreshTrigger, sessionId, exchange);
  const ratioPeriod = (settings?.longShortRatio?.period ?? settings?.whaleRetailDelta?.period ?? "5m") as string;
  const ratios = useRatios(connector, symbol, ratioPeriod, wanted.ratios, 300_000, exchange, Math.floor(reqStart / 1000), Math.floor(reqEnd / 1000));
  const funding = useFunding(connector, symbol, wanted.funding, 300_000, exchange);
  const liquidations = useLiquidations(connector, symbol, interval, Math.max(reqStart, reqEnd - 29 * DAY_MS), reqEnd, wanted.liquidations, refreshTrigger, exchange);
  // the hooks answer with rows as the commands give them; the chart reads them as its records
  const klines = candles.klines as unknown as CandleRecord[];
  const volumeRows = volumes.volumes as unknown as ClusterRow[];
  const formingAnswer = forming.volumes as unknown as ClusterRow[];
  const stream = useStreamCandle(symbol, interval, published.surfaceReady && streamCapable, exchange, connector);
  const wsVol = useStreamVolumes(symbol, interval, clusterEnabled && streamCapable, exchange, connector);

  // the tick size is looked up once per connector and symbol
  useEffect(() => {
    if (symbol && getCachedTickSize(connector, symbol) === undefined) void loadTickSize(connector, symbol).catch(() => {});
  }, [connector, symbol]);

  // ---- acceptance: an answer counts only for the request the chart would make now
  const req: ChartRequest = { symbol, interval, startMs: reqStart, endMs: reqEnd, sessionId };
  const kept = useRef({ key: seriesKey, candles: NO_CANDLES, volumes: NO_ROWS, heatmap: [] as unknown[], oi: [] as unknown[], stats: [] as unknown[] });
  if (kept.current.key !== seriesKey) kept.current = { key: seriesKey, candles: NO_CANDLES, volumes: NO_ROWS, heatmap: [], oi: [], stats: [] };
  const k = kept.current;
  const isCandlesCurrent = candlesCurrent(candles.klinesMeta, req, tpoOnly);
  if (isCandlesCurrent) k.candles = klines;
  const isVolumesCurrent = volumesCurrent(volumes.volumesMeta, req, ivSec);
  if (isVolumesCurrent) {
    if (volumeRows.length !== k.volumes.length) console.info(`[chart-data] volumes accepted: ${volumeRows.length} bars (was ${k.volumes.length})`);
    k.volumes = volumeRows;
  }
  if (heatmapCurrent(heat.heatmapMeta, req)) k.heatmap = heat.heatmap;
  if (spanCurrent(oi.oiMeta, req)) k.oi = oi.oi;
  if (spanCurrent(stats.statsMeta, req)) k.stats = stats.stats;
  const acceptedCandles = k.candles;
  const acceptedVolumes = k.volumes;
  const formingRows = fw && formingCurrent(forming.volumesMeta, symbol, sessionId, fw) ? formingAnswer : NO_ROWS;

  // ---- bars from candles
  useEffect(() => {
    if (!isCandlesCurrent) return;
    setBars((cur) => barsFromCandles(cur, acceptedCandles, ivSec));
    setTfSwitching(false);
  }, [isCandlesCurrent, acceptedCandles, candles.klinesMeta, reqStart, reqEnd, seriesKey, ivSec]);

  // ---- gap check: one refresh per gap
  const refetchCandles = useRef(candles.refetch);
  refetchCandles.current = candles.refetch;
  const onRefreshRef = useRef(onRefreshData);
  onRefreshRef.current = onRefreshData;
  useEffect(() => {
    if (!onRefreshRef.current) return;
    const gap = gapToRefresh(refreshedGaps, symbol, interval, acceptedCandles, ivSec);
    if (gap === null) return;
    console.warn(`[chart-data] gap before ${gap} in ${symbol}/${interval}: refreshing once`);
    onRefreshRef.current();
    refetchCandles.current(true);
  }, [acceptedCandles, interval, ivSec, symbol]);

  // ---- bootstrap
  const bootstrapRule = isCandlesCurrent && acceptedCandles.length > 0 && (!clusterEnabled || isVolumesCurrent);
  useEffect(() => {
    if (bootstrapRule) setBootstrapReady(true);
  }, [bootstrapRule]);
  const readyRef = useRef(bootstrapReady);
  readyRef.current = bootstrapReady;
  const waitsForVolumes = !bootstrapReady && isCandlesCurrent && acceptedCandles.length > 0 && clusterEnabled;
  useEffect(() => {
    if (!waitsForVolumes) return;
    const timer = setTimeout(() => {
      if (!readyRef.current) console.warn(`[BOOTSTRAP] safety-force bootstrapReady=true after 30s for ${symbol}/${interval} (isVolumesCurrent=${isVolumesCurrent})`);
      setBootstrapReady(true);
    }, 30_000);
    return () => clearTimeout(timer);
  }, [waitsForVolumes, isVolumesCurrent, symbol, interval]);

  const switchingRef = useRef(isTfSwitching);
  switchingRef.current = isTfSwitching;
  useEffect(() => {
    const timer = setTimeout(() => {
      if (switchingRef.current) console.warn(`[TF] safety-reset isTfSwitching after 12s for ${symbol}/${interval}`);
      setTfSwitching(false);
    }, 12_000);
    return () => clearTimeout(timer);
  }, [symbol, interval]);

  // ---- live end extension: the request end follows the forming bar
  const endRef = useRef(reqEnd);
  endRef.current = reqEnd;
  useEffect(() => {
    if (isTfSwitching) return;
    return startLiveEndExtension(() => endRef.current, setReqEnd, ivSec);
  }, [interval, ivSec, isTfSwitching]);

  // ---- volume refreshes, all through one 10 s throttle
  const refetchVolumesRef = useRef(volumes.refetch);
  refetchVolumesRef.current = volumes.refetch;
  const lastThrottled = useRef(0);
  const refetchVolumesThrottled = useCallback(() => {
    const now = Date.now();
    if (now - lastThrottled.current < 10_000) return;
    lastThrottled.current = now;
    refetchVolumesRef.current(true, now);
  }, []);
  const liveVolumes = wsVol.wsVolumesActive && stream.connected;
  useEffect(() => {
    if (!clusterEnabled || isTfSwitching || !bootstrapReady) return;
    const timer = setInterval(refetchVolumesThrottled, liveVolumes ? 120_000 : 45_000);
    return () => clearInterval(timer);
  }, [clusterEnabled, isTfSwitching, bootstrapReady, liveVolumes, symbol, interval, refetchVolumesThrottled]);
  const seenBarTime = useRef(lastBarTime);
  useEffect(() => {
    const prev = seenBarTime.current;
    seenBarTime.current = lastBarTime;
    if (!clusterEnabled || !bootstrapReady || !(prev > 0) || !(lastBarTime > 0) || prev === lastBarTime) return;
    const timer = setTimeout(refetchVolumesThrottled, liveVolumes ? 5000 : 3000);
    return () => clearTimeout(timer);
  }, [lastBarTime, clusterEnabled, bootstrapReady, liveVolumes, refetchVolumesThrottled]);

  // ---- the tick multiplier that matches the data's price step
  const reportedTick = useRef(0);
  const onMinTickRef = useRef(onMinTickFromApi);
  onMinTickRef.current = onMinTickFromApi;
  useEffect(() => {
    const dominant = dominantPriceStep(acceptedVolumes);
    if (!(dominant > 0)) return;
    const base = getBaseTick(connector, symbol);
    if (!(base > 0)) return;
    const m = Math.ceil(dominant / base);
    if (m > 0 && m !== reportedTick.current) {
      reportedTick.current = m;
      onMinTickRef.current?.(m);
    }
  }, [acceptedVolumes, connector, symbol]);

  // ---- the interface's integrity check
  const progressRef = useRef(volumes.progress);
  progressRef.current = volumes.progress;
  const freshCandles = useRef(klines);
  freshCandles.current = klines;
  const freshVolumes = useRef(volumeRows);
  freshVolumes.current = volumeRows;
  const getLocalBarCount = useCallback((kind: string, from: number, to: number) => {
    if (kind === "candles") return countCandlesIn(freshCandles.current, from, to);
    const p = progressRef.current;
    if (p && p.total > 0 && p.loaded < p.total) return -1;
    return countRowsIn(freshVolumes.current, from, to);
  }, []);
  const streamingEndpoint = useConnectorContext().connectors.find((c) => c.descriptor.id === "streaming")?.config.endpoint ?? "";
  useDataIntegrity({
    serverUrl: streamingEndpoint,
    exchange: exchange || "binancef",
    symbol,
    tf: interval,
    enabled: connector === "streaming" && streamingEndpoint !== "",
    onRefetchCandles: undefined,
    onRefetchVolumes: refetchVolumesThrottled,
    getLocalBarCount,
  });

  // ---- slices of the data for the layers above the surface, cut to a window around the view that
  // moves only when the view leaves it, so a pan frame rebuilds none of them
  const viewWindow = useViewWindow(published.visibleXRange);
  const visibleBars = useMemo(() => (viewWindow ? visibleBarsOf(bars, viewWindow) : bars), [bars, viewWindow]);
  const visibleSignature = barsSignature(visibleBars);
  const visibleTrades = useMemo(() => visibleTradesOf(stream.aggUpdates, viewWindow, ivSec, bootstrapReady), [stream.aggUpdates, viewWindow, ivSec, bootstrapReady]);
  const formingRow = useMemo(() => (fw ? formingBarRow(formingRows, lastBarTime, ivSec) : null), [formingRows, lastBarTime, ivSec, fw === null]); // eslint-disable-line react-hooks/exhaustive-deps
  const mergedClusterRows = useMemo(
    () =>
      mergeClusterRows({
        rows: acceptedVolumes,
        range: viewWindow,
        lastBarTime,
        interval,
        trades: visibleTrades,
        liveCandle: stream.update,
        formingRow,
        wsRows: wsVol.wsVolumes,
      }),
    [acceptedVolumes, viewWindow, lastBarTime, interval, visibleTrades, stream.update, formingRow, wsVol.wsVolumes],
  );

  // ---- indicator bars: volume and delta for the volume columns
  const indicatorBars = useMemo<IndicatorBar[]>(() => {
    const vol = new Map<number, number>();
    for (const c of acceptedCandles) if (typeof c.volume === "number") vol.set(toSeconds(c.open_time), c.volume);
    return bars.map((b) => {
      const both = typeof b.vb === "number" && typeof b.vs === "number";
      const v = vol.get(b.x) ?? (both ? b.vb! + b.vs! : undefined);
      return { ...b, v, delta: both ? b.vb! - b.vs! : undefined };
    });
  }, [bars, acceptedCandles]);

  return {
    connector,
    ivSec,
    bars,
    setBars,
    isTfSwitching,
    bootstrapReady,
    sessionId,
    candles,
    isCandlesCurrent,
    acceptedCandles,
    acceptedVolumes,
    acceptedHeatmap: k.heatmap,
    acceptedOi: k.oi,
    acceptedStats: k.stats,
    volumesProgress: volumes.progress,
    volumesRefetch: volumes.refetch,
    oiError: oi.error,
    statsError: stats.error,
    spotHeatmap: spot.heatmap,
    ratios: ratios.ratios,
    funding: funding.funding,
    liquidations: liquidations.liquidations,
    stream,
    wsVolumes: wsVol.wsVolumes,
    streamCapable,
    liveVolumeRefreshAt,
    visibleBars,
    visibleSignature,
    visibleTrades,
    mergedClusterRows,
    indicatorBars,
    lastBarTime,
  };
}

export type ChartData = ReturnType<typeof useChartData>;

/**
 * A range around the visible range that stays the same object while the view
 * moves inside it: half a view on each side, renewed when the view leaves it or
 * zooms in to less than a third of it.
 */
export function nextViewWindow(win: ValueRange | null, view: ValueRange | null): ValueRange | null {
  if (!view) return null;
  const span = view.max - view.min;
  if (win && view.min >= win.min && view.max <= win.max && win.max - win.min <= 3 * span) return win;
  return { min: view.min - span / 2, max: view.max + span / 2 };
}

function useViewWindow(view: ValueRange | null): ValueRange | null {
  const win = useRef<ValueRange | null>(null);
  win.current = nextViewWindow(win.current, view);
  return win.current;
}
