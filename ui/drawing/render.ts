// Painting of the drawing layer on Canvas 2D: the shapes in list order, the preview above
// them, the handles, the alert bells, and (on a canvas of its own) the magnet marker.
// Texts go through fillText only, so a user's text is always painted as text.
import { BOX_TOOLS, EXTENSION_LEVELS, GANN_BOX_FRACTIONS, GANN_FAN, ICON_GLYPHS, ICON_TOOLS, RETRACEMENT_LEVELS, WYCKOFF_TOOLS } from "./catalogue";
import { extendToEdge, handleSpots, handlesLive, labelBoxWidth, labelOf, type Px } from "./hitTest";
import type { Mapping } from "./mapping";
import { iconSizeOf, resolvePaint, textSizeOf, type Paint } from "./styles";
import { paintComputed } from "./computedPaint";
import type { FigureBar } from "./measure";
import type { ProfileInput } from "./profileDrawing";
import { line, rgba, text, type Ctx } from "./paintUtil";
import { DRAFT_ID, shapeForm, type ChartPoint, type DrawingSettings, type DrawingShape } from "./types";

export interface PaintInput {
  shapes: DrawingShape[];
  draft: DrawingShape | null;
  settings: Partial<DrawingSettings>;
  mapping: Mapping;
  hoveredId: string | null;
  selectedIds: string[];
  editingId: string | null;
  labels: { text: string; callout: string };
  formatPrice: (p: number) => string;
  font?: string;
  /** The chart's bars, read by the computed tools. */
  bars?: FigureBar[];
  /** Words printed by the position tools. */
  words?: { lot: string; ticks: string; account: string };
  /** What the volume profile drawings read. */
  profile?: ProfileInput;
}

const NO_BARS: FigureBar[] = [];
const WORDS = { lot: "Lot", ticks: "ticks", account: "account" };

/** The arrow head at the end `e` of the segment s->e. */
export function arrowHead(s: Px, e: Px, lineWidth: number, style: string | undefined): { tip: Px; wings: [Px, Px] } | null {
  if (style === "none") return null;
  const len = Math.hypot(e.x - s.x, e.y - s.y);
  if (len < 1e-6) return null;
  const m = Math.max(8, 4 * lineWidth);
  const ux = (e.x - s.x) / len;
  const uy = (e.y - s.y) / len;
  const ext = Math.max(2, 0.35 * m);
  const tip = { x: e.x + ux * ext, y: e.y + uy * ext };
  const th = Math.atan2(tip.y - s.y, tip.x - s.x);
  const wing = (d: number) => ({ x: tip.x + m * Math.cos(th + Math.PI + d), y: tip.y + m * Math.sin(th + Math.PI + d) });
  return { tip, wings: [wing(-0.5), wing(0.5)] };
}

function drawHead(ctx: Ctx, s: Px, e: Px, p: Paint, style: string | undefined) {
  const h = arrowHead(s, e, p.lineWidth, style ?? "filled");
  if (!h) return;
  ctx.setLineDash([]);
  ctx.beginPath();
  if ((style ?? "filled") === "open") {
    ctx.moveTo(h.wings[0].x, h.wings[0].y);
    ctx.lineTo(h.tip.x, h.tip.y);
    ctx.lineTo(h.wings[1].x, h.wings[1].y);
    ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity);
    ctx.lineWidth = Math.max(1, 0.9 * p.lineWidth);
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.stroke();
  } else {
    ctx.moveTo(h.tip.x, h.tip.y);
    ctx.lineTo(h.wings[0].x, h.wings[0].y);
    ctx.lineTo(h.wings[1].x, h.wings[1].y);
    ctx.closePath();
    ctx.fillStyle = rgba(p.stroke, p.strokeOpacity);
    ctx.fill();
  }
}

/** Smooth path through the points: quadratic segments to the midpoints, then to the last point. */
function smoothPath(ctx: Ctx, pts: Px[]) {
  ctx.beginPath();
  if (pts.length === 0) return;
  ctx.moveTo(pts[0].x, pts[0].y);
  for (let i = 1; i < pts.length; i++) ctx.quadraticCurveTo(pts[i - 1].x, pts[i - 1].y, (pts[i - 1].x + pts[i].x) / 2, (pts[i - 1].y + pts[i].y) / 2);
  if (pts.length > 1) ctx.lineTo(pts[pts.length - 1].x, pts[pts.length - 1].y);
}

