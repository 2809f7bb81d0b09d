// The order-book panel beside a chart: header buttons, the settings block, the
// grouping buttons, the status and spread lines, the ladder and the filter editor.
// It watches the shared store, runs the level-filter alerts on every ladder
// rebuild and drives the market's iceberg tracker, whose confirmed levels it marks
// in the ladder, reports to the chart and raises as alerts.

import { useCallback, useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { ICEBERG_SOUND_OPTIONS } from "../alerts/alertSounds";
import { baseAsset } from "../alerts/alertHub";
import { useI18n } from "../platform/i18n/I18nProvider";
import { Select } from "../platform/widgets/Select";
import { settingsInputSmallClass, settingsButtonSmallClass } from "../platform/widgets/classes";
import { DomFilterList } from "./DomFilterList";
import { clampWidth, GROUP_STEPS, PANEL_DEPTH, POLL_INTERVALS_MS, type DomSettings } from "./domSettings";
import { FilterAlertPass, type DomFilter, type DomLevelAlert } from "./filters";
import { takeTracker, type ChartIceberg, type IcebergAlert, type IcebergInfo, type IcebergTracker } from "./icebergTracker";
import { buildLadderRows, formatPrice } from "./ladder";
import { OrderBookLadder } from "./OrderBookLadder";
import { DEFAULT_EXCHANGE, useOrderBook } from "./orderBookStore";
import { PANEL_VARS, panelColors } from "./panelColors";

export interface OrderBookPanelProps {
  symbol: string;
  /** The tab's exchange; "binancef" when it names none. */
  exchange?: string;
  /** The price increment of prices, of the "Tick" grouping and of the tracker: the chart's cluster price step. */
  tickSize: number;
  settings: DomSettings;
  onSettingsChange: (settings: DomSettings) => void;
  onAlert?: (alert: DomLevelAlert | IcebergAlert) => void;
  width: number;
  chartThemeId?: string;
  colorOverrides?: unknown;
  domVisual?: unknown;
  filterGradientEnabled?: boolean;
  refreshTrigger?: number;
  onIcebergsChange?: (icebergs: ChartIceberg[]) => void;
}

const NO_ICEBERGS: IcebergInfo[] = [];

const numberOr = (text: string, fallback: number) => {
  const n = Number(text);
  return text.trim() === "" || !Number.isFinite(n) ? fallback : n;
};
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

function HeaderButton({ title, active, onClick, children, name }: { title: string; active?: boolean; onClick: () => void; children: React.ReactNode; name: string }) {
  return (
    <button
      type="button"
      data-dom-button={name}
      title={title}
      aria-label={title}
      className="flex h-6 min-w-6 cursor-pointer items-center justify-center rounded px-1 text-[12px] hover:bg-[var(--input-bg-hover,rgba(255,255,255,0.1))]"
      style={{ color: active ? "var(--accent)" : "var(--text-dim)" }}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

function SettingRow({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <label className="flex items-center justify-between gap-2 py-0.5 text-[11px]">
      <span className="text-[var(--text-dim)]">{label}</span>
      <span className="flex items-center gap-1">{children}</span>
    </label>
  );
}

/** The divider left of the panel; dragging left widens the panel. */
export function DomResizeHandle({ width, onResize }: { width: number; onResize: (width: number) => void }) {
  const drag = useRef<{ x: number; width: number } | null>(null);
  const onDown = (e: ReactPointerEvent<HTMLDivElement>) => {
    drag.current = { x: e.clientX, width };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = drag.current;
    if (d) onResize(clampWidth(d.width - (e.clientX - d.x)));
  };
  const onUp = () => (drag.current = null);
  return (
    <div
      className="dom-resize-handle relative w-px shrink-0 bg-[var(--panel-border,var(--border))]"
      data-screenshot-hide
    >
      <div className="absolute inset-y-0 -left-1 w-[9px] cursor-col-resize" style={{ zIndex: 5 }} onPointerDown={onDown} onPointerMove={onMove} onPointerUp={onUp} onPointerCancel={onUp} />
    </div>
  );
}

export function OrderBookPanel(p: OrderBookPanelProps) {
  const { t } = useI18n();
  const s = p.settings;
  const exchange = p.exchange || DEFAULT_EXCHANGE;
  const tick = p.tickSize;
  const { snapshot, loading, error } = useOrderBook({
    symbol: p.symbol,
    exchange,
    levels: PANEL_DEPTH,
    pollIntervalMs: s.pollIntervalMs,
    enabled: s.visible,
    refreshTrigger: p.refreshTrigger,
  });
  const [follow, setFollow] = useState(true);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [filtersOpen, setFiltersOpen] = useState(false);
  const base = baseAsset(p.symbol);
  const change = (patch: Partial<DomSettings>) => p.onSettingsChange({ ...s, ...patch });
  const changeRef = useRef(change);
  changeRef.current = change;

  const colors = useMemo(() => panelColors(p.chartThemeId, p.colorOverrides, p.domVisual), [p.chartThemeId, p.colorOverrides, p.domVisual]);
  const rootRef = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const el = rootRef.current;
    if (!el) return;
    for (const name of PANEL_VARS) {
      const v = colors?.vars[name];
      if (v) el.style.setProperty(name, v);
      else el.style.removeProperty(name);
    }
  }, [colors]);

  const rows = useMemo(
    () => (snapshot ? buildLadderRows(snapshot, s.groupStep, tick, s.visibleRows, s.filters) : []),
    [snapshot, s.groupStep, tick, s.visibleRows, s.filters],
  );

  // ---- level-filter alerts, on every ladder rebuild
  const alertRef = useRef(p.onAlert);
  alertRef.current = p.onAlert;
  const filterPass = useRef<FilterAlertPass | null>(null);
  filterPass.current ??= new FilterAlertPass();
  const quoteRef = useRef(s.showQuoteCurrency);
  quoteRef.current = s.showQuoteCurrency;
  useEffect(() => {
    const onAlert = alertRef.current;
    if (!onAlert || !snapshot || s.filters.length === 0) return;
    filterPass.current!.run(rows, snapshot, s.filters, p.symbol, quoteRef.current, onAlert);
  }, [rows]); // eslint-disable-line react-hooks/exhaustive-deps

  // ---- the market's iceberg tracker
  const trackerRef = useRef<IcebergTracker | null>(null);
  const [icebergs, setIcebergs] = useState<IcebergInfo[]>(NO_ICEBERGS);
  const [chartList, setChartList] = useState<ChartIceberg[]>([]);
  const icebergsOut = useRef(p.onIcebergsChange);
  icebergsOut.current = p.onIcebergsChange;
  const sendChart = useCallback((list: ChartIceberg[]) => {
    setChartList(list);
    icebergsOut.current?.(list);
  }, []);
  const chartListOf = (tracker: IcebergTracker) => (s.showIcebergsOnChart ? tracker.getChartIcebergs(s.icebergChartDurationSec) : []);
  const lastPrice = snapshot?.lastPrice ?? 0;
  const minTrack =
    s.icebergMinTrackCurrency === "BASE" && lastPrice !== 0 ? (s.icebergMinTrackVolume ?? 50000) * lastPrice : s.icebergMinTrackVolume ?? 50000;
  useEffect(() => {
    const { tracker, reused } = takeTracker(exchange, p.symbol, tick);
    trackerRef.current = tracker;
    tracker.updateParams(s.icebergMinRefills, s.icebergSizeTolerance, minTrack);
    if (reused) {
      setIcebergs(tracker.getActiveIcebergs());
      sendChart(chartListOf(tracker));
    } else {
      setIcebergs(NO_ICEBERGS);
      sendChart([]);
    }
  }, [exchange, p.symbol, tick]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    trackerRef.current?.updateParams(s.icebergMinRefills, s.icebergSizeTolerance, minTrack);
  }, [s.icebergMinRefills, s.icebergSizeTolerance, minTrack]);
  useEffect(() => {
    const tracker = trackerRef.current;
    if (!s.icebergDetection || !snapshot || !tracker) return;
    const events = tracker.processSnapshot(snapshot);
    setIcebergs(tracker.getActiveIcebergs());
    sendChart(chartListOf(tracker));
    const onAlert = alertRef.current;
    if (!s.icebergAlertEnabled || !onAlert) return;
    for (const e of events) {
      onAlert({
        kind: "iceberg",
        symbol: p.symbol,
        side: e.side,
        price: e.price,
        refillCount: e.refillCount,
        totalAbsorbed: e.totalAbsorbed,
        totalAbsorbedBase: e.totalAbsorbed / (snapshot.lastPrice || 1),
        showQuoteCurrency: s.showQuoteCurrency,
        sound: s.icebergAlertSound || "sonar",
      });
    }
  }, [snapshot, s.icebergDetection, s.icebergAlertEnabled, s.showIcebergsOnChart, s.icebergChartDurationSec, s.showQuoteCurrency]); // eslint-disable-line react-hooks/exhaustive-deps

  const clearChart = () => {
    trackerRef.current?.clearChartIcebergs();
    sendChart([]);
    setIcebergs(NO_ICEBERGS);
  };
  const removeFromChart = (i: ChartIceberg) => {
    const tracker = trackerRef.current;
    if (!tracker) return;
    tracker.removeChartIceberg(i.side, i.price);
    sendChart(chartListOf(tracker));
    setIcebergs(tracker.getActiveIcebergs());
  };

  const bestBid = snapshot?.bids[0];
  const bestAsk = snapshot?.asks[0];
  const onFilters = useCallback((filters: DomFilter[]) => changeRef.current({ filters }), []);
  const stopFollow = useCallback(() => setFollow(false), []);

  return (
    <div
      ref={rootRef}
      className="order-book-panel flex h-full shrink-0 flex-col overflow-hidden text-[var(--text)]"
      style={{ width: p.width, background: "var(--surface)" }}
      data-order-book={`${exchange}:${p.symbol}`}
    >
      <div className="flex h-8 shrink-0 items-center gap-0.5 border-b border-[var(--panel-border,var(--border))] px-1">
        <span className="flex-1" />
        <HeaderButton name="unit" title={s.showQuoteCurrency ? t("dom.showUsdt") : base} onClick={() => change({ showQuoteCurrency: !s.showQuoteCurrency })}>
          {s.showQuoteCurrency ? "$" : base}
        </HeaderButton>
        <HeaderButton
          name="icebergs"
          title={s.icebergDetection ? t("dom.icebergsOn") : t("dom.icebergsOff")}
          active={s.icebergDetection}
          onClick={() => change({ icebergDetection: !s.icebergDetection })}
        >
          🧊
        </HeaderButton>
        <HeaderButton name="follow" title={follow ? t("dom.followOn") : t("dom.followOff")} active={follow} onClick={() => setFollow((f) => !f)}>
          ⇅
        </HeaderButton>
        <HeaderButton name="settings" title={t("dom.domSettings")} active={settingsOpen} onClick={() => setSettingsOpen((o) => !o)}>
          ⚙
        </HeaderButton>
      </div>

      {settingsOpen && (
        <div className="dom-settings max-h-[320px] shrink-0 overflow-y-auto border-b border-[var(--panel-border,var(--border))] px-2 py-1">
          <div className="text-[11px] font-semibold">{t("dom.settings")}</div>
          <SettingRow label={t("dom.pollInterval")}>
            <Select
              compact
              value={String(s.pollIntervalMs)}
              options={POLL_INTERVALS_MS.map((ms) => ({ value: String(ms), label: String(ms) }))}
              onChange={(v) => change({ pollIntervalMs: Number(v) })}
            />
          </SettingRow>
          <SettingRow label={t("dom.visibleRows")}>
            <input
              type="number"
              name="visibleRows"
              className={`${settingsInputSmallClass} w-16`}
              min={10}
              max={100}
              step={5}
              value={s.visibleRows}
              onChange={(e) => change({ visibleRows: clamp(numberOr(e.target.value, 30), 10, 100) })}
            />
          </SettingRow>
          <SettingRow label={t("dom.volumeUsdt")}>
            <input type="checkbox" checked={s.showQuoteCurrency} onChange={(e) => change({ showQuoteCurrency: e.target.checked })} />
          </SettingRow>
          <div className="mt-1 text-[11px] font-semibold">{t("dom.icebergs")}</div>
          <SettingRow label={t("dom.detection")}>
            <input type="checkbox" checked={s.icebergDetection} onChange={(e) => change({ icebergDetection: e.target.checked })} />
          </SettingRow>
          <SettingRow label={t("dom.minRefills")}>
            <input
              type="number"
              name="icebergMinRefills"
              className={`${settingsInputSmallClass} w-16`}
              min={2}
              max={10}
              step={1}
              value={s.icebergMinRefills}
              onChange={(e) => change({ icebergMinRefills: clamp(numberOr(e.target.value, 3), 2, 10) })}
            />
          </SettingRow>
          <SettingRow label={t("dom.sizeTolerance")}>
            <input
              type="number"
              name="icebergSizeTolerance"
              className={`${settingsInputSmallClass} w-16`}
              min={5}
              max={50}
              step={5}
              value={Math.round(s.icebergSizeTolerance * 100)}
              onChange={(e) => change({ icebergSizeTolerance: clamp(numberOr(e.target.value, 15) / 100, 0.05, 0.5) })}
            />
            %
          </SettingRow>
          <SettingRow label={t("dom.minVolume")}>
            <input
              type="number"
              name="icebergMinTrackVolume"
              className={`${settingsInputSmallClass} w-20`}
              min={0}
              step={s.icebergMinTrackCurrency === "BASE" ? 0.1 : 10000}
              value={s.icebergMinTrackVolume}
              onChange={(e) => change({ icebergMinTrackVolume: numberOr(e.target.value, 0) })}
            />
            <button
              type="button"
              className={settingsButtonSmallClass}
              onClick={() => change({ icebergMinTrackCurrency: s.icebergMinTrackCurrency === "BASE" ? "USDT" : "BASE" })}
            >
              {s.icebergMinTrackCurrency === "BASE" ? base : "$"}
            </button>
          </SettingRow>
          <SettingRow label={t("dom.onChart")}>
            <input type="checkbox" checked={s.showIcebergsOnChart} onChange={(e) => change({ showIcebergsOnChart: e.target.checked })} />
          </SettingRow>
          {s.showIcebergsOnChart && (
            <>
              <SettingRow label={t("dom.chartDuration")}>
                <input
                  type="number"
                  name="icebergChartDurationSec"
                  className={`${settingsInputSmallClass} w-16`}
                  min={0}
                  step={10}
                  title={`0 = ${t("dom.unlimited")}`}
                  value={s.icebergChartDurationSec}
                  onChange={(e) => change({ icebergChartDurationSec: numberOr(e.target.value, 0) })}
                />
                <span>{s.icebergChartDurationSec === 0 ? "∞" : t("dom.sec")}</span>
                <button type="button" className={settingsButtonSmallClass} title={t("dom.unlimitedBtn")} onClick={() => change({ icebergChartDurationSec: 0 })}>
                  ∞
                </button>
              </SettingRow>
              {chartList.length > 0 && (
                <div className="dom-chart-icebergs py-0.5 text-[11px]">
                  <div className="flex items-center justify-between">
                    <span>
                      {t("dom.detected")}: {chartList.length}
                    </span>
                    <button type="button" className={settingsButtonSmallClass} onClick={clearChart}>
                      {t("dom.clearAll")}
                    </button>
                  </div>
                  {chartList.map((i) => (
                    <div key={`${i.side}:${i.price}`} className="flex items-center gap-1">
                      <span style={{ color: i.side === "bid" ? "#22c55e" : "#ef4444" }}>{i.side === "bid" ? t("dom.bid") : t("dom.ask")}</span>
                      <span className="flex-1">
                        {formatPrice(i.price, tick)} × {i.refillCount}
                      </span>
                      <button type="button" className="cursor-pointer px-0.5" title={t("dom.deleteFromChart")} onClick={() => removeFromChart(i)}>
                        ✕
                      </button>
                    </div>
                  ))}
                </div>
              )}
            </>
          )}
          <SettingRow label={t("dom.notifications")}>
            <input type="checkbox" checked={s.icebergAlertEnabled} onChange={(e) => change({ icebergAlertEnabled: e.target.checked })} />
            {s.icebergAlertEnabled && (
              <Select compact value={s.icebergAlertSound || "sonar"} options={ICEBERG_SOUND_OPTIONS} onChange={(v) => change({ icebergAlertSound: v })} />
            )}
          </SettingRow>
        </div>
      )}

      <div className="dom-groups flex shrink-0 flex-wrap gap-0.5 border-b border-[var(--panel-border,var(--border))] px-1 py-1">
        {GROUP_STEPS.map((g) => (
          <button
            key={String(g)}
            type="button"
            data-group-step={String(g)}
            className="cursor-pointer rounded px-1 text-[10px]"
            style={s.groupStep === g ? { background: "var(--accent)", color: "#fff" } : { color: "var(--text-dim)", background: "var(--input-bg, rgba(255,255,255,0.05))" }}
            onClick={() => change({ groupStep: g })}
          >
            {g === "tick" ? t("dom.tick") : String(g)}
          </button>
        ))}
      </div>

      {loading && !snapshot && !error && (
        <div className="dom-status px-2 py-0.5 text-[11px] text-[var(--text-dim)]" data-dom-status="loading">
          {t("dom.loading")}
        </div>
      )}
      {error && (
        <div className="dom-status truncate px-2 py-0.5 text-[11px] text-[#ef4444]" data-dom-status="error" title={error}>
          {t("dom.error")}: {error}
        </div>
      )}
      {bestBid && bestAsk && snapshot && (
        <div className="dom-spread px-2 py-0.5 text-[11px] text-[var(--text-dim)]">
          {t("dom.spread")}: {formatPrice(bestAsk.price - bestBid.price, tick)} • {t("dom.price")}: {formatPrice(snapshot.lastPrice, tick)}
        </div>
      )}

      <div className="relative flex min-h-0 flex-1 flex-col">
        <OrderBookLadder
          rows={rows}
          tick={tick}
          filters={s.filters}
          icebergs={icebergs}
          showQuoteCurrency={s.showQuoteCurrency}
          colors={colors}
          filterGradientEnabled={p.filterGradientEnabled === true}
          follow={follow}
          onStopFollow={stopFollow}
        />
        {!follow && (
          <button
            type="button"
            className="dom-to-price absolute bottom-2 left-1/2 -translate-x-1/2 cursor-pointer rounded bg-[var(--accent)] px-2 py-0.5 text-[11px] text-white"
            onClick={() => setFollow(true)}
          >
            ⇅ {t("dom.toPrice")}
          </button>
        )}
      </div>

      <div className="shrink-0 border-t border-[var(--panel-border,var(--border))]">
        <button type="button" className="dom-filters-toggle w-full cursor-pointer px-2 py-1 text-left text-[11px] text-[var(--text-dim)]" onClick={() => setFiltersOpen((o) => !o)}>
          {t("dom.filters")} ({s.filters.length}) {filtersOpen ? "▲" : "▼"}
        </button>
        {filtersOpen && (
          <div className="max-h-[200px] overflow-y-auto">
            <DomFilterList filters={s.filters} onChange={onFilters} baseAsset={base} />
          </div>
        )}
      </div>
    </div>
  );
}
