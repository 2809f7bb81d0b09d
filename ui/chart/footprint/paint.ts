// Paints a built footprint model on a 2D canvas: cell fills by preset, their
// numbers, POC frames and profile outlines, then per bar the borders, direction
// markers, value-area lines and gap marks.

import { deltaProfileColor, firstValidColor, intensityColor } from "./colors";
import { formatCellValue, formatExactValue, formatFractionalValue } from "./format";
import type { ClusterValueSettings, FootprintModel, ModelBar, ModelCell } from "./cellModel";
import { TextSprites, transformOf, type TextLook } from "./textSprites";
import { parseFillColor } from "./pixelFill";

export interface PaintGeometry {
  W: number;
  H: number;
  /** visible X span in seconds (the axis's current range) */
  spanSec: number;
  x: (sec: number) => number;
  y: (price: number) => number;
}

export interface PaintStyle {
  theme: "dark" | "light";
  colors: Record<string, string | undefined>;
  settings: ClusterValueSettings;
  candleCornerRadius?: number;
  chartFontSize?: number;
  chartFontFamily?: string;
  chartFontWeight?: number;
  showFractionalData?: boolean;
  /** the canvas's text bitmaps, kept from frame to frame */
  sprites?: TextSprites;
  /** the canvas was cleared just before the paint: what is drawn first may replace its pixels */
  cleared?: boolean;
}

const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const str = (v: unknown) => (typeof v === "string" && v.trim() !== "" ? v : undefined);

/** Cell width for the visible span: one bar's share of the plot less a pixel, at least 2. */
export function cellWidth(W: number, spanSec: number, intervalSec: number): number {
  const bars = Math.max(1, Math.max(intervalSec, spanSec) / intervalSec);
  return Math.max(2, W / bars - 1);
}

/** Text size of a draw: the setting, else the chart font size, else w / 5 clamped to 8..16; then 8..24. */
export function cellFontSize(w: number, fontSize: number, chartFontSize: number | undefined): number {
  const auto = Math.min(16, Math.max(8, Math.round(w / 5)));
  let size = fontSize > 0 ? fontSize : chartFontSize && chartFontSize > 0 ? chartFontSize : auto;
  if (!size) size = auto;
  return Math.min(24, Math.max(8, size));
}

/** Adds a rectangle with corners of radius `r` to the current path (square where r is 0 or rounding is missing). */
function addRoundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  if (r > 0 && typeof ctx.roundRect === "function") ctx.roundRect(x, y, w, h, r);
  else ctx.rect(x, y, w, h);
}

function roundRect(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  addRoundRect(ctx, x, y, w, h, r);
}

// per base colour the intensity shades in 1/255 steps: the colour text and its channels
const shadeCache = new Map<string, { css: (string | undefined)[]; px: (Float64Array | null)[] }>();
function shadesOf(color: string, opaque: boolean) {
  const key = opaque ? `${color}|1` : color;
  let s = shadeCache.get(key);
  if (!s) {
    if (shadeCache.size > 200) shadeCache.clear();
    shadeCache.set(key, (s = { css: new Array(256), px: new Array(256) }));
  }
  return s;
}

// Cell number texts by value and format, kept from draw to draw: a frame writes up to a few
// thousand distinct values many times over, and a text kept is found again without being formatted.
// In front of each format's map, a slot per hash of the value holds the last value seen there
// and its text, which finds most texts without a map lookup; there are enough slots that a
// frame's values seldom take each other's.
const SLOTS = 4096;
interface Texts {
  map: Map<number, string>;
  keys: Float64Array;
  vals: string[];
}
const textCache = new Map<string, Texts>();
function textsOf(format: string, make: (v: number) => string): (v: number) => string {
  let t = textCache.get(format);
  if (!t) textCache.set(format, (t = { map: new Map(), keys: new Float64Array(SLOTS).fill(NaN), vals: new Array<string>(SLOTS).fill("") }));
  else if (t.map.size > 5000) {
    t.map.clear();
    t.keys.fill(NaN);
  }
  const { map, keys, vals } = t;
  return (v) => {
    const k = Math.imul((v * 1024) | 0, 0x9e3779b1) >>> 20;
    if (keys[k] === v) return vals[k];
    let text = map.get(v);
    if (text === undefined) map.set(v, (text = make(v)));
    keys[k] = v;
    vals[k] = text;
    return text;
  };
}