/** Fibonacci levels: the custom list, else the record's, else the defaults; finite and sorted. */
export function fibLevels(s: DrawingShape, defaults: number[]): number[] {
  const pick = (v: unknown) => (Array.isArray(v) && v.length > 0 ? v : null);
  const src = pick(s.style?.fibCustomLevels) ?? (s.type === "fibRetracement" ? pick(s.levels) : null) ?? defaults;
  return src.map(Number).filter(Number.isFinite).sort((a, b) => a - b);
}

/** The price of retracement level L between the two prices. */
export function retracementPrice(a: number, b: number, level: number, reverse: boolean): number {
  const hi = Math.max(a, b);
  const lo = Math.min(a, b);
  return reverse ? hi - level * (hi - lo) : lo + level * (hi - lo);
}

export function fibLabel(level: number, price: string): string {
  return `${level.toFixed(3)} (${price})`;
}

function paintShape(ctx: Ctx, s: DrawingShape, inp: PaintInput, expanded: boolean) {
  const m = inp.mapping;
  const p = resolvePaint(s.style, inp.settings);
  const st = s.style ?? {};
  const font = inp.font ?? "sans-serif";
  const P = (q: ChartPoint): Px => ({ x: m.x(q.x), y: m.y(q.y) });
  const W = m.width;
  const H = m.height;
  ctx.lineCap = "butt";
  ctx.lineJoin = "miter";
  if (paintComputed(ctx, s, p, { mapping: m, bars: inp.bars ?? NO_BARS, formatPrice: inp.formatPrice, words: inp.words ?? WORDS, font, profile: inp.profile })) return;
  const form = shapeForm(s);

  if (form === "level") {
    const y = m.y(s.y!);
    line(ctx, [{ x: 0, y }, { x: W, y }], p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
    if (st.showPriceLabels) text(ctx, inp.formatPrice(s.y!), Math.max(4, W - 52), y, p.stroke, p.strokeOpacity, 10, font);
    return;
  }
  if (form === "anchor") {
    const a = P(s.point!);
    if (ICON_TOOLS.has(s.type)) {
      text(ctx, ICON_GLYPHS[s.type], a.x, a.y, p.stroke, p.strokeOpacity, iconSizeOf(st), font, "center");
      return;
    }
    if (s.type === "text" || s.type === "note") {
      if (s.id === inp.editingId) return;
      const size = textSizeOf(st);
      const label = labelOf(s, inp.labels.text);
      const color = st.textColor ?? p.stroke;
      const base: CanvasTextBaseline = st.textVerticalAlign === "top" ? "top" : st.textVerticalAlign === "bottom" ? "bottom" : "middle";
      if (s.type === "text") {
        const align: CanvasTextAlign = st.textAlign === "center" ? "center" : st.textAlign === "right" ? "right" : "left";
        text(ctx, label, a.x, a.y, color, p.strokeOpacity, size, font, align, base);
        return;
      }
      ctx.beginPath();
      ctx.arc(a.x, a.y, 7, 0, Math.PI * 2);
      ctx.fillStyle = rgba(p.fill, p.fillOpacity);
      ctx.fill();
      ctx.setLineDash([]);
      ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity);
      ctx.lineWidth = Math.max(1, 0.9 * p.lineWidth);
      ctx.stroke();
      text(ctx, "N", a.x, a.y + 1, p.stroke, 1, 9, font, "center", "middle", true);
      if (expanded) {
        const bw = labelBoxWidth(label, size, 50);
        const bh = Math.max(22, size + 12);
        const bx = a.x + 11;
        const by = a.y - bh / 2;
        ctx.beginPath();
        ctx.roundRect(bx, by, bw, bh, 4);
        ctx.fill();
        ctx.stroke();
        const ty = base === "top" ? by + 5 : base === "bottom" ? by + bh - 5 : a.y;
        text(ctx, label, bx + 7, ty, color, p.strokeOpacity, size, font, "left", base);
      }
      return;
    }
    ctx.beginPath();
    ctx.arc(a.x, a.y, 5, 0, Math.PI * 2);
    ctx.fillStyle = rgba(p.stroke, p.strokeOpacity);
    ctx.fill();
    return;
  }
  if (form === "points") {
    const pts = s.points!.map(P);
    if (s.type === "parallelChannel" && pts.length >= 3) {
      const [A, B, C] = pts;
      const D = { x: C.x + B.x - A.x, y: C.y + B.y - A.y };
      let l1 = [A, B];
      let l2 = [C, D];
      if (st.extendLeft) { l1 = [extendToEdge(B, A, W, H), l1[1]]; l2 = [extendToEdge(D, C, W, H), l2[1]]; }
      if (st.extendRight) { l1 = [l1[0], extendToEdge(A, B, W, H)]; l2 = [l2[0], extendToEdge(C, D, W, H)]; }
      ctx.beginPath();
      ctx.moveTo(l1[0].x, l1[0].y);
      ctx.lineTo(l1[1].x, l1[1].y);
      ctx.lineTo(l2[1].x, l2[1].y);
      ctx.lineTo(l2[0].x, l2[0].y);
      ctx.closePath();
      ctx.fillStyle = rgba(p.fill, p.fillOpacity);
      ctx.fill();
      line(ctx, l1, p.stroke, p.strokeOpacity, p.lineWidth);
      line(ctx, l2, p.stroke, p.strokeOpacity, p.lineWidth);
      const ms = { x: (l1[0].x + l2[0].x) / 2, y: (l1[0].y + l2[0].y) / 2 };
      const me = { x: (l1[1].x + l2[1].x) / 2, y: (l1[1].y + l2[1].y) / 2 };
      line(ctx, [ms, me], p.stroke, p.strokeOpacity, Math.max(1, 0.7 * p.lineWidth), [4, 4]);
      if (st.showPriceLabels) {
        text(ctx, inp.formatPrice(s.points![1].y), l1[1].x + 4, l1[1].y - 6, p.stroke, p.strokeOpacity, 10, font);
        text(ctx, inp.formatPrice(s.points![2].y + s.points![1].y - s.points![0].y), l2[1].x + 4, l2[1].y - 6, p.stroke, p.strokeOpacity, 10, font);
      }
      return;
    }
    if (s.type === "fibExtension" && pts.length >= 3) {
      const [A, B, C] = pts;
      line(ctx, [A, B, C], p.stroke, p.strokeOpacity, p.lineWidth);
      let x0 = C.x;
      let x1 = Math.max(B.x, C.x) + Math.abs(C.x - B.x);
      if (st.extendLeft) x0 = 0;
      if (st.extendRight) x1 = W;
      const cy = s.points![2].y;
      const by = s.points![1].y;
      for (const [k, L] of fibLevels(s, EXTENSION_LEVELS).entries()) {
        const price = st.fibReverse ? cy - L * (cy - by) : cy + L * (cy - by);
        const y = m.y(price);
        const color = st.fibLevelColors?.[k] ?? p.stroke;
        line(ctx, [{ x: x0, y }, { x: x1, y }], color, p.strokeOpacity, 1, [4, 4]);
        if (st.showFibLabels !== false) text(ctx, fibLabel(L, inp.formatPrice(price)), x1 + 4, y, color, p.strokeOpacity * 0.9, 10, font);
      }
      return;
    }
    if (s.type === "triangle" && pts.length >= 3) {
      ctx.beginPath();
      ctx.moveTo(pts[0].x, pts[0].y);
      ctx.lineTo(pts[1].x, pts[1].y);
      ctx.lineTo(pts[2].x, pts[2].y);
      ctx.closePath();
      ctx.fillStyle = rgba(p.fill, p.fillOpacity);
      ctx.fill();
      ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity);
      ctx.lineWidth = p.lineWidth;
      ctx.setLineDash(p.borderDash);
      ctx.stroke();
      return;
    }
    if (s.type === "curve" || s.type === "doubleCurve") {
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
      ctx.setLineDash([]);
      if (s.type === "curve" && pts.length === 4) {
        ctx.beginPath();
        ctx.moveTo(pts[0].x, pts[0].y);
        ctx.bezierCurveTo(pts[1].x, pts[1].y, pts[2].x, pts[2].y, pts[3].x, pts[3].y);
      } else smoothPath(ctx, pts);
      ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity);
      ctx.lineWidth = p.lineWidth;
      ctx.stroke();
      if (s.type === "doubleCurve") {
        smoothPath(ctx, pts);
        ctx.setLineDash([4, 4]);
        ctx.strokeStyle = rgba(p.stroke, Math.max(0.2, 0.55 * p.strokeOpacity));
        ctx.lineWidth = Math.max(1, 0.65 * p.lineWidth);
        ctx.stroke();
      }
      return;
    }
    if (s.type === "brush" || s.type === "highlighter") {
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
    }
    line(ctx, pts, p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
    if (s.type === "path" && pts.length >= 2) drawHead(ctx, pts[pts.length - 2], pts[pts.length - 1], p, st.arrowStyle);
    return;
  }

  if (!s.p1 || !s.p2) return;
  const a = P(s.p1);
  const b = P(s.p2);
  const t = s.type;
  if (t === "trendline" || t === "ray" || t === "arrow") {
    const fwd = t === "ray" ? st.extendRight !== false : !!st.extendRight;
    const near = st.extendLeft ? extendToEdge(b, a, W, H) : a;
    const far = fwd ? extendToEdge(a, b, W, H) : b;
    line(ctx, [near, far], p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
    if (st.arrowRight !== false) drawHead(ctx, near, far, p, st.arrowStyle);
    if (st.arrowLeft) drawHead(ctx, far, near, p, st.arrowStyle);
    if (st.showMiddlePoint) {
      ctx.beginPath();
      ctx.arc((near.x + far.x) / 2, (near.y + far.y) / 2, Math.max(2.5, p.lineWidth), 0, Math.PI * 2);
      ctx.fillStyle = rgba(p.stroke, p.strokeOpacity);
      ctx.fill();
    }
    if (st.showPriceLabels) {
      const lab = (q: Px, price: number) => text(ctx, inp.formatPrice(price), q.x + 4, q.y - 6, p.stroke, p.strokeOpacity, 10, font, "left", "alphabetic");
      if (t === "trendline") { lab(a, s.p1.y); lab(b, s.p2.y); }
      else if (t === "ray") lab(near, s.p1.y);
      else lab(far, s.p2.y);
    }
    if (st.showStats && t !== "arrow") {
      const anchor = t === "trendline" ? { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 } : { x: (near.x + far.x) / 2, y: (near.y + far.y) / 2 };
      text(ctx, `ΔP ${inp.formatPrice(Math.abs(s.p2.y - s.p1.y))} · ΔT ${Math.round(Math.abs(s.p2.x - s.p1.x))}`, anchor.x + 6, anchor.y - 6, p.stroke, p.strokeOpacity, 10, font, "left", "alphabetic");
    }
    return;
  }
  if (t === "vline") {
    line(ctx, [{ x: a.x, y: 0 }, { x: a.x, y: H }], p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
    return;
  }
  if (t === "fibRetracement") {
    let x0 = Math.min(a.x, b.x);
    let x1 = Math.max(a.x, b.x);
    if (st.extendLeft) x0 = 0;
    if (st.extendRight) x1 = W;
    const hi = Math.max(s.p1.y, s.p2.y);
    const lo = Math.min(s.p1.y, s.p2.y);
    line(ctx, [{ x: x0, y: m.y(hi) }, { x: x1, y: m.y(hi) }], p.stroke, p.strokeOpacity * 0.55, p.lineWidth);
    line(ctx, [{ x: x0, y: m.y(lo) }, { x: x1, y: m.y(lo) }], p.stroke, p.strokeOpacity * 0.55, p.lineWidth);
    const levels = fibLevels(s, RETRACEMENT_LEVELS);
    const prices = levels.map((L) => retracementPrice(s.p1!.y, s.p2!.y, L, !!st.fibReverse));
    if (st.fibBackgroundFill) {
      for (let i = 0; i + 1 < levels.length; i++) {
        const y0 = m.y(prices[i]);
        const y1 = m.y(prices[i + 1]);
        ctx.fillStyle = rgba(st.fibLevelColors?.[i] ?? p.stroke, p.fillOpacity * 0.2);
        ctx.fillRect(x0, Math.min(y0, y1), x1 - x0, Math.max(1, Math.abs(y1 - y0)));
      }
    }
    levels.forEach((L, k) => {
      const y = m.y(prices[k]);
      const color = st.fibLevelColors?.[k] ?? p.stroke;
      line(ctx, [{ x: x0, y }, { x: x1, y }], color, p.strokeOpacity, Math.max(1, 0.75 * p.lineWidth));
      if (st.showFibLabels !== false) text(ctx, fibLabel(L, inp.formatPrice(prices[k])), x1 + 4, y, color, p.strokeOpacity * 0.9, 10, font);
    });
    return;
  }
  if (t === "gannFan") {
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    for (const [r, label] of GANN_FAN) {
      const e = { x: a.x + dx, y: a.y + r * dy };
      const main = r === 1;
      line(ctx, [a, e], p.stroke, main ? p.strokeOpacity : p.strokeOpacity * 0.6, main ? p.lineWidth : Math.max(1, 0.6 * p.lineWidth));
      text(ctx, label, e.x + 4, e.y, p.stroke, p.strokeOpacity * 0.8, 9, font);
    }
    return;
  }
  const bx = Math.min(a.x, b.x);
  const by = Math.min(a.y, b.y);
  const bw = Math.max(1, Math.abs(b.x - a.x));
  const bh = Math.max(1, Math.abs(b.y - a.y));
  const strokeBox = () => {
    ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity);
    ctx.lineWidth = p.lineWidth;
    ctx.setLineDash(p.borderDash);
    ctx.stroke();
  };
  if (t === "gannBox") {
    ctx.beginPath();
    ctx.rect(bx, by, bw, bh);
    ctx.fillStyle = rgba(p.fill, p.fillOpacity * 0.6);
    ctx.fill();
    strokeBox();
    line(ctx, [{ x: bx, y: by }, { x: bx + bw, y: by + bh }], p.stroke, p.strokeOpacity * 0.6, 1);
    for (const f of GANN_BOX_FRACTIONS) {
      line(ctx, [{ x: bx, y: by + f * bh }, { x: bx + bw, y: by + f * bh }], p.stroke, p.strokeOpacity * 0.45, 1, [3, 3]);
      line(ctx, [{ x: bx + f * bw, y: by }, { x: bx + f * bw, y: by + bh }], p.stroke, p.strokeOpacity * 0.45, 1, [3, 3]);
    }
    return;
  }
  if (BOX_TOOLS.has(t)) {
    let l = bx;
    let r = bx + bw;
    if (st.extendLeft) l = 0;
    if (st.extendRight) r = W;
    ctx.beginPath();
    ctx.rect(l, by, r - l, bh);
    ctx.fillStyle = rgba(p.fill, p.fillOpacity);
    ctx.fill();
    strokeBox();
    if (st.showHalfLevel) line(ctx, [{ x: l, y: by + bh / 2 }, { x: r, y: by + bh / 2 }], p.stroke, Math.min(1, 0.95 * p.strokeOpacity), 1, [2, 3]);
    if (st.showStats) text(ctx, `W ${Math.round(r - l)} · H ${Math.round(bh)}`, l + 8, by + 10, p.stroke, p.strokeOpacity, 10, font, "left", "top");
    return;
  }
  if (t === "circle" || t === "ellipse" || t === "arc") {
    const cx = bx + bw / 2;
    const cy = by + bh / 2;
    const rx = t === "circle" ? Math.max(1, Math.min(bw, bh) / 2) : bw / 2;
    const ry = t === "circle" ? rx : bh / 2;
    const a0 = typeof st.startAngle === "number" ? st.startAngle : 0;
    const a1 = typeof st.endAngle === "number" ? st.endAngle : t === "arc" ? 180 : 360;
    const sweep = (((a1 - a0) % 360) + 360) % 360;
    const whole = t !== "arc" && (sweep < 1e-6 || Math.abs(sweep - 360) < 1e-6);
    ctx.beginPath();
    if (whole) {
      ctx.ellipse(cx, cy, rx, ry, 0, 0, Math.PI * 2);
      ctx.fillStyle = rgba(p.fill, p.fillOpacity);
      ctx.fill();
    } else {
      if (sweep < 1e-6) return;
      const s0 = (((a0 % 360) + 360) % 360) * (Math.PI / 180);
      ctx.ellipse(cx, cy, rx, ry, 0, s0, s0 + sweep * (Math.PI / 180));
    }
    strokeBox();
    if (st.showStats && t !== "arc") {
      const label = t === "circle" ? `R ${Math.round(rx)} · D ${Math.round(rx * 2)}` : `W ${Math.round(bw)} · H ${Math.round(bh)}`;
      text(ctx, label, bx + 8, by + 10, p.stroke, p.strokeOpacity, 10, font, "left", "top");
    }
    return;
  }
  if (t === "triangle") {
    ctx.beginPath();
    ctx.moveTo(bx + bw / 2, by);
    ctx.lineTo(bx + bw, by + bh);
    ctx.lineTo(bx, by + bh);
    ctx.closePath();
    ctx.fillStyle = rgba(p.fill, p.fillOpacity);
    ctx.fill();
    strokeBox();
    return;
  }
  if (t === "callout") {
    const size = textSizeOf(st);
    const label = labelOf(s, inp.labels.callout);
    line(ctx, [a, b], p.stroke, p.strokeOpacity, Math.max(1, 0.9 * p.lineWidth));
    ctx.beginPath();
    ctx.arc(a.x, a.y, 3, 0, Math.PI * 2);
    ctx.fillStyle = rgba(p.stroke, p.strokeOpacity);
    ctx.fill();
    if (s.id === inp.editingId) return;
    const w = labelBoxWidth(label, size, 50);
    const h = Math.max(22, size + 12);
    ctx.beginPath();
    ctx.roundRect(b.x, b.y - h / 2, w, h, 4);
    ctx.fillStyle = rgba(p.fill, p.fillOpacity);
    ctx.fill();
    ctx.setLineDash([]);
    ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity);
    ctx.lineWidth = Math.max(1, 0.9 * p.lineWidth);
    ctx.stroke();
    text(ctx, label, b.x + 7, b.y, st.textColor ?? p.stroke, p.strokeOpacity, size, font);
    return;
  }
  line(ctx, [a, b], p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
}

