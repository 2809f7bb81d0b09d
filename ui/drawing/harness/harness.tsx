// A test page for the end-to-end tests and the benchmark: a chart kit surface with
// candles, the drawing layer over it, and the first tab's drawings and drawing settings
// loaded from and saved to the stored configuration, as a chart tab keeps them.
import { useEffect, useMemo, useState } from "react";
import { createRoot } from "react-dom/client";
import {
  ChartJSDarkTheme,
  ChartSurface,
  DateTimeNumericAxis,
  EAutoRange,
  EXyDirection,
  FastCandlestickRenderableSeries,
  MouseWheelZoomModifier,
  NumberRange,
  NumericAxis,
  OhlcDataSeries,
  ZoomPanModifier,
} from "../../chartkit";
import { loadConfig, saveConfig } from "../../config/persist";
import type { AppConfig } from "../../config/schema";
import { installTabRules } from "../../config/tabRules";
import { I18nProvider } from "../../platform/i18n/I18nProvider";
import { isObject } from "../../platform/values";
import { DrawingLayer } from "../DrawingLayer";
import { defaultDrawingSettings } from "../drawingSettings";
import { kitDrawingSurface } from "../kitSurface";
import type { PlotRect, Range } from "../mapping";
import type { MagnetBar } from "../magnet";
import type { DrawingSettings, DrawingShape, DrawingStyle } from "../types";

// the parts of a tab record that other features own, kept minimal on this page
installTabRules({
  defaultIndicatorSettings: () => ({}),
  normalizeIndicatorSettings: (s) => (isObject(s) ? (s as never) : {}),
  defaultDrawingSettings,
  normalizePresetId: (id, fallback) => (typeof id === "string" ? id : fallback),
  readChartPresetStore: () => ({ presetId: "candles", themeId: "dark", presets: {} }),
  defaultVisualParts: () => ({ clusterValues: {}, crosshair: {}, candleStyle: {} }),
});

const IV = 60;
const params = new URLSearchParams(location.search);
const BARS = Number(params.get("bars") ?? 400);

function makeBars(n: number): MagnetBar[] {
  const out: MagnetBar[] = [];
  let seed = 7;
  const rnd = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  let price = 100;
  const t0 = 1_700_000_000 - (1_700_000_000 % IV);
  for (let i = 0; i < n; i++) {
    const o = price;
    const c = o + (rnd() - 0.5) * 2;
    const h = Math.max(o, c) + rnd();
    const l = Math.min(o, c) - rnd();
    out.push({ x: t0 + i * IV, o, h, l, c });
    price = c;
  }
  return out;
}

interface View {
  x: Range;
  y: Range;
  plot: PlotRect;
  w: number;
  h: number;
}

function HarnessLayer({ surface, bars, host }: { surface: ChartSurface; bars: MagnetBar[]; host: HTMLElement }) {
  const [config, setConfig] = useState<AppConfig>(() => loadConfig());
  const tab = config.tabs[0];
  const settings = tab.drawingSettings as unknown as DrawingSettings;
  const shapes = tab.drawingShapes as unknown as DrawingShape[];
  const [view, setView] = useState<View | null>(null);
  const adapter = useMemo(() => kitDrawingSurface(surface), [surface]);

  // the chart's view state: ranges and plot rectangle, written at most once a frame
  useEffect(() => {
    let frame = 0;
    const read = () => {
      if (frame) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        const r = surface.seriesViewRect;
        const x = surface.xAxes.get(0).visibleRange;
        const y = surface.yAxes.get(0).visibleRange;
        const next: View = {
          x: { min: x.min, max: x.max },
          y: { min: y.min, max: y.max },
          plot: { left: Math.round(r.left), top: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) },
          w: host.clientWidth,
          h: host.clientHeight,
        };
        setView((cur) => (cur && JSON.stringify(cur) === JSON.stringify(next) ? cur : next));
      });
    };
    surface.rendered.subscribe(read);
    read();
    return () => {
      surface.rendered.unsubscribe(read);
      cancelAnimationFrame(frame);
    };
  }, [surface, host]);

  const update = (patch: Partial<AppConfig["tabs"][number]>) =>
    setConfig((c) => {
      const next = { ...c, tabs: [{ ...c.tabs[0], ...patch }, ...c.tabs.slice(1)] };
      saveConfig(next);
      return next;
    });

  useEffect(() => {
    const w = window as unknown as { drawingHarness: Record<string, unknown> };
    Object.assign(w.drawingHarness, {
      shapes: () => shapes,
      settings: () => settings,
      lastApplied: () => tab.lastAppliedStylesByTool,
      setSettings: (patch: Partial<DrawingSettings>) => update({ drawingSettings: { ...settings, ...patch } }),
      setShapes: (list: DrawingShape[]) => update({ drawingShapes: list as never }),
      view: () => view,
      /** Page coordinates of a time and a price. */
      toClient: (t: number, p: number) => {
        if (!view) return null;
        const b = host.getBoundingClientRect();
        const x = view.plot.left + ((t - view.x.min) / (view.x.max - view.x.min)) * view.plot.width;
        const y = view.plot.top + (1 - (p - view.y.min) / (view.y.max - view.y.min)) * view.plot.height;
        return { x: b.left + x, y: b.top + y };
      },
    });
  });

  if (!view) return null;
  return (
    <DrawingLayer
      width={view.w}
      height={view.h}
      xRange={view.x}
      yRange={view.y}
      plotRect={view.plot}
      surface={adapter}
      ohlcData={bars}
      settings={settings}
      shapes={shapes}
      onChangeShapes={(list) => update({ drawingShapes: list as never })}
      onDrawingSettingsChange={(s) => update({ drawingSettings: s as never })}
      lastAppliedStylesByTool={tab.lastAppliedStylesByTool as Record<string, DrawingStyle> | undefined}
      onLastAppliedStylesChange={(patch) => setConfig((c) => {
        const t0 = c.tabs[0];
        const next = { ...c, tabs: [{ ...t0, lastAppliedStylesByTool: { ...(t0.lastAppliedStylesByTool ?? {}), ...patch } }, ...c.tabs.slice(1)] };
        saveConfig(next);
        return next;
      })}
    />
  );
}

