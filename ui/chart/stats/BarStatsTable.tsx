// A strip of up to six rows under the chart: one statistic of every visible bar in
// a cell placed under its bar, shaded by how large the value is. The cells are
// painted by columns into a strip wider than the view, the view's part of it copied onto
// the table's canvas (statColumns.ts), which also draws the table's top line and the rows'
// background and lines from the table's left edge to the plot's right edge, down to the
// table's bottom; with the chart surface given, a pan copies
// and tops it up from the surface's own render, without a React update. The row labels
// right of the plot are text.

import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import type { ChartSurface } from "../../chartkit";
import { edgeLine, StatColumnsPainter, STAT_ROW } from "./statColumns";
import { shownStatRows, statGraders, statRows, type BarStatistics, type BarStatsSettings } from "./statsModel";

export interface BarStatsTableProps {
  data: BarStatistics;
  /** The visible time range; while `surface` is given it is read from the surface at each render instead. */
  visibleRange: { min: number; max: number } | null;
  settings: BarStatsSettings | undefined;
  plotWidth?: number;
  plotLeft?: number;
  surface?: ChartSurface | null;
}

const ROW = STAT_ROW;
/** the line under each row */
const ROW_LINE = "color-mix(in srgb, var(--border) 50%, transparent)";
/** the table's top line */
const EDGE = "var(--border)";

/** The surface's visible time range, or null while it has none. */
function surfaceRange(surface: ChartSurface): { min: number; max: number } | null {
  try {
    const r = surface.xAxes.get(0)?.visibleRange;
    return r && Number.isFinite(r.min) && Number.isFinite(r.max) ? { min: r.min, max: r.max } : null;
  } catch {
    return null;
  }
}

function Table({ data, visibleRange, settings, plotWidth = 0, plotLeft = 0, surface = null }: BarStatsTableProps) {
  const shown = useMemo(() => shownStatRows(settings), [settings]);
  const canvas = useRef<HTMLCanvasElement>(null);
  const table = useRef<HTMLDivElement>(null);
  /** the table's height in CSS pixels, read at each React render */
  const height = useRef(0);
  const painter = useMemo(() => new StatColumnsPainter(), []);
  /** whether any bar lies in the range: the table goes while none does */
  const [hasRows, setHasRows] = useState(() => (statGraders(data, surface ? surfaceRange(surface) : visibleRange, settings)?.rows.length ?? 0) > 0);
  const latest = useRef({ data, settings, plotWidth, plotLeft, visibleRange, surface });
  latest.current = { data, settings, plotWidth, plotLeft, visibleRange, surface };
  /** the range of the last paint, for the hover title */
  const painted = useRef<{ min: number; max: number } | null>(null);
  const last = useRef({ min: NaN, max: NaN, data: null as unknown, settings: null as unknown, plotWidth: NaN, plotLeft: NaN });

  const paint = useCallback(
    (force: boolean) => {
      const p = latest.current;
      const range = p.surface ? surfaceRange(p.surface) : p.visibleRange;
      const l = last.current;
      const el = canvas.current;
      // a React render may come with a new theme and other rows: the look and the table's height are read again
      if (force && el) painter.refreshLook(el);
      if (force && table.current) height.current = table.current.clientHeight;
      // the surface also renders for live updates and theme changes that leave the range as it is
      const same = range && range.min === l.min && range.max === l.max && p.data === l.data && p.settings === l.settings && p.plotWidth === l.plotWidth && p.plotLeft === l.plotLeft;
      if (!force && same && !(el && painter.refreshLook(el))) return;
      last.current = { min: range?.min ?? NaN, max: range?.max ?? NaN, data: p.data, settings: p.settings, plotWidth: p.plotWidth, plotLeft: p.plotLeft };
      painted.current = range;
      let rows = 0;
      if (el) {
        const out = painter.paint(el, { data: p.data, range, settings: p.settings, plotWidth: p.plotWidth, plotLeft: p.plotLeft, height: height.current });
        const cells = String(out.cells);
        if (el.dataset.cells !== cells) el.dataset.cells = cells;
        rows = out.rows;
      } else rows = statGraders(p.data, range, p.settings)?.rows.length ?? 0;
      setHasRows((had) => (had === rows > 0 ? had : rows > 0));
    },
    [painter],
  );

  useLayoutEffect(() => paint(true));

  useLayoutEffect(() => {
    if (!surface) return;
    const onRendered = () => paint(false);
    surface.rendered.subscribe(onRendered);
    return () => surface.rendered.unsubscribe(onRendered);
  }, [surface, paint]);

  // the hover title of the cell under the pointer, in the plot's part of the canvas under its top line
  const onMove = (e: MouseEvent<HTMLCanvasElement>) => {
    const b = e.currentTarget.getBoundingClientRect();
    const p = latest.current;
    const x = e.clientX - b.left - p.plotLeft;
    const y = e.clientY - b.top - edgeLine(window.devicePixelRatio || 1) / (window.devicePixelRatio || 1);
    const r = x >= 0 && x < p.plotWidth && y >= 0 ? statRows(p.data, painted.current, p.settings, p.plotWidth)[Math.floor(y / ROW)] : undefined;
    const cell = r?.cells.find((c) => x >= c.left && x < c.left + c.width);
    e.currentTarget.title = cell ? cell.title : "";
  };
  if (!hasRows || shown.length === 0) return null;
  return (
    <div ref={table} className="bar-statistics-table" style={{ position: "relative", overflow: "hidden", background: "var(--bg)" }}>
      {/* the labels' part of the table, right of the canvas, with its part of the top line */}
      <div style={{ marginLeft: plotLeft + plotWidth, borderTop: `1px solid ${EDGE}` }}>
        {shown.map((r) => (
          <div key={r.key} data-stat-row={r.key} style={{ height: ROW, display: "flex", flexDirection: "row", borderBottom: `1px solid ${ROW_LINE}` }}>
            <div className="text-xs" style={{ color: "var(--text-dim)", padding: "0 8px", flexShrink: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", lineHeight: `${ROW}px` }}>
              {r.label}
            </div>
          </div>
        ))}
      </div>
      <canvas
        ref={canvas}
        className="bar-statistics-cells"
        style={{ position: "absolute", left: 0, top: 0, display: "block", borderTopColor: EDGE, borderBottomColor: ROW_LINE }}
        onMouseMove={onMove}
      />
    </div>
  );
}

/** With a surface, a new visible range alone does not render the table: the surface's render repaints it. */
const sameProps = (a: BarStatsTableProps, b: BarStatsTableProps) =>
  a.data === b.data &&
  a.settings === b.settings &&
  a.plotWidth === b.plotWidth &&
  a.plotLeft === b.plotLeft &&
  a.surface === b.surface &&
  (b.surface ? true : a.visibleRange === b.visibleRange);

export const BarStatsTable = memo(Table, sameProps);
