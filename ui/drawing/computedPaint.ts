// Painting of the tools that compute what they show (positions, premium/discount, ranges,
// anchored VWAP, forecast, bars pattern, ghost feed, projection) and of the chart patterns.
// Everything is worked out again at each paint from the shape and the bars given.
import type { Px } from "./hitTest";
import type { Mapping } from "./mapping";
import {
  OTE_BAND, PD_COLORS, anchoredVwap, barSpacing, barsPatternShift, bodyWidth, forecastFigures, ghostReplay, pdColor, positionFigures,
  positionTexts, rangeFigures, rangeText, windowBars, zoneOpacity, zonePrice, type FigureBar,
} from "./measure";
import { dot, fillPolygon, fillRect, line, rgba, text, type Ctx } from "./paintUtil";
import {
  WYCKOFF_BEARISH, headAndShoulders, quasimodoBand, quasimodoLabel, quasimodoLabelAbove, wyckoffEventLabels, wyckoffTrajectoryShown,
  xabcdLabel, xabcdRatios,
} from "./patterns";
import { WYCKOFF_TEMPLATES, WYCKOFF_TOOLS } from "./catalogue";
import { paintVolumeProfileDrawing, type ProfileInput } from "./profileDrawing";
import type { Paint } from "./styles";
import type { ChartPoint, DrawingShape } from "./types";

export interface ComputedInput {
  mapping: Mapping;
  bars: FigureBar[];
  formatPrice: (p: number) => string;
  words: { lot: string; ticks: string; account: string };
  font: string;
  profile?: ProfileInput;
}

const GREEN = "#22c55e";
const RED = "#ef4444";