function paintHandles(ctx: Ctx, s: DrawingShape, inp: PaintInput, selected: boolean) {
  const m = inp.mapping;
  ctx.setLineDash([]);
  ctx.lineWidth = 1.5;
  ctx.strokeStyle = selected ? "#2563eb" : "#60a5fa";
  ctx.fillStyle = "#ffffff";
  const wy = WYCKOFF_TOOLS.has(s.type) && (s.points?.length ?? 0) >= 4;
  for (const h of handleSpots(s, m, inp.labels.text)) {
    const { x, y } = h.at;
    ctx.beginPath();
    if (wy && h.kind === "center") {
      ctx.moveTo(x, y - 6); ctx.lineTo(x + 6, y); ctx.lineTo(x, y + 6); ctx.lineTo(x - 6, y); ctx.closePath();
    } else if (wy && h.index === 1) ctx.rect(x - 4, y - 4, 8, 8);
    else if (h.kind.startsWith("rect-") && h.kind.length === 6) ctx.rect(x - 3.5, y - 3.5, 7, 7);
    else {
      const r = wy ? 3.5 : h.kind === "point-size" || h.kind === "center" || (h.kind === "poly" && !wy) ? 4 : ICON_TOOLS.has(s.type) ? Math.max(5, 0.35 * (typeof s.style?.textSize === "number" ? s.style.textSize : 16)) : 4.5;
      ctx.arc(x, y, r, 0, Math.PI * 2);
    }
    ctx.fill();
    ctx.stroke();
  }
}

