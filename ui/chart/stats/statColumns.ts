// The statistics cells painted by columns: each bar's cells (grade fills and texts) are
// drawn once into a strip three views wide kept off the page, at a place fixed by the
// bar's time. The table's canvas is opaque and covers the table from its left edge to the
// plot's right edge and from its top line to its bottom, the rows' background and lines
// included, so that the compositor draws it alone there instead of the page's tiles showing
// in strips above, below or between its rows; each frame the view's part of the strip is
// copied over its plot part in one drawImage, from the visible slice's first column to its
// last: the strip also holds bars either side of the slice (drawn ahead of a pan, or left
// from an earlier view), and the plot part shows its background where they lie. A pan only
// copies another part, so it draws no cell and touches no style, scroll or layout, and a
// frame whose part is the one already shown (a move of less than a device pixel, the slice
// the same) leaves the canvas as it is; a column is drawn
// again when its values or colours change (a "visible" grading scale moving as bars come
// into view), and the strip starts over when the view leaves it or the scale, the pixel
// ratio, the shown rows, the look or the data change.

import { statGraders, cellWidth, statText, type BarStatistics, type BarStatsSettings } from "./statsModel";

export const STAT_ROW = 22;

/** The table's top line in device pixels: 1px in whole device pixels (at least one), as the page draws a border. */
export function edgeLine(dpr: number): number {
  return Math.max(1, Math.floor(dpr));
}

/**
 * Each row's bottom line as [top, height] in device pixels from the first row's top: a 1px
 * line at the row's bottom edge, in whole device pixels (at least one) as the page draws a border.
 */
export function rowLineSpans(rows: number, dpr: number): [number, number][] {
  const t = Math.max(1, Math.floor(dpr));
  return Array.from({ length: rows }, (_, r) => [Math.round((r + 1) * STAT_ROW * dpr) - t, t]);
}

/** What each bar's column in the strip shows: a column is drawn again when its values or colours differ. */
export class ColumnMemo {
  private byBar = new Map<number, { values: number[]; colors: string[] }>();

  /** Whether the bar at time `x` must be drawn to show `values` in `colors` (both read, not kept); it counts as drawn after. */
  stale(x: number, values: readonly number[], colors: readonly string[]): boolean {
    const e = this.byBar.get(x);
    if (e && sameValues(e.values, values) && sameColors(e.colors, colors)) return false;
    this.byBar.set(x, { values: values.slice(), colors: colors.slice() });
    return true;
  }

  /** Whether the bar at time `x` was drawn since the last clear. */
  has(x: number): boolean {
    return this.byBar.has(x);
  }

  clear(): void {
    this.byBar.clear();
  }
}

function sameValues(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i] && !(a[i] !== a[i] && b[i] !== b[i])) return false;
  return true;
}

function sameColors(a: readonly string[], b: readonly string[]): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/**
 * The strip's time origin for a view: a view's width before it, so that the strip (three
 * views wide) holds the view and a pan of a view either way; null while the current one still does.
 */
export function stripOrigin(current: number | null, min: number, max: number): number | null {
  const span = max - min;
  if (current !== null && min - span / 4 >= current && max + span / 4 <= current + 3 * span) return null;
  return min - span;
}

type Ctx2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

/** Measured text widths by font: the same few hundred texts come back again and again. */
const widths = new Map<string, Map<string, number>>();
/** Cut texts by font, text and width, for the few that overflow their cell. */
const cut = new Map<string, string>();