async function main() {
  const status = document.getElementById("status")!;
  const host = document.getElementById("chart")!;
  const plotEl = document.createElement("div");
  plotEl.id = "scichart-main-harness";
  plotEl.style.cssText = "position:absolute;inset:0";
  host.appendChild(plotEl);
  const layerEl = document.createElement("div");
  layerEl.style.cssText = "position:absolute;inset:0;pointer-events:none";
  host.appendChild(layerEl);

  const { sciChartSurface: surface, wasmContext } = await ChartSurface.create(plotEl, { theme: new ChartJSDarkTheme(), disableAspect: true });
  const xAxis = new DateTimeNumericAxis(wasmContext, { autoRange: EAutoRange.Never, growBy: new NumberRange(0, 0) });
  const yAxis = new NumericAxis(wasmContext, { autoRange: EAutoRange.Never, growBy: new NumberRange(0, 0) });
  surface.xAxes.add(xAxis);
  surface.yAxes.add(yAxis);
  const bars = makeBars(BARS);
  const data = new OhlcDataSeries(wasmContext, { containsNaN: false, isSorted: true });
  data.appendRange(
    Float64Array.from(bars, (b) => b.x),
    Float64Array.from(bars, (b) => b.o),
    Float64Array.from(bars, (b) => b.h),
    Float64Array.from(bars, (b) => b.l),
    Float64Array.from(bars, (b) => b.c),
  );
  surface.renderableSeries.add(new FastCandlestickRenderableSeries(wasmContext, { dataSeries: data, dataPointWidth: 0.7 }));
  surface.chartModifiers.add(new MouseWheelZoomModifier({ xyDirection: EXyDirection.XDirection }), new ZoomPanModifier({ enableZoom: false, xyDirection: EXyDirection.XyDirection }));
  const shown = bars.slice(-120);
  let lo = Infinity;
  let hi = -Infinity;
  for (const b of shown) {
    lo = Math.min(lo, b.l);
    hi = Math.max(hi, b.h);
  }
  const pad = (hi - lo) * 0.1;
  yAxis.visibleRange = new NumberRange(lo - pad, hi + pad);
  xAxis.visibleRange = new NumberRange(shown[0].x - IV, shown[shown.length - 1].x + IV * 5);

  let frames = 0;
  surface.rendered.subscribe(() => {
    frames++;
    if (frames === 1) status.textContent = "ready";
  });
  (window as unknown as { drawingHarness: unknown }).drawingHarness = { surface, xAxis, yAxis, bars, frames: () => frames };
  layerEl.style.pointerEvents = "none";
  createRoot(layerEl).render(
    <I18nProvider lang="ru">
      <HarnessLayer surface={surface} bars={bars} host={host} />
    </I18nProvider>,
  );
}

main().catch((e) => {
  document.getElementById("status")!.textContent = `failed: ${String(e)}`;
});