/** Paints `s` when it is one of the computed or pattern tools; false when it is not. */
export function paintComputed(ctx: Ctx, s: DrawingShape, p: Paint, inp: ComputedInput): boolean {
  const t = s.type;
  const m = inp.mapping;
  const P = (q: ChartPoint): Px => ({ x: m.x(q.x), y: m.y(q.y) });
  if (Array.isArray(s.points)) {
    const pts = s.points;
    if (t === "longPosition" || t === "shortPosition") {
      if (pts.length < 3) return false;
      paintPosition(ctx, s, pts, p, inp);
      return true;
    }
    if (t === "projection") {
      if (pts.length < 3) return false;
      const px = pts.map(P);
      fillPolygon(ctx, px, p.fill, p.fillOpacity * 0.4);
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
      line(ctx, px, p.stroke, p.strokeOpacity, p.lineWidth, [5, 4]);
      return true;
    }
    if (t === "headAndShoulders") return paintHeadAndShoulders(ctx, pts, p, inp), true;
    if (t === "xabcd") return paintXabcd(ctx, pts.map(P), pts, p, inp.font), true;
    if (t === "elliottWave") {
      const px = pts.map(P);
      line(ctx, px, p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
      px.forEach((q, i) => text(ctx, String(i + 1), q.x + 3, q.y - 4, p.stroke, p.strokeOpacity, 10, inp.font, "left", "alphabetic"));
      return true;
    }
    if (t === "quasimodoBull" || t === "quasimodoBear") {
      if (pts.length === 0) return true;
      paintQuasimodo(ctx, s, pts, p, inp);
      return true;
    }
    if (WYCKOFF_TOOLS.has(t)) {
      if (pts.length < 2) return false;
      paintWyckoff(ctx, s, pts.map(P), p, inp.font);
      return true;
    }
    return false;
  }
  if (!s.p1 || !s.p2) return false;
  const a = P(s.p1);
  const b = P(s.p2);
  switch (t) {
    case "fixedRangeVolumeProfile":
    case "anchoredVolumeProfile":
      paintVolumeProfileDrawing(ctx, s, p, m, inp.profile ?? { indicatorBars: [], chartBars: inp.bars }, inp.formatPrice, inp.font);
      return true;
    case "premiumDiscount":
      paintPremiumDiscount(ctx, s, a, b, p, inp);
      return true;
    case "priceRange":
    case "dateRange":
    case "datePriceRange": {
      const box = boxOf(a, b);
      fillRect(ctx, box.x, box.y, box.w, box.h, p.fill, p.fillOpacity * 0.5);
      strokeRect(ctx, box, p.stroke, p.strokeOpacity, p.lineWidth, []);
      const f = rangeFigures(s.p1, s.p2, barSpacing(inp.bars));
      if (s.style?.showLabel !== false) text(ctx, rangeText(t, f, inp.formatPrice), box.x + 8, box.y + 12, p.stroke, p.strokeOpacity, 10, inp.font, "left", "hanging");
      if (s.style?.showStats) text(ctx, `W ${Math.round(box.w)} · H ${Math.round(box.h)}`, box.x + 8, box.y + 24, p.stroke, p.strokeOpacity, 10, inp.font, "left", "hanging");
      return true;
    }
    case "anchoredVWAP": {
      const vw = anchoredVwap(inp.bars, s.p1.x).map(P);
      dot(ctx, a, 3.5, p.stroke, p.strokeOpacity);
      if (vw.length >= 2) line(ctx, vw, p.stroke, p.strokeOpacity, p.lineWidth);
      else line(ctx, [a, { x: m.width, y: a.y }], p.stroke, p.strokeOpacity, p.lineWidth, [3, 3]);
      return true;
    }
    case "forecast": {
      const f = forecastFigures(inp.bars, s.p1.x, s.p2.x);
      line(ctx, [a, b], p.stroke, p.strokeOpacity * 0.5, 1, [3, 3]);
      if (f.fit.length >= 2) line(ctx, f.fit.map(P), p.stroke, p.strokeOpacity, p.lineWidth);
      line(ctx, f.projection.map(P), p.stroke, p.strokeOpacity * 0.8, Math.max(1, 0.9 * p.lineWidth), [5, 4]);
      const fitAt = (x: number) => f.slope * x + f.intercept;
      fillPolygon(
        ctx,
        [P({ x: f.windowEnd, y: fitAt(f.windowEnd) }), P({ x: f.projectionEnd, y: fitAt(f.projectionEnd) }), P({ x: f.projectionEnd, y: fitAt(f.windowEnd) })],
        p.fill,
        p.fillOpacity * 0.5,
      );
      return true;
    }
    case "barsPattern": {
      const box = boxOf(a, b);
      fillRect(ctx, box.x, box.y, box.w, box.h, p.fill, p.fillOpacity * 0.15);
      strokeRect(ctx, box, p.stroke, p.strokeOpacity * 0.4, 1, [4, 3]);
      const win = windowBars(inp.bars, s.p1.x, s.p2.x);
      const shift = barsPatternShift(win, s.p1.x, s.p2.x);
      const bw = bodyWidth(box.w, win.length, 2, 0.8, 8);
      for (const bar of win) candle(ctx, m, bar, shift, 0, bw, p, 0.6, 0.7);
      return true;
    }
    case "ghostFeed": {
      const r = ghostReplay(inp.bars, s.p1, s.p2);
      if (!r) {
        line(ctx, [a, b], p.stroke, p.strokeOpacity * 0.35, p.lineWidth, [3, 3]);
        dot(ctx, a, 3, p.stroke, p.strokeOpacity);
        return true;
      }
      ctx.save();
      ctx.globalAlpha = 0.5;
      dot(ctx, a, 3, p.stroke, p.strokeOpacity);
      const bw = bodyWidth(Math.abs(b.x - a.x), r.source.length, 1, 0.6, 6);
      for (const bar of r.source) candle(ctx, m, bar, r.timeShift, r.priceShift, bw, p, 0.4, 0.35);
      ctx.restore();
      return true;
    }
  }
  return false;
}

const boxOf = (a: Px, b: Px) => ({ x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) });

function strokeRect(ctx: Ctx, box: { x: number; y: number; w: number; h: number }, color: string, alpha: number, width: number, dash: number[]) {
  ctx.beginPath();
  ctx.rect(box.x, box.y, box.w, box.h);
  ctx.strokeStyle = rgba(color, alpha);
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.stroke();
}