/**
 * The outlines of rounded boxes (x, y, width, height and corner radius each, in `list`) in one
 * colour and line width. Stroked whole, a tall outline costs the rasteriser every row it spans
 * once its line is more than a device pixel wide; so the straight sides are filled as bands
 * (what a stroke with flat ends covers) and only the corners are stroked, as one path. Each corner
 * reaches along the sides to the next whole device pixel, where the bands begin: the pieces meet
 * on a pixel edge, with no seam.
 */
function outlineBoxes(ctx: CanvasRenderingContext2D, list: number[], color: string, lw: number, dpr: number): void {
  const up = (v: number) => Math.ceil(v * dpr - 1e-6) / dpr;
  const down = (v: number) => Math.floor(v * dpr + 1e-6) / dpr;
  ctx.fillStyle = color;
  ctx.strokeStyle = color;
  ctx.lineWidth = lw;
  ctx.lineCap = "butt";
  ctx.beginPath();
  for (let i = 0; i < list.length; i += 5) {
    const x = list[i], y = list[i + 1], bw = list[i + 2], bh = list[i + 3], r = list[i + 4];
    const x1 = x + bw, y1 = y + bh;
    const yt = up(y + r), yb = down(y1 - r), xl = up(x + r), xr = down(x1 - r);
    if (!(yb > yt && xr > xl) || typeof ctx.arcTo !== "function") {
      // too small to take apart: the outline whole
      addRoundRect(ctx, x, y, bw, bh, r);
      continue;
    }
    ctx.fillRect(x - lw / 2, yt, lw, yb - yt);
    ctx.fillRect(x1 - lw / 2, yt, lw, yb - yt);
    ctx.fillRect(xl, y - lw / 2, xr - xl, lw);
    ctx.fillRect(xl, y1 - lw / 2, xr - xl, lw);
    ctx.moveTo(x, yt); ctx.lineTo(x, y + r); ctx.arcTo(x, y, x + r, y, r); ctx.lineTo(xl, y);
    ctx.moveTo(xr, y); ctx.lineTo(x1 - r, y); ctx.arcTo(x1, y, x1, y + r, r); ctx.lineTo(x1, yt);
    ctx.moveTo(x1, yb); ctx.lineTo(x1, y1 - r); ctx.arcTo(x1, y1, x1 - r, y1, r); ctx.lineTo(xr, y1);
    ctx.moveTo(xl, y1); ctx.lineTo(x + r, y1); ctx.arcTo(x, y1, x, y1 - r, r); ctx.lineTo(x, yb);
  }
  ctx.stroke();
}