export function fitText(ctx: Ctx2D, font: string, text: string, width: number): string {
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

/** Device pixels [x0, x1) of the strip under the column of the bar at time `x`: `k` device pixels a second from `t0`, `wd` wide. */
export function columnPixels(x: number, t0: number, k: number, wd: number): [number, number] {
  const at = (x - t0) * k - wd / 2;
  return [Math.round(at), Math.round(at + wd)];
}

/**
 * The part [a, b) of a view `cw` device pixels wide, from strip pixel `offset` on, that shows
 * the slice's columns, strip pixels [x0, x1) from the first one's left to the last one's right;
 * empty (a = b) when they miss the view. The strip also holds bars either side of the slice,
 * which the view must not show.
 */
export function sliceWindow(x0: number, x1: number, offset: number, cw: number): [number, number] {
  const a = Math.min(cw, Math.max(0, x0 - offset));
  return [a, Math.max(a, Math.min(cw, x1 - offset))];
}

const MAX_STRIP_WIDTH = 16_384;

export interface StatPaint {
  data: BarStatistics | undefined;
  range: { min: number; max: number } | null;
  settings: BarStatsSettings | undefined;
  plotWidth: number;
  /** CSS pixels of the table left of the plot */
  plotLeft: number;
  /** the table's height in CSS pixels, its top line included: the canvas reaches down to it below the rows */
  height?: number;
}

/** What a paint placed: the rows shown (none when no bar lies in the range) and the cells. */
export interface StatPainted {
  rows: number;
  cells: number;
}

interface Strip {
  key: string;
  data: BarStatistics;
  /** the time at the strip's left edge */
  t0: number;
  /** the grading scales its columns were drawn with; null when a scale depends on the bar */
  scales: string | null;
}

/** Paints the statistics cells into a table's canvas; keeps the strip's state between frames. */
export class StatColumnsPainter {
  private strip: Strip | null = null;
  private memo = new ColumnMemo();
  private style: CSSStyleDeclaration | null = null;
  private styleOf: HTMLCanvasElement | null = null;
  private ctx: CanvasRenderingContext2D | null = null;
  private ctxOf: HTMLCanvasElement | null = null;
  /** the strip, off the page, and its drawing context */
  private stripCanvas: HTMLCanvasElement | null = null;
  private stripCtx: CanvasRenderingContext2D | null = null;
  /** the canvas style last written, so that an unchanged one is not written again */
  private placed = "";
  private placedOn: HTMLCanvasElement | null = null;
  /** the geometry and look the canvas's background and lines were last drawn for */
  private framed = "";
  /** the strip and the part of it (offset and size) the canvas's plot part shows; null while it shows something else */
  private shown: { strip: Strip; at: string } | null = null;
  private values: number[] = [];
  private colors: string[] = [];
  /** style variables resolved since the look was last read */
  private vars = new Map<string, string>();
  /** the text colour, font, background and line colours read from the canvas's style */
  private look: Look | null = null;
  /** counts the look's changes: a new look starts the strip over */
  private lookVersion = 0;

  /**
   * Reads the canvas's style again (a theme may have changed it); true when the look or a
   * style variable used by the cells changed, which the next paint then draws with.
   */
  refreshLook(canvas: HTMLCanvasElement): boolean {
    const style = this.styleFor(canvas);
    const font = `12px ${style.fontFamily || "sans-serif"}`;
    let changed = false;
    for (const [name, was] of this.vars) {
      const now = readVar(style, name);
      if (now !== was) {
        this.vars.set(name, now);
        changed = true;
      }
    }
    const text = this.resolve(style, "var(--text)");
    const bg = this.resolve(style, "var(--bg)");
    // the canvas carries the table's top line colour and the rows' line colour in its style (it draws no border itself)
    const line = style.borderBottomColor;
    const edge = style.borderTopColor;
    const was = this.look;
    if (!was || was.text !== text || was.font !== font || was.bg !== bg || was.line !== line || was.edge !== edge) changed = true;
    this.look = { text, font, bg, line, edge };
    if (changed) this.lookVersion++;
    return changed;
  }

  /**
   * Paints a frame: the columns not yet drawn as they now look into the strip, and the view's
   * part of it copied onto the canvas.
   */
  paint(canvas: HTMLCanvasElement, p: StatPaint): StatPainted {
    const g = statGraders(p.data, p.range, p.settings);
    const dpr = window.devicePixelRatio || 1;
    const rows = g ? g.rows : [];
    const width = p.plotWidth;
    // in device pixels: the view (the plot's width by the rows), where it starts on the canvas,
    // the canvas's width, and a strip of three views where it fits
    const cw = Math.max(1, Math.round(width * dpr));
    const ch = Math.max(1, Math.round(rows.length * STAT_ROW * dpr));
    // the rows start under the table's top line; the canvas goes on to the table's bottom
    const top = edgeLine(dpr);
    const fh = Math.max(top + ch, Math.round((p.height ?? 0) * dpr));
    const vx = Math.max(0, Math.round(p.plotLeft * dpr));
    const fw = Math.max(vx + cw, Math.round((p.plotLeft + width) * dpr));
    const stripped = cw * 3 <= MAX_STRIP_WIDTH;
    const sw = stripped ? cw * 3 : cw;
    if (canvas.width !== fw || canvas.height !== fh) {
      // a new size empties the canvas
      canvas.width = fw;
      canvas.height = fh;
      this.framed = "";
    }
    const none = { rows: rows.length, cells: 0 };
    const view = this.contextOf(canvas);
    if (!view) return none;
    view.setTransform(1, 0, 0, 1, 0, 0);
    if (!this.look) this.refreshLook(canvas);
    const look = this.look!;
    const frame = `${fw}|${fh}|${vx}|${dpr}|${rows.length}|${this.lookVersion}`;
    if (frame !== this.framed) {
      // the top line, the background and the rows' lines, drawn again only for a new size, row count or look
      this.framed = frame;
      this.shown = null;
      view.fillStyle = look.bg;
      view.fillRect(0, 0, fw, fh);
      view.fillStyle = look.edge;
      view.fillRect(0, 0, fw, top);
      rowLines(view, 0, fw, rows.length, dpr, look, top);
    }
    const stripCtx = stripped ? this.stripContext(sw, ch) : null;
    if (stripped && !stripCtx) return none;
    // the columns go into the strip, or without one straight onto the canvas's plot part
    const ctx = stripCtx ?? view;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    const clear = () => {
      rowLines(view, vx, cw, rows.length, dpr, look, top);
      this.strip = null;
      this.shown = null;
      this.place(canvas, fw, fh, dpr);
      return none;
    };
    if (!g || !p.data || !p.range || rows.length === 0) return clear();
    const data = p.data;
    const { from, to } = g;
    const xs = data.x;
    const cellW = cellWidth(xs.slice(from, Math.min(to, from + 2)), p.range, width);
    if (!(cellW > 0)) return clear();
    const min = p.range.min;
    const span = p.range.max - min;
    const style = this.styleFor(canvas);
    const { font } = look;
    const strip = stripped ? this.stripFor(ctx, `${span}|${width}|${cellW}|${dpr}|${rows.map((r) => r.key).join(",")}|${this.lookVersion}`, data, min, p.range.max, sw, ch, rows.length, dpr) : null;
    if (!strip) this.strip = null;
    // device pixels per second, and the columns' width
    const k = (width * dpr) / span;
    const wd = cellW * dpr;
    const values = this.values;
    const colors = this.colors;
    values.length = colors.length = rows.length;
    const arrays = rows.map((r) => (Array.isArray(data[r.key]) ? data[r.key] : null));
    // while no scale moved, a column drawn in this strip is up to date: the values are the data's
    const scales = rows.some((r) => r.scale === null) ? null : rows.map((r) => r.scale).join("|");
    const settled = strip !== null && scales !== null && strip.scales === scales;
    if (strip) strip.scales = scales;
    else {
      // no strip: the plot part starts from its background, and the columns keep inside it
      this.shown = null;
      rowLines(view, vx, cw, rows.length, dpr, look, top);
      view.save();
      view.beginPath();
      view.rect(vx, top, cw, ch);
      view.clip();
    }
    // With every scale known, the strip also gets the columns a quarter view either side, which
    // the strip always holds: a pan then draws a batch of columns now and then instead of one
    // on most frames (each drawing frame hands the whole canvas on to the compositor).
    const margin = strip && scales !== null ? width / 4 : 0;
    // the strip's device pixels drawn by this paint
    let drawnFrom = Infinity;
    let drawnTo = -Infinity;
    let i0 = from;
    let i1 = to;
    if (margin > 0) {
      while (i0 > 0 && ((xs[i0 - 1] - min) / span) * width + cellW / 2 >= -margin) i0--;
      while (i1 < xs.length && ((xs[i1] - min) / span) * width - cellW / 2 <= width + margin) i1++;
    }
    for (let i = i0; i < i1; i++) {
      const left = ((xs[i] - min) / span) * width - cellW / 2;
      if (left + cellW < -margin || left > width + margin) continue;
      if (settled && this.memo.has(xs[i])) continue;
      for (let r = 0; r < rows.length; r++) {
        const arr = arrays[r];
        const v = arr ? arr[i] : NaN;
        values[r] = v;
        colors[r] = this.resolve(style, rows[r].grade(v, i - from));
      }
      if (!strip) {
        // no strip: the view's columns straight onto the canvas's plot part
        const x0 = Math.round(left * dpr);
        this.drawColumn(ctx, vx + x0, Math.round(left * dpr + wd) - x0, dpr, cellW, rows, font, look, top);
        continue;
      }
      if (!this.memo.stale(xs[i], values, colors)) continue;
      const [x0, x1] = columnPixels(xs[i], strip.t0, k, wd);
      this.drawColumn(ctx, x0, x1 - x0, dpr, cellW, rows, font, look, 0);
      if (x0 < drawnFrom) drawnFrom = x0;
      if (x1 > drawnTo) drawnTo = x1;
    }
    if (!strip) view.restore();
    else if (this.stripCanvas) {
      // the view's part of the strip from the slice's first column to its last, pixel for pixel:
      // the strip holds no transparent pixel, so it covers the plot part as it is; either side
      // of it the plot part gets its background, not the bars before and after the slice that
      // the strip also holds
      const offset = Math.round((min - strip.t0) * k);
      const [a, b] = sliceWindow(columnPixels(xs[from], strip.t0, k, wd)[0], columnPixels(xs[to - 1], strip.t0, k, wd)[1], offset, cw);
      const at = `${offset}|${a}|${b}|${vx}|${top}|${cw}|${ch}`;
      // the canvas already shows this part, unless a column was drawn into it just now
      const fresh = this.shown !== null && this.shown.strip === strip && this.shown.at === at && !(drawnFrom < offset + b && drawnTo > offset + a);
      if (!fresh) {
        if (a > 0) rowLines(view, vx, a, rows.length, dpr, look, top);
        if (b < cw) rowLines(view, vx + b, cw - b, rows.length, dpr, look, top);
        if (b > a) view.drawImage(this.stripCanvas, offset + a, 0, b - a, ch, vx + a, top, b - a, ch);
        this.shown = { strip, at };
      }
    }
    this.place(canvas, fw, fh, dpr);
    return { rows: rows.length, cells: rows.length * (to - from) };
  }

  /** Sizes the canvas in CSS pixels. */
  private place(canvas: HTMLCanvasElement, cw: number, ch: number, dpr: number) {
    const key = `${cw}|${ch}|${dpr}`;
    if (key !== this.placed || this.placedOn !== canvas) {
      this.placed = key;
      this.placedOn = canvas;
      const s = canvas.style;
      s.width = `${cw / dpr}px`;
      s.height = `${ch / dpr}px`;
    }
  }

  /** The strip's drawing context at `sw` by `ch` device pixels; a new size empties the strip. */
  private stripContext(sw: number, ch: number): CanvasRenderingContext2D | null {
    if (!this.stripCanvas) {
      this.stripCanvas = document.createElement("canvas");
      this.stripCtx = this.stripCanvas.getContext("2d");
    }
    const c = this.stripCanvas;
    if (c.width !== sw || c.height !== ch) {
      c.width = sw;
      c.height = ch;
      this.strip = null;
    }
    return this.stripCtx;
  }

  /** One column's background, fills and texts over device pixels [x, x + w) of the strip or canvas, its rows from device pixel `y` down. */
  private drawColumn(g: Ctx2D, x: number, w: number, dpr: number, cellW: number, rows: { volume: boolean }[], font: string, look: Look, y: number) {
    if (!(w > 0)) return;
    rowLines(g, x, w, rows.length, dpr, look, y);
    g.setTransform(dpr, 0, 0, dpr, x, y);
    const wCss = w / dpr;
    for (let r = 0; r < rows.length; r++) {
      const c = this.colors[r];
      if (!c) continue;
      g.fillStyle = c;
      g.fillRect(0, r * STAT_ROW, wCss, STAT_ROW);
    }
    if (cellW >= 8) {
      g.font = font;
      g.textAlign = "center";
      g.textBaseline = "middle";
      g.fillStyle = look.text;
      for (let r = 0; r < rows.length; r++) {
        const t = fitText(g, font, statText(this.values[r], rows[r].volume), cellW - 2);
        if (t) g.fillText(t, wCss / 2, r * STAT_ROW + STAT_ROW / 2);
      }
    }
    g.setTransform(1, 0, 0, 1, 0, 0);
  }

  /** The strip for this look and data, anchored anew (and emptied to its background) when the view left it. */
  private stripFor(ctx: CanvasRenderingContext2D, key: string, data: BarStatistics, min: number, max: number, sw: number, ch: number, rows: number, dpr: number): Strip {
    const s = this.strip;
    const t0 = s && s.key === key && s.data === data ? stripOrigin(s.t0, min, max) : stripOrigin(null, min, max);
    if (s && t0 === null) return s;
    rowLines(ctx, 0, sw, rows, dpr, this.look!, 0);
    this.memo.clear();
    this.strip = { key, data, t0: t0!, scales: null };
    return this.strip;
  }

  /** The canvas's drawing context, asked for once per canvas. */
  private contextOf(canvas: HTMLCanvasElement): CanvasRenderingContext2D | null {
    if (this.ctxOf !== canvas || !this.ctx) {
      // opaque: the canvas paints the table's background itself
      this.ctx = canvas.getContext("2d", { alpha: false });
      this.ctxOf = canvas;
      this.framed = "";
      this.shown = null;
    }
    return this.ctx;
  }

  /** A colour text as the canvas takes it: a style variable read from the element's style. */
  private resolve(style: CSSStyleDeclaration, color: string): string {
    if (!color.startsWith("var(")) return color;
    let v = this.vars.get(color);
    if (v === undefined) this.vars.set(color, (v = readVar(style, color)));
    return v;
  }

  private styleFor(canvas: HTMLCanvasElement): CSSStyleDeclaration {
    // a live declaration: reading it again costs nothing while no style changed
    if (this.styleOf !== canvas || !this.style) {
      this.style = getComputedStyle(canvas);
      this.styleOf = canvas;
    }
    return this.style;
  }
}

interface Look {
  text: string;
  font: string;
  bg: string;
  /** the line under each row */
  line: string;
  /** the table's top line */
  edge: string;
}

/**
 * The table's background over device pixels [x, x + w) of `rows` rows from device pixel `y`
 * down, each row with its bottom line where the page would draw a row's 1px bottom border.
 */
function rowLines(g: Ctx2D, x: number, w: number, rows: number, dpr: number, look: Look, y: number) {
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.fillStyle = look.bg;
  g.fillRect(x, y, w, Math.round(rows * STAT_ROW * dpr));
  g.fillStyle = look.line;
  for (const [top, h] of rowLineSpans(rows, dpr)) g.fillRect(x, y + top, w, h);
}

/** A `var(--name)` colour's value in a style; "transparent" when it has none. */
function readVar(style: CSSStyleDeclaration, color: string): string {
  const m = /^var\((--[\w-]+)\)$/.exec(color);
  return m ? style.getPropertyValue(m[1]).trim() || "transparent" : color;
}
