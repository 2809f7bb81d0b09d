// A strip of up to six rows under the chart: one statistic of every visible bar in
// a cell placed under its bar, shaded by how large the value is. The cells are
// painted on one canvas (a pan changes every cell, which the DOM redraws too slowly);
// the row labels are text.

import { memo, useLayoutEffect, useMemo, useRef, type MouseEvent } from "react";
import { TextSprites, type TextLook } from "../footprint/textSprites";
import { statRows, type BarStatistics, type BarStatsSettings, type StatRow } from "./statsModel";

export interface BarStatsTableProps {
  data: BarStatistics;
  visibleRange: { min: number; max: number } | null;
  settings: BarStatsSettings | undefined;
  plotWidth?: number;
  plotLeft?: number;
}

const ROW = 22;

/** A colour text as the canvas takes it: style variables read from the element. */
function resolveColor(el: HTMLElement, color: string, cache: Map<string, string>): string {
  if (!color.startsWith("var(")) return color;
  const m = /^var\((--[\w-]+)\)$/.exec(color);
  if (!m) return color;
  let v = cache.get(m[1]);
  if (v === undefined) {
    v = getComputedStyle(el).getPropertyValue(m[1]).trim() || "transparent";
    cache.set(m[1], v);
  }
  return v;
}

/** Measured text widths by font: a pan fits the same few hundred texts again and again. */
const widths = new Map<string, Map<string, number>>();
/** Cut texts by font, text and width, for the few that overflow their cell. */
const cut = new Map<string, string>();

function fitText(ctx: CanvasRenderingContext2D, font: string, text: string, width: number): string {
  let known = widths.get(font);
  if (!known) widths.set(font, (known = new Map()));
  let w = known.get(text);
  if (w === undefined) {
    if (known.size > 4000) known.clear();
    known.set(text, (w = ctx.measureText(text).width));
  }
  if (w <= width) return text;
  const key = `${font}|${text}|${Math.floor(width)}`;
  const hit = cut.get(key);
  if (hit !== undefined) return hit;
  // cut by the average glyph width, then trim what still overflows
  const glyph = w / text.length;
  let n = Math.max(0, Math.floor(width / glyph) - 1);
  while (n > 0 && ctx.measureText(`${text.slice(0, n)}…`).width > width) n--;
  const out = n > 0 ? `${text.slice(0, n)}…` : "";
  if (cut.size > 4000) cut.clear();
  cut.set(key, out);
  return out;
}

function paint(canvas: HTMLCanvasElement, rows: StatRow[], width: number, sprites: TextSprites) {
  const dpr = window.devicePixelRatio || 1;
  const height = rows.length * ROW;
  const w = Math.max(1, Math.round(width * dpr));
  const h = Math.max(1, Math.round(height * dpr));
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.clearRect(0, 0, width, height);
  const cache = new Map<string, string>();
  const text = resolveColor(canvas, "var(--text)", cache);
  const family = getComputedStyle(canvas).fontFamily || "sans-serif";
  const font = `12px ${family}`;
  ctx.font = font;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  // cell texts are copied from pre-rendered pixels: a pan repaints every cell
  const look: TextLook = { font, color: text };
  sprites.begin(ctx);
  rows.forEach((r, i) => {
    const top = i * ROW;
    // the fill style is set only when it changes: setting it parses the colour text
    let last = "";
    for (const c of r.cells) {
      if (c.left + c.width < 0 || c.left > width) continue;
      if (c.background) {
        const color = resolveColor(canvas, c.background, cache);
        // into the text buffer where it can be read, else on the canvas
        if (sprites.fill(ctx, c.left, top, c.width, ROW, 0, color)) continue;
        if (c.background !== last) {
          ctx.fillStyle = color;
          last = c.background;
        }
        ctx.fillRect(c.left, top, c.width, ROW);
      }
    }
    for (const c of r.cells) {
      if (c.left + c.width < 0 || c.left > width || c.width < 8) continue;
      const t = fitText(ctx, font, c.text, c.width - 2);
      if (t) sprites.draw(ctx, t, c.left + c.width / 2, top + ROW / 2, "center", look);
    }
  });
  sprites.end(ctx);
}

function Table({ data, visibleRange, settings, plotWidth = 0, plotLeft = 0 }: BarStatsTableProps) {
  const rows = useMemo(() => statRows(data, visibleRange, settings, plotWidth), [data, visibleRange, settings, plotWidth]);
  const canvas = useRef<HTMLCanvasElement>(null);
  const sprites = useMemo(() => new TextSprites(), []);
  useLayoutEffect(() => {
    if (canvas.current) paint(canvas.current, rows, plotWidth, sprites);
  }, [rows, plotWidth, sprites]);
  if (rows.length === 0) return null;
  // the hover title of the cell under the pointer
  const onMove = (e: MouseEvent<HTMLCanvasElement>) => {
    const b = e.currentTarget.getBoundingClientRect();
    const x = e.clientX - b.left;
    const r = rows[Math.floor((e.clientY - b.top) / ROW)];
    const cell = r?.cells.find((c) => x >= c.left && x < c.left + c.width);
    e.currentTarget.title = cell ? cell.title : "";
  };
  return (
    <div className="bar-statistics-table" style={{ position: "relative", overflow: "hidden", borderTop: "1px solid var(--border)", background: "var(--bg)" }}>
      {rows.map((r) => (
        <div key={r.key} data-stat-row={r.key} style={{ height: ROW, display: "flex", flexDirection: "row", borderBottom: "1px solid color-mix(in srgb, var(--border) 50%, transparent)" }}>
          <div style={{ width: plotWidth, height: ROW, flexShrink: 0, marginLeft: plotLeft }} />
          <div className="text-xs" style={{ color: "var(--text-dim)", padding: "0 8px", flexShrink: 0, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", lineHeight: `${ROW}px` }}>
            {r.label}
          </div>
        </div>
      ))}
      <canvas
        ref={canvas}
        className="bar-statistics-cells"
        data-cells={rows.reduce((n, r) => n + r.cells.length, 0)}
        style={{ position: "absolute", left: plotLeft, top: 0, width: plotWidth, height: rows.length * ROW }}
        onMouseMove={onMove}
      />
    </div>
  );
}

export const BarStatsTable = memo(Table);