/** One replayed candle: wick high..low and a body open..close, shifted in time and price. */
function candle(ctx: Ctx, m: Mapping, bar: FigureBar, dt: number, dp: number, bw: number, p: Paint, wickShare: number, bodyShare: number) {
  const x = m.x(bar.x + dt);
  line(ctx, [{ x, y: m.y(bar.h + dp) }, { x, y: m.y(bar.l + dp) }], p.stroke, p.strokeOpacity * wickShare, 1);
  const yo = m.y(bar.o + dp);
  const yc = m.y(bar.c + dp);
  fillRect(ctx, x - bw / 2, Math.min(yo, yc), bw, Math.max(1, Math.abs(yc - yo)), bar.c >= bar.o ? GREEN : RED, p.strokeOpacity * bodyShare);
}

function paintPosition(ctx: Ctx, s: DrawingShape, pts: ChartPoint[], p: Paint, inp: ComputedInput) {
  const m = inp.mapping;
  const st = s.style ?? {};
  const [E, S, T] = [pts[0].y, pts[1].y, pts[2].y];
  const xl = Math.min(m.x(pts[0].x), m.x(pts[2].x));
  const xr = Math.max(m.x(pts[0].x), m.x(pts[2].x));
  const w = Math.max(1, xr - xl);
  const ye = m.y(E);
  const ys = m.y(S);
  const yt = m.y(T);
  fillRect(ctx, xl, Math.min(ye, yt), w, Math.max(1, Math.abs(yt - ye)), GREEN, zoneOpacity(st.rewardOpacity));
  fillRect(ctx, xl, Math.min(ye, ys), w, Math.max(1, Math.abs(ys - ye)), RED, zoneOpacity(st.riskOpacity));
  line(ctx, [{ x: xl, y: ye }, { x: xl + w, y: ye }], p.stroke, p.strokeOpacity, p.lineWidth);
  const f = positionFigures(E, S, T, s.type === "longPosition", st);
  const tx = positionTexts({ entry: E, stop: S, target: T }, f, inp.formatPrice, inp.words);
  const x = xl + w + 6;
  text(ctx, tx.entry, x, ye, p.stroke, p.strokeOpacity, 10, inp.font);
  text(ctx, tx.target, x, yt, GREEN, 1, 10, inp.font);
  text(ctx, tx.stop, x, ys, RED, 1, 10, inp.font);
  if (tx.targetPnl) text(ctx, tx.targetPnl, x, yt + 13, GREEN, 0.8, 9, inp.font);
  if (tx.stopPnl) text(ctx, tx.stopPnl, x, ys + 13, RED, 0.8, 9, inp.font);
}

function paintPremiumDiscount(ctx: Ctx, s: DrawingShape, a: Px, b: Px, p: Paint, inp: ComputedInput) {
  const m = inp.mapping;
  const st = s.style ?? {};
  const high = Math.max(s.p1!.y, s.p2!.y);
  const low = Math.min(s.p1!.y, s.p2!.y);
  const rev = !!st.fibReverse;
  const x0 = st.extendLeft ? 0 : Math.min(a.x, b.x);
  const x1 = st.extendRight ? m.width : Math.max(a.x, b.x);
  const yAt = (f: number) => m.y(zonePrice(low, high, f, rev));
  const premium = pdColor(st.pdPremiumColor, PD_COLORS.premium);
  const discount = pdColor(st.pdDiscountColor, PD_COLORS.discount);
  const ote = pdColor(st.pdOteColor, PD_COLORS.ote);
  const band = (f0: number, f1: number, color: string, alpha: number) => {
    const y0 = yAt(f0);
    const y1 = yAt(f1);
    fillRect(ctx, x0, Math.min(y0, y1), x1 - x0, Math.abs(y1 - y0), color, alpha);
    return (y0 + y1) / 2;
  };
  const yPremium = band(0.5, 1, premium, 0.1);
  const yDiscount = band(0, 0.5, discount, 0.1);
  const yOte = band(OTE_BAND[0], OTE_BAND[1], ote, 0.22);
  const hline = (y: number, from: number, to: number, color: string, alpha: number, width: number, dash: number[] = []) =>
    line(ctx, [{ x: from, y }, { x: to, y }], color, alpha, width, dash);
  hline(yAt(0.5), x0, x1, "#eab308", p.strokeOpacity * 0.85, Math.max(1.5, p.lineWidth), [6, 3]);
  for (const f of OTE_BAND) hline(yAt(f), x0, x1, ote, p.strokeOpacity * 0.6, Math.max(1, 0.75 * p.lineWidth), [4, 2]);
  hline(m.y(high), x0, x1, p.stroke, p.strokeOpacity * 0.55, p.lineWidth);
  hline(m.y(low), x0, x1, p.stroke, p.strokeOpacity * 0.55, p.lineWidth);
  if (st.pdExtendOte) for (const f of OTE_BAND) hline(yAt(f), x1, m.width, ote, p.strokeOpacity * 0.45, Math.max(1, 0.6 * p.lineWidth), [4, 3]);
  const cx = (x0 + x1) / 2;
  text(ctx, "PREMIUM", cx, yPremium, premium, 0.5, 13, inp.font, "center", "middle", true);
  text(ctx, "DISCOUNT", cx, yDiscount, discount, 0.5, 13, inp.font, "center", "middle", true);
  text(ctx, "OTE", cx, yOte, ote, 0.7, 10, inp.font, "center", "middle", true);
}