/** Paints the shapes group: shapes, then the preview, handles and alert bells. */
export function paintShapes(ctx: Ctx, inp: PaintInput): void {
  const selected = new Set(inp.selectedIds);
  const lockAll = !!inp.settings.lockObjects;
  for (const s of inp.shapes) {
    if (s.visible === false) continue;
    const hovered = s.id === inp.hoveredId;
    const glow = resolvePaint(s.style, inp.settings).glow;
    ctx.save();
    if (hovered && !selected.has(s.id) && !WYCKOFF_TOOLS.has(s.type)) {
      ctx.shadowColor = "rgba(59,130,246,0.55)";
      ctx.shadowBlur = 6;
    } else if (glow > 0 && !WYCKOFF_TOOLS.has(s.type)) {
      const p = resolvePaint(s.style, inp.settings);
      ctx.shadowColor = rgba(p.stroke, Math.min(0.95, Math.max(0.05, p.strokeOpacity * (0.12 + glow / 140))));
      ctx.shadowBlur = 2 * (0.4 + glow / 14);
    }
    paintShape(ctx, s, inp, hovered || selected.has(s.id));
    ctx.restore();
  }
  if (inp.draft) {
    ctx.save();
    paintShape(ctx, inp.draft, inp, false);
    ctx.restore();
  }
  const byId = new Map(inp.shapes.map((s) => [s.id, s]));
  const seen = new Set<string>();
  for (const id of [...inp.selectedIds, ...(inp.hoveredId ? [inp.hoveredId] : [])]) {
    if (seen.has(id) || id === DRAFT_ID) continue;
    seen.add(id);
    const s = byId.get(id);
    if (s && handlesLive(s, lockAll)) paintHandles(ctx, s, inp, selected.has(id));
  }
  for (const s of inp.shapes) {
    if (s.visible === false || !s.style?.alertEnabled) continue;
    const at = bellPosition(s, inp.mapping);
    if (at) text(ctx, "🔔", at.x, at.y, "#eab308", 1, 12, inp.font ?? "sans-serif", "left", "alphabetic");
  }
}

