// What dresses the surface once it exists: its colours, the tab's price alerts as
// draggable lines (deleted with Delete or Backspace), the iceberg marks as fixed
// dashed lines, and the last-price label and line that follow every render.

import { useCallback, useEffect, useMemo, useRef, type MutableRefObject, type RefObject } from "react";
import { HorizontalLineAnnotation, RepaintLevel, type ChartSurface } from "../../chartkit";
import type { IcebergMark } from "./chartProps";
import { lastPriceStroke } from "./liveMerge";
import type { PriceAlert } from "./services";
import { alertLineStyle, alertLinesKey, deletesAlertLine, icebergColor, icebergKey, surfaceColors, type ThemeColors } from "./priceLines";
import type { ChartBar } from "./types";
import type { LastPrice } from "./useLiveMerge";
import type { SurfaceHolder } from "./useChartSurface";

const guard = (fn: () => void) => {
  try {
    fn();
  } catch {
    // the previous drawing stays
  }
};

export interface MarkerElements {
  label: RefObject<HTMLDivElement | null>;
  line: RefObject<HTMLDivElement | null>;
}

export function useSurfaceDressing(o: {
  surface: ChartSurface | null;
  holder: MutableRefObject<SurfaceHolder>;
  surfaceReady: boolean;
  themeColors: ThemeColors;
  appTheme: string;
  alerts: PriceAlert[];
  onAlertPriceChange?: (id: string, price: number) => void;
  onAlertRemove?: (id: string) => void;
  icebergs: IcebergMark[];
  bars: ChartBar[];
  hidePriceLine: boolean;
  visible: boolean;
  requestRedraw: (level?: RepaintLevel) => void;
  lastPriceRef: MutableRefObject<LastPrice | null>;
  marker: MarkerElements;
}) {
  const { surface, holder, surfaceReady, themeColors, appTheme, alerts, icebergs, bars, hidePriceLine, visible, requestRedraw, lastPriceRef, marker } = o;

  // ---- surface colours, on the main surface and every pane
  const colors = useMemo(() => surfaceColors(themeColors, appTheme), [themeColors, appTheme]);
  const colorKey = `${colors.background}|${colors.grid}|${colors.axisBackground}|${colors.axisText}|${colors.divider}`;
  useEffect(() => {
    const h = holder.current;
    if (!surfaceReady || !h.surface) return;
    for (const s of [h.surface, ...[...h.panes.values()].map((p) => p.sciChartSurface)]) {
      guard(() => (s.background = colors.background));
      for (const a of [...s.xAxes.asArray(), ...s.yAxes.asArray()]) {
        guard(() => {
          a.majorGridLineStyle = { ...a.majorGridLineStyle, color: colors.grid, strokeThickness: 1 };
          a.minorGridLineStyle = { ...a.minorGridLineStyle, color: colors.grid, strokeThickness: 1 };
          a.axisBandsFill = "#00000000";
          a.backgroundColor = colors.axisBackground;
          a.labelStyle = { ...a.labelStyle, color: colors.axisText };
          a.axisTitleStyle = { ...a.axisTitleStyle, color: colors.axisText };
          if (a.labelProvider) a.labelProvider.color = colors.axisText;
          a.axisBorder = { ...a.axisBorder, color: colors.divider };
        });
      }
    }
    requestRedraw();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [colorKey, surfaceReady, surface]);

  // ---- alert lines
  const alertLines = useRef(new Map<string, HorizontalLineAnnotation>());
  const alertKey = alertLinesKey(alerts);
  const alertsNow = useRef(alerts);
  alertsNow.current = alerts;
  const onPriceChange = useRef(o.onAlertPriceChange);
  onPriceChange.current = o.onAlertPriceChange;
  useEffect(() => {
    const lines = alertLines.current;
    const s = holder.current.surface;
    const alerts = alertsNow.current;
    if (!surfaceReady || !s) return;
    const ids = new Set(alerts.map((a) => a.id));
    for (const [id, line] of [...lines]) {
      if (ids.has(id)) continue;
      guard(() => s.annotations.remove(line));
      guard(() => line.delete());
      lines.delete(id);
    }
    for (const a of alerts) {
      const st = alertLineStyle(a);
      let line = lines.get(a.id);
      if (line) {
        const l = line;
        guard(() => {
          l.y1 = a.price;
          l.stroke = st.stroke;
          l.strokeThickness = st.strokeThickness;
          l.strokeDashArray = st.strokeDashArray;
        });
      } else {
        line = new HorizontalLineAnnotation({
          y1: a.price,
          stroke: st.stroke,
          strokeThickness: st.strokeThickness,
          strokeDashArray: st.strokeDashArray,
          showLabel: true,
          labelValue: "🔔",
          isEditable: true,
        });
        const id = a.id;
        const l = line;
        line.dragDelta.subscribe(() => {
          const y = l.y1;
          if (typeof y === "number" && Number.isFinite(y)) onPriceChange.current?.(id, y);
        });
        guard(() => s.annotations.add(l));
        lines.set(a.id, line);
      }
      line.isHidden = st.hidden;
    }
    requestRedraw();
    guard(() => s.invalidateOverlay());
  }, [alertKey, surfaceReady, surface, holder, requestRedraw]);

  // Delete or Backspace removes the selected line, unless the user types in a field or the chart is hidden.
  const visibleRef = useRef(visible);
  visibleRef.current = visible;
  useEffect(() => {
    const remove = o.onAlertRemove;
    if (!remove) return;
    const onKey = (e: KeyboardEvent) => {
      if (!holder.current.surface || !deletesAlertLine(e, visibleRef.current)) return;
      for (const [id, line] of alertLines.current) {
        if (!line.isSelected) continue;
        e.preventDefault();
        remove(id);
        return;
      }
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [o.onAlertRemove, holder]);

  // ---- iceberg marks
  const icebergLines = useRef(new Map<string, HorizontalLineAnnotation>());
  const icebergsKey = icebergs.map(icebergKey).join(",");
  const icebergsNow = useRef(icebergs);
  icebergsNow.current = icebergs;
  useEffect(() => {
    const lines = icebergLines.current;
    const s = holder.current.surface;
    const icebergs = icebergsNow.current;
    if (!surfaceReady || !s) return;
    const keys = new Set(icebergs.map(icebergKey));
    for (const [key, line] of [...lines]) {
      if (keys.has(key)) continue;
      guard(() => s.annotations.remove(line));
      guard(() => line.delete());
      lines.delete(key);
    }
    for (const m of icebergs) {
      const key = icebergKey(m);
      const stroke = icebergColor(m.side);
      const line = lines.get(key);
      if (line) {
        line.y1 = m.price;
        line.stroke = stroke;
      } else {
        const l = new HorizontalLineAnnotation({ y1: m.price, stroke, strokeThickness: 1, strokeDashArray: [4, 4], showLabel: true, labelValue: "🧊", isEditable: false });
        guard(() => s.annotations.add(l));
        lines.set(key, l);
      }
    }
    requestRedraw();
  }, [icebergsKey, surfaceReady, surface, holder, requestRedraw]);

  // the registries live with the surface
  useEffect(
    () => () => {
      alertLines.current.clear();
      icebergLines.current.clear();
    },
    [surface],
  );

  // ---- last price
  const last = bars.length ? bars[bars.length - 1] : undefined;
  const lastPrice = last?.c;
  useEffect(() => {
    lastPriceRef.current = last ? { price: last.c, stroke: lastPriceStroke(last, themeColors.candleUpBg, themeColors.candleDownBg) } : null;
  }, [last, themeColors, lastPriceRef]);

  const shown = useRef(false);
  const labelSize = useRef({ text: "", w: 0, h: 0 });
  const hide = useCallback(() => {
    const { label, line } = marker;
    if (label.current) label.current.style.visibility = "hidden";
    if (line.current) line.current.style.visibility = "hidden";
    shown.current = false;
  }, [marker]);
  const place = useCallback(() => {
    const s = holder.current.surface;
    if (!s) return;
    const { label, line } = marker;
    try {
      if (!visibleRef.current) return hide();
      const axis = s.yAxes.get(0);
      const r = s.seriesViewRect;
      if (!axis || !r || !(r.width > 0) || !(r.height > 0)) return hide();
      const lp = lastPriceRef.current;
      const price = lp?.price;
      if (!lp || typeof price !== "number" || !Number.isFinite(price)) return hide();
      const y = axis.getCurrentCoordinateCalculator().getCoordinate(price);
      const el = label.current;
      if (el) {
        // the label's size is read once per text, not in every frame
        const text = el.textContent ?? "";
        if (labelSize.current.text !== text || labelSize.current.w === 0) labelSize.current = { text, w: el.offsetWidth, h: el.offsetHeight };
        const h = Math.max(labelSize.current.h, 24);
        el.style.visibility = "visible";
        // over the price axis, but never cut off by the chart's right edge
        const room = s.domChartRoot.clientWidth - labelSize.current.w;
        el.style.left = `${Math.max(r.left, Math.min(r.left + r.width + 4, room))}px`;
        el.style.top = `${r.top + y - h / 2}px`;
        el.style.background = lp.stroke;
      }
      const ln = line.current;
      if (ln) {
        if (hidePriceLineRef.current) ln.style.visibility = "hidden";
        else {
          ln.style.visibility = "visible";
          ln.style.borderTopColor = lp.stroke;
          ln.style.left = `${r.left}px`;
          ln.style.width = `${r.width}px`;
          ln.style.top = `${r.top + y - 0.5}px`;
        }
      }
      shown.current = true;
    } catch {
      hide();
    }
  }, [holder, marker, hide, lastPriceRef]);
  const hidePriceLineRef = useRef(hidePriceLine);
  hidePriceLineRef.current = hidePriceLine;

  const hasMarker = lastPrice !== undefined && surfaceReady;
  useEffect(() => {
    const s = surface;
    if (!s || !hasMarker) return;
    s.rendered.subscribe(place);
    const frame = requestAnimationFrame(place);
    return () => {
      s.rendered.unsubscribe(place);
      cancelAnimationFrame(frame);
    };
  }, [surface, hasMarker, lastPrice, hidePriceLine, visible, place]);

  useEffect(() => {
    if (!hasMarker) return;
    // the marker is made of elements: the surface needs no more than its live layer painted
    requestRedraw(RepaintLevel.Light);
    const frame = requestAnimationFrame(place);
    return () => cancelAnimationFrame(frame);
  }, [hidePriceLine, lastPrice, bars.length, hasMarker, requestRedraw, place]);

  useEffect(() => {
    if (!visible) hide();
  }, [visible, hide]);

  return { surfaceColors: colors, lastPrice };
}