function paintHeadAndShoulders(ctx: Ctx, pts: ChartPoint[], p: Paint, inp: ComputedInput) {
  const m = inp.mapping;
  const px = pts.map((q) => ({ x: m.x(q.x), y: m.y(q.y) }));
  line(ctx, px, p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
  const h = headAndShoulders(pts);
  if (!h) return;
  const n0 = px[h.neck[0]];
  const n1 = px[h.neck[1]];
  line(ctx, [n0, n1], p.stroke, Math.max(0.25, 0.7 * p.strokeOpacity), 1.5, [4, 4]);
  const lx = Math.min(n0.x, n1.x);
  const rx = Math.max(n0.x, n1.x);
  const ty = m.y(h.target);
  line(ctx, [{ x: lx, y: ty }, { x: rx, y: ty }], RED, 0.6, 1, [6, 3]);
  text(ctx, "Neckline", n1.x + 6, (n0.y + n1.y) / 2, p.stroke, p.strokeOpacity * 0.8, 9, inp.font);
  text(ctx, `Target ${inp.formatPrice(h.target)}`, n1.x + 6, ty, RED, 0.8, 9, inp.font);
}

function paintXabcd(ctx: Ctx, px: Px[], pts: ChartPoint[], p: Paint, font: string) {
  line(ctx, px, p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
  if (px.length >= 3) fillPolygon(ctx, px.slice(0, 3), p.fill, p.fillOpacity * 0.15);
  if (px.length >= 4) fillPolygon(ctx, px.slice(1, 4), p.fill, p.fillOpacity * 0.1);
  if (px.length >= 5) fillPolygon(ctx, px.slice(2, 5), p.fill, p.fillOpacity * 0.15);
  px.forEach((q, i) => text(ctx, xabcdLabel(i), q.x + 3, q.y - 6, p.stroke, p.strokeOpacity, 10, font, "left", "alphabetic", true));
  for (const r of xabcdRatios(pts)) {
    const mx = (px[r.at].x + px[r.at + 1].x) / 2;
    const my = (px[r.at].y + px[r.at + 1].y) / 2;
    text(ctx, r.value.toFixed(3), mx + 6, my, p.stroke, p.strokeOpacity * 0.8, 9, font);
  }
}

function paintQuasimodo(ctx: Ctx, s: DrawingShape, pts: ChartPoint[], p: Paint, inp: ComputedInput) {
  const m = inp.mapping;
  const color = s.type === "quasimodoBull" ? GREEN : RED;
  const px = pts.map((q) => ({ x: m.x(q.x), y: m.y(q.y) }));
  const level = pts[0].y;
  const ly = m.y(level);
  const band = quasimodoBand(px);
  fillRect(ctx, band.x0, ly - band.halfHeight, band.x1 - band.x0, 2 * band.halfHeight, color, 0.08, 2);
  line(ctx, [{ x: band.x0, y: ly }, { x: band.x1, y: ly }], color, 0.7, 1.5, [6, 3]);
  text(ctx, `QML ${inp.formatPrice(level)}`, band.x1 + 4, ly, color, 0.9, 10, inp.font, "left", "middle", 600);
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  line(ctx, px, p.stroke, p.strokeOpacity, p.lineWidth, p.dash);
  const size = typeof s.style?.textSize === "number" ? s.style.textSize : 11;
  px.forEach((q, i) => {
    dot(ctx, q, 4, color, p.strokeOpacity);
    const label = quasimodoLabel(s.type, i);
    if (!label) return;
    const y = quasimodoLabelAbove(s.type, label) ? q.y - 14 : q.y + 16;
    text(ctx, label, q.x, y, color, p.strokeOpacity * 0.9, size, inp.font, "center", "middle", 600);
  });
}

function paintWyckoff(ctx: Ctx, s: DrawingShape, pts: Px[], p: Paint, font: string) {
  const st = s.style ?? {};
  const [c0, c1] = pts;
  const left = Math.min(c0.x, c1.x);
  const top = Math.min(c0.y, c1.y);
  const w = Math.max(1, Math.abs(c1.x - c0.x));
  const h = Math.max(1, Math.abs(c1.y - c0.y));
  const bottom = top + h;
  const tpl = WYCKOFF_TEMPLATES[s.type];
  fillRect(ctx, left, top, w, h, p.fill, p.fillOpacity * 0.12);
  line(ctx, [{ x: left, y: top }, { x: left + w, y: top }], p.stroke, p.strokeOpacity * 0.6, 1, [6, 3]);
  line(ctx, [{ x: left, y: bottom }, { x: left + w, y: bottom }], p.stroke, p.strokeOpacity * 0.6, 1, [6, 3]);
  line(ctx, [{ x: left, y: top + h / 2 }, { x: left + w, y: top + h / 2 }], "#ec4899", 0.25, 1, [4, 4]);
  const phases = tpl?.phases ?? [];
  phases.forEach(([label, rx], i) => {
    if (i > 0) line(ctx, [{ x: left + rx * w, y: top - 16 }, { x: left + rx * w, y: bottom + 4 }], p.stroke, p.strokeOpacity * 0.2, 1, [3, 3]);
    const next = i + 1 < phases.length ? phases[i + 1][1] : 1;
    text(ctx, label, left + ((rx + next) / 2) * w, top - 6, p.stroke, p.strokeOpacity * 0.7, 11, font, "center", "alphabetic", true);
  });
  const hidden = new Set(Array.isArray(st.wyckoffHiddenEvents) ? st.wyckoffHiddenEvents : []);
  const ev = pts.slice(2);
  const labels = wyckoffEventLabels(s.type).slice(0, ev.length);
  while (labels.length < ev.length) labels.push(null);
  const visible = (i: number) => labels[i] !== null && !hidden.has(labels[i]!);
  ev.forEach((q, i) => {
    const l = labels[i];
    if (!visible(i)) return;
    const hw = Math.max(16, 0.06 * w) / 2;
    if (l === "ST IN B" || l === "SPRING") fillRect(ctx, q.x - hw, Math.min(q.y, bottom), 2 * hw, Math.max(6, Math.abs(bottom - q.y)), GREEN, 0.12, 2);
    else if (l === "UT" || l === "UTAD") fillRect(ctx, q.x - hw, Math.min(q.y, top), 2 * hw, Math.max(6, Math.abs(q.y - top)), RED, 0.12, 2);
  });
  if (!st.wyckoffHideLine && ev.length >= 2) {
    const shown = hidden.size === 0 ? ev : ev.filter((_, i) => wyckoffTrajectoryShown(labels, hidden)[i]);
    if (shown.length >= 2) {
      ctx.lineCap = "round";
      ctx.lineJoin = "round";
      line(ctx, shown, p.stroke, p.strokeOpacity, p.lineWidth);
    }
  }
  const size = typeof st.textSize === "number" ? st.textSize : 9;
  const bos = WYCKOFF_BEARISH.has(s.type) ? RED : GREEN;
  ev.forEach((q, i) => {
    if (!visible(i)) return;
    const l = labels[i]!;
    dot(ctx, q, 3, p.stroke, p.strokeOpacity * 0.9);
    const ry = tpl?.events[i]?.[1] ?? 0;
    const y = ry > 0.5 ? q.y + size + 4 : q.y - (size - 2);
    const isBos = l === "BOS";
    text(ctx, l, q.x, y, isBos ? bos : p.stroke, p.strokeOpacity * 0.9, size, font, "center", "alphabetic", isBos ? true : 600);
  });
}