export function bellPosition(s: DrawingShape, m: Mapping): Px | null {
  if (shapeForm(s) === "level") return { x: 24, y: m.y(s.y!) - 8 };
  if (s.p1) return { x: m.x(s.p1.x) - 8, y: m.y(s.p1.y) - 18 };
  return null;
}

/** The magnet's mark of a snapped point. */
export function paintSnapMarker(ctx: Ctx, at: Px | null, width: number, height: number, accent: string): void {
  if (!at) return;
  ctx.save();
  ctx.globalAlpha = 0.5;
  ctx.strokeStyle = accent;
  ctx.lineWidth = 0.5;
  ctx.setLineDash([3, 3]);
  ctx.beginPath();
  ctx.moveTo(at.x, 0); ctx.lineTo(at.x, height);
  ctx.moveTo(0, at.y); ctx.lineTo(width, at.y);
  ctx.stroke();
  ctx.globalAlpha = 1;
  ctx.setLineDash([]);
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(at.x, at.y, 4, 0, Math.PI * 2);
  ctx.stroke();
  ctx.beginPath();
  ctx.arc(at.x, at.y, 1.5, 0, Math.PI * 2);
  ctx.fillStyle = accent;
  ctx.fill();
  ctx.restore();
}

/** The layer's mouse cursor. */
export function layerCursor(o: { lockAll: boolean; selectedLocked: boolean; drawing: boolean; tool: string; handle: string | null; shapeUnder: boolean; dragging: boolean }): string {
  if (o.lockAll || o.selectedLocked) return "default";
  if (o.drawing) return o.tool === "eraser" ? "not-allowed" : "crosshair";
  const h = o.handle;
  if (h === "rect-nw" || h === "rect-se") return "nwse-resize";
  if (h === "rect-ne" || h === "rect-sw") return "nesw-resize";
  if (h === "rect-n" || h === "rect-s") return "ns-resize";
  if (h === "rect-e" || h === "rect-w" || h === "point-size") return "ew-resize";
  if (h === "center") return o.dragging ? "grabbing" : "move";
  if (h) return "grab";
  if (o.shapeUnder) return o.dragging ? "grabbing" : "move";
  return "default";
}