export function paintFootprint(ctx: CanvasRenderingContext2D, m: FootprintModel, g: PaintGeometry, st: PaintStyle): void {
  const s = st.settings;
  const dark = st.theme !== "light";
  const c = st.colors;
  const preset = m.preset;
  const opaque = s.disableOpacityInGradient === true;
  const gradOn = s.clusterGradientEnabled === true;
  const filterGrad = s.filterGradientEnabled === true;
  const grad2 = str(s.clusterGradientColor2) ?? str(c.background) ?? (dark ? "#0d0d0f" : "#ffffff");
  const radius = Math.min(10, Math.max(1, num(s.cornerRadius, num(st.candleCornerRadius, 1))));
  const offset = s.cellType === "offset";
  const isBDP = preset.id === "bid-ask-delta-profile";
  const col = {
    text: str(c.text) ?? (dark ? "#f5f7ff" : "#111827"),
    volume: str(c.volume) ?? (dark ? "#3b82f6" : "#2563eb"),
    trades: str(c.trades) ?? (dark ? "#a855f7" : "#7c3aed"),
    profile: str(c.profile) ?? (dark ? "#6b7280" : "#4b5563"),
    pos: str(c.deltaPos) ?? (isBDP ? "#1E90FF" : dark ? "#22c55e" : "#16a34a"),
    neg: str(c.deltaNeg) ?? (isBDP ? "#DE35B6" : dark ? "#ef4444" : "#dc2626"),
    neutral: dark ? "#9090a0" : "#808090",
  };
  const deltaColor = (d: number) => (d > 0 ? col.pos : d < 0 ? col.neg : col.neutral);
  const w = cellWidth(g.W, g.spanSec, m.intervalSec);
  const half = w / 2;
  const rr = (a: number, b: number) => Math.min(radius, a / 2, b / 2);

  // Flat fills are gathered by colour and painted together after the cells (cells never overlap);
  // intensities go in 1/255 steps, the canvas's own colour depth, so near-equal shades share a colour.
  const flat = new Map<string, number[]>();
  // whether anything went on the canvas itself before the buffer is put there
  let drewOnCanvas = false;
  // flat fills go straight into the frame's pixel buffer where there is one, under the texts
  const sprites = st.sprites ?? new TextSprites();
  sprites.begin(ctx);
  const level = (t: number) => Math.round(t * 255) / 255;
  /** A cell fill: `round` is the corner radius of a rounded shape, or -1 for a plain rectangle. */
  const gradientFill = (x: number, y: number, fw: number, fh: number, round: number, color: string, t: number, t2: number, mirrored: boolean) => {
    const gr = mirrored ? ctx.createLinearGradient(x + fw, y, x, y + fh) : ctx.createLinearGradient(x, y, x + fw, y + fh);
    gr.addColorStop(0, intensityColor(color, t, opaque));
    gr.addColorStop(1, intensityColor(grad2, t2, opaque));
    ctx.fillStyle = gr;
    drewOnCanvas = true;
    if (round >= 0) { roundRect(ctx, x, y, fw, fh, round); ctx.fill(); } else ctx.fillRect(x, y, fw, fh);
  };
  // (kept short, the gradient apart: then it is inlined where it is called, with no number boxed on the way)
  const fillShape = (x: number, y: number, fw: number, fh: number, round: number, color: string, t: number, t2 = t, mirrored = false, forced = false) => {
    if ((gradOn || forced) && fw > 1 && fh > 1) return gradientFill(x, y, fw, fh, round, color, t, t2, mirrored);
    const shades = shadesOf(color, opaque);
    const li = Math.min(255, Math.max(0, Math.round((Number.isFinite(t) ? t : 0) * 255)));
    let key = shades.css[li];
    if (key === undefined) {
      key = shades.css[li] = intensityColor(color, level(t), opaque);
      shades.px[li] = parseFillColor(key);
    }
    if (sprites.fill(ctx, x, y, fw, fh, round > 0 ? round : 0, shades.px[li])) return;
    let list = flat.get(key);
    if (!list) flat.set(key, (list = []));
    list.push(x, y, fw, fh, round);
  };
  const flushFills = () => {
    if (flat.size) drewOnCanvas = true;
    for (const [color, list] of flat) {
      ctx.fillStyle = color;
      let paths = 0;
      for (let i = 0; i < list.length; i += 5) {
        if (list[i + 4] < 0) ctx.fillRect(list[i], list[i + 1], list[i + 2], list[i + 3]);
        else paths++;
      }
      if (!paths) continue;
      ctx.beginPath();
      for (let i = 0; i < list.length; i += 5) {
        const r = list[i + 4];
        if (r < 0) continue;
        addRoundRect(ctx, list[i], list[i + 1], list[i + 2], list[i + 3], r);
      }
      ctx.fill();
    }
    flat.clear();
  };

  // Text settings, once per draw.
  const showText = s.showValues !== false && w >= 14;
  const size = cellFontSize(w, num(s.fontSize, 0), st.chartFontSize);
  const weight = Math.min(900, Math.max(100, num(s.fontWeight, 0) > 0 ? num(s.fontWeight, 0) : st.chartFontWeight && st.chartFontWeight > 0 ? st.chartFontWeight : 600));
  const family = st.chartFontFamily || '"Exo 2", "Segoe UI", system-ui, -apple-system, sans-serif';
  const font = `${weight} ${size}px ${family}`;
  const minimize = s.minimizeValues === true;
  const digits = num(s.roundValues, 0);
  const shadow = s.textShadowEnabled === true;
  const shadowColor = str(s.textShadowColor) ?? (dark ? "#000000AA" : "#00000055");
  const shadowBlur = Math.min(8, Math.max(0, num(s.textShadowBlur, 1)));
  const stroke = s.textStrokeEnabled === true;
  const strokeColor = str(s.textStrokeColor) ?? (dark ? "#000000" : "#FFFFFF");
  const strokeWidth = Math.min(3, Math.max(0.5, num(s.textStrokeWidth, 1)));
  const showPoc = (s.showPoc ?? s.showMaximum) !== false;
  const pocColor = str(s.pocFrameColor) ?? (dark ? "#f59e0b" : "#d97706");
  const pocWidth = Math.max(1, num(s.pocFrameWidth, 2));
  const imbColor = firstValidColor(c.imbalance, dark ? "#f59e0b" : "#d97706")!;
  const strongBid = firstValidColor(c.strongBid, c.bid, "#1e90ff")!;
  const strongAsk = firstValidColor(c.strongAsk, c.ask, "#df35b6")!;
  ctx.font = font;
  ctx.textBaseline = "middle";
  const timesW = showText ? ctx.measureText("×").width : 0;

  const shadowLook = shadow ? { color: shadowColor, blur: shadowBlur } : undefined;
  const strokeLook = stroke ? { color: strokeColor, width: strokeWidth } : undefined;
  const looks = new Map<string, TextLook>();
  let lastColor = "", lastLook: TextLook | undefined;
  const lookOf = (color: string) => {
    if (color === lastColor && lastLook) return lastLook;
    let l = looks.get(color);
    if (!l) looks.set(color, (l = { font, color, shadow: shadowLook, stroke: strokeLook }));
    lastColor = color;
    lastLook = l;
    return l;
  };
  const drawText = (text: string, x: number, y: number, color: string, align: CanvasTextAlign = "center") =>
    sprites.draw(ctx, text, x, y, align, lookOf(color));

  const fractional = textsOf(`f${minimize}`, (v) => formatFractionalValue(v, minimize));
  const rounded = textsOf(`r${minimize}${digits}`, (v) => formatCellValue(v, minimize, digits));
  const exact = textsOf("e", formatExactValue);
  const sideText = st.showFractionalData ? fractional : rounded;
  const otherText = (v: number, forming: boolean) =>
    st.showFractionalData ? fractional(v) : forming || (digits === 0 && !m.tradeCount) ? exact(v) : rounded(v);

  const fillCell = (mc: ModelCell, left: number, top: number, h: number) => {
    const v = mc.v;
    const both = mc.match.both, lm = mc.match.left, rm = mc.match.right;
    const split = preset.displayMode === "both";
    if (both?.bg && !preset.imbalance && preset.cellStyle !== "profile" && !split) {
      fillShape(left, top, w, h, rr(w, h), both.bg, mc.mainI, mc.mainI, false, filterGrad);
      return;
    }
    if (preset.imbalance) return;
    if (preset.cellStyle === "profile") {
      if (!(mc.thresholdPassed || both)) return;
      if (split) {
        const ll = mc.leftLen * half, rl = mc.rightLen * half;
        if (ll > 2) {
          fillShape(left + half - ll, top, ll, h, rr(ll, h), lm?.bg ?? col.volume, mc.leftColorI, mc.leftColorI, true, filterGrad && !!lm);
        }
        if (rl > 2) {
          const rc = rm?.bg ?? (preset.combinedWith === "delta" ? deltaColor(v.delta) : col.trades);
          const ri = preset.combinedWith === "delta" && v.delta === 0 ? 0.1 : mc.rightColorI;
          fillShape(left + half, top, rl, h, rr(rl, h), rc, ri, ri, false, filterGrad && !!rm);
        }
        return;
      }
      const len = mc.profileLen * w;
      if (len <= 2) return;
      let color: string, t: number, forced = false;
      if (preset.colorByDelta) {
        color = both?.bg ?? (isBDP && v.delta !== 0 ? deltaProfileColor(v.delta, level(mc.deltaI), col.pos, col.neg, opaque) : deltaColor(v.delta));
        t = isBDP ? 1 : v.delta === 0 ? 0.1 : mc.deltaI;
      } else {
        color = both?.bg ?? (preset.displayMode === "bid-ask" ? col.profile : m.tradeCount ? col.trades : col.volume);
        t = mc.mainI;
        forced = filterGrad && !!both;
      }
      fillShape(left, top, len, h, len > 4 ? rr(len, h) : -1, color, t, t, false, forced);
      return;
    }
    if (!mc.thresholdPassed) return;
    if (split) {
      fillShape(left, top, half, h, -1, lm?.bg ?? col.volume, mc.mainI, mc.mainI, true, filterGrad && !!lm);
      const rc = rm?.bg ?? (preset.combinedWith === "delta" ? deltaColor(v.delta) : col.trades);
      const ri = preset.combinedWith === "delta" ? (v.delta === 0 ? 0.1 : mc.deltaI) : Math.min(1, v.trades / Math.max(1, mc.valueBase));
      fillShape(left + half, top, w - half, h, -1, rc, ri, ri, false, filterGrad && !!rm);
      return;
    }
    if (preset.colorByDelta) {
      fillShape(left, top, w, h, -1, deltaColor(v.delta), v.delta === 0 ? mc.mainI : mc.deltaI);
      return;
    }
    if (preset.displayMode === "volume") {
      fillShape(left, top, w, h, -1, m.tradeCount ? col.trades : col.volume, mc.mainI);
    }
  };

  // one text in the cell, placed as the alignment setting says (no closure per cell: a frame has thousands)
  const textAlign = s.textAlign;
  const oneText = (text: string, cx: number, y: number, color: string) => {
    const pad = Math.max(4, 0.12 * half);
    if (textAlign === "left") drawText(text, cx - half + pad, y, color, "left");
    else if (textAlign === "right") drawText(text, cx + half - pad, y, color, "right");
    else drawText(text, cx, y, color);
  };
  const textOf = (mc: ModelCell, mb: ModelBar, cx: number, y: number) => {
    const v = mc.v;
    const color = mc.match.both?.text ?? mc.match.left?.text ?? mc.match.right?.text ?? (preset.imbalance ? (dark ? "#e8e8ed" : "#1a1a1f") : col.text);
    if (preset.displayMode === "bid-ask") {
      const bidC = preset.imbalance && mc.bidDom && !mc.askDom ? strongBid : color;
      const askC = preset.imbalance && mc.askDom && !mc.bidDom ? strongAsk : color;
      drawText(sideText(mc.cell.bid), cx - timesW / 2 - 6, y, bidC, "right");
      drawText("×", cx, y, preset.imbalance ? imbColor : color);
      drawText(sideText(mc.cell.ask), cx + timesW / 2 + 6, y, askC, "left");
    } else if (m.tradeCount) oneText(rounded(v.trades), cx, y, color);
    else if (preset.displayMode === "volume") oneText(otherText(v.total, mb.forming), cx, y, color);
    else if (preset.displayMode === "delta") oneText(otherText(v.delta, mb.forming), cx, y, color);
    else if (preset.displayMode === "both") {
      drawText(otherText(v.total, mb.forming), cx - 5, y, color, "right");
      drawText("|", cx, y, color);
      const right = preset.combinedWith === "delta" ? otherText(v.delta, mb.forming) : rounded(v.trades);
      drawText(right, cx + 5, y, color, "left");
    } else oneText(`${sideText(mc.cell.bid)} × ${sideText(mc.cell.ask)}`, cx, y, color);
  };

  const outline = s.cellType === "border" && preset.cellStyle === "profile";
  const outlineColor = dark ? "rgba(100,100,120,0.6)" : "rgba(80,80,100,0.5)";
  // outlines go over the cells' text, as each cell's outline did over its own
  const outlines: number[] = [];
  const strokeBar = (x: number, y: number, bw: number, h: number) => {
    if (bw > 2) outlines.push(x, y, bw, h);
  };

  const onPlot = (cx: number) => cx >= -w && cx <= g.W + w;
  // POC frames go on last, over the bar borders that share their edges
  const pocFrames: { left: number; top: number; h: number }[] = [];
  // per bar the lowest and highest level of its cells, for its border: taken here, while the
  // cells are near, rather than in a pass after the pixel work
  const barLo = new Float64Array(m.bars.length).fill(Infinity), barHi = new Float64Array(m.bars.length).fill(-Infinity);
  for (let bi = 0; bi < m.bars.length; bi++) {
    const mb = m.bars[bi];
    const cx = g.x(mb.bar.x);
    if (!onPlot(cx)) continue;
    const left = cx - half;
    let lo = Infinity, hi = -Infinity;
    for (const mc of mb.cells) {
      if (mc.level < lo) lo = mc.level;
      if (mc.level > hi) hi = mc.level;
      if (mc.hidden) continue;
      let top = Math.max(0, Math.min(g.H, g.y(mc.level + mb.step)));
      let bottom = Math.max(0, Math.min(g.H, g.y(mc.level)));
      if (offset) { top += 1; bottom -= 1; }
      const h = Math.max(0, bottom - top);
      fillCell(mc, left, top, h);
      if (showText && h >= 10) textOf(mc, mb, cx, (top + bottom) / 2);
      if (showPoc && mc.isPoc) pocFrames.push({ left, top, h });
      if (outline && h > 0) {
        if (preset.displayMode === "both") {
          const ll = mc.leftLen * half, rl = mc.rightLen * half;
          if (ll > 1) strokeBar(left + half - ll, top, ll, h);
          if (rl > 1) strokeBar(left + half, top, rl, h);
        } else {
          const len = mc.profileLen * w;
          if (len > 1) strokeBar(left, top, len, h);
        }
      }
    }
    barLo[bi] = lo;
    barHi[bi] = hi;
  }

  flushFills();
  sprites.end(ctx, st.cleared === true && !drewOnCanvas);
  if (outlines.length) {
    ctx.strokeStyle = outlineColor; ctx.lineWidth = 1;
    for (let i = 0; i < outlines.length; i += 4) {
      const x = outlines[i], y = outlines[i + 1], bw = outlines[i + 2], h = outlines[i + 3];
      if (bw > 4) roundRect(ctx, x, y, bw, h, rr(bw, h)); else { ctx.beginPath(); ctx.rect(x, y, bw, h); }
      ctx.stroke();
    }
  }

  // Per-bar decorations.
  const borderType = typeof s.borderType === "string" ? s.borderType : "box";
  const borderWidth = num(s.borderWidth, 1);
  const neutral = str(c.borderNeutral) ?? (dark ? "rgba(120,120,140)" : "rgba(100,100,120)");
  if (borderType !== "none" && borderWidth > 0) {
    const boxes = new Map<string, number[]>();
    const wicks = new Map<string, number[]>();
    const add = (map: Map<string, number[]>, color: string, ...v: number[]) => {
      let list = map.get(color);
      if (!list) map.set(color, (list = []));
      list.push(...v);
    };
    for (let bi = 0; bi < m.bars.length; bi++) {
      const mb = m.bars[bi];
      const cx = g.x(mb.bar.x);
      if (!onPlot(cx)) continue;
      const up = mb.bar.c >= mb.bar.o;
      if (borderType === "candle" || borderType === "colored-candle") {
        const color = borderType === "candle" ? neutral
          : up ? c.candleUpBorder || c.candleUpBg || "#22c55e" : c.candleDownBorder || c.candleDownBg || "#ef4444";
        const yo = g.y(mb.bar.o), yc = g.y(mb.bar.c);
        const bt = Math.min(yo, yc), bh = Math.max(1, Math.abs(yo - yc));
        add(wicks, color, cx, g.y(mb.bar.h), bt, cx, bt + bh, g.y(mb.bar.l));
        add(boxes, color, cx - half, bt, w, bh, rr(w, bh));
      } else if (mb.cells.length) {
        const lo = barLo[bi], hi = barHi[bi];
        const top = Math.max(0, g.y(hi + mb.step)), bottom = Math.min(g.H, g.y(lo));
        add(boxes, borderType === "colored-box" ? (up ? col.pos : col.neg) : neutral, cx - half, top, w, bottom - top, rr(w, bottom - top));
      }
    }
    const dpr = transformOf(ctx).a;
    for (const [color, list] of wicks) {
      // a vertical line with flat ends covers the band of its width
      ctx.fillStyle = color;
      for (let i = 0; i < list.length; i += 3) {
        const y0 = Math.min(list[i + 1], list[i + 2]), y1 = Math.max(list[i + 1], list[i + 2]);
        if (y1 > y0) ctx.fillRect(list[i] - borderWidth / 2, y0, borderWidth, y1 - y0);
      }
    }
    for (const [color, list] of boxes) outlineBoxes(ctx, list, color, borderWidth, dpr);
  }
  if (s.showDirMarker === true) {
    const mw = Math.max(1, num(s.dirMarkerWidth, 2));
    for (const mb of m.bars) {
      const cx = g.x(mb.bar.x);
      if (!mb.cells.length || !onPlot(cx)) continue;
      ctx.strokeStyle = str(s.dirMarkerColor) ?? (mb.bar.c >= mb.bar.o ? col.pos : col.neg);
      ctx.lineWidth = mw;
      const x = cx - half - mw - 1;
      ctx.beginPath();
      ctx.moveTo(x, Math.max(0, g.y(Math.max(mb.bar.o, mb.bar.c))));
      ctx.lineTo(x, Math.min(g.H, g.y(Math.min(mb.bar.o, mb.bar.c))));
      ctx.stroke();
    }
  }
  if (s.showValueArea === true) {
    ctx.strokeStyle = dark ? "rgba(245,158,11,0.8)" : "rgba(217,119,6,0.9)";
    ctx.lineWidth = 1;
    ctx.setLineDash([3, 3]);
    for (const mb of m.bars) {
      const cx = g.x(mb.bar.x);
      if (!mb.valueArea || !onPlot(cx)) continue;
      ctx.beginPath();
      for (const p of [mb.valueArea.vah, mb.valueArea.val]) { ctx.moveTo(cx - half, g.y(p)); ctx.lineTo(cx + half, g.y(p)); }
      ctx.stroke();
    }
    ctx.setLineDash([]);
  }
  ctx.strokeStyle = pocColor;
  ctx.lineWidth = pocWidth;
  for (const f of pocFrames) {
    const r = rr(w, f.h);
    roundRect(ctx, f.left - 1, f.top - 1, w + 2, f.h + 2, r > 0 ? r + 1 : 0);
    ctx.stroke();
  }
  const gapBase = str(c.imbalance) ?? (dark ? "#f59e0b" : "#d97706");
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(gapBase);
  const gapColor = hex ? `rgba(${parseInt(hex[1], 16)},${parseInt(hex[2], 16)},${parseInt(hex[3], 16)},0.5)` : gapBase;
  ctx.font = `${weight} ${Math.max(8, size - 3)}px ${family}`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillStyle = gapColor;
  for (const mb of m.bars) {
    const cx = g.x(mb.bar.x);
    if (!mb.gaps.length || !onPlot(cx)) continue;
    for (const mid of mb.gaps) {
      // the mean of the two neighbouring levels' coordinates
      const y = g.y(mid);
      if (y >= -2 && y <= g.H + 2) ctx.fillText("…", cx, y);
    }
  }
}
