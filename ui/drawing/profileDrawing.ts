// The fixed-range and anchored volume profile drawings: the range profile of the chart's
// cluster volumes inside the drawing's frame, or, without one, a simple profile that spreads
// each bar's volume over equal price rows. Worked out again at every paint.
import type { IndicatorBar } from "../indicators";
import { computeRangeVolumeProfile, type VolumeProfileSession } from "./profiles/volumeProfile";
import { PROFILE_SHAPE_LABELS, activeFilters, profileSchemeColor } from "./profiles/overlayModel";
import type { Mapping } from "./mapping";
import type { FigureBar } from "./measure";
import { fillRect, line, rgba, text, type Ctx } from "./paintUtil";
import type { Paint } from "./styles";
import type { DrawingShape } from "./types";

export interface ProfileInput {
  indicatorBars: IndicatorBar[];
  chartBars: FigureBar[];
  /** The chart's volume profile record; absent while the chart hides its indicators. */
  settings?: Record<string, unknown>;
  clusterPriceStep?: number;
  tickSize?: number;
}

type Rec = Record<string, unknown>;
const num = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);
const str = (v: unknown, d: string) => (typeof v === "string" && v !== "" ? v : d);
const dashOf = (style: unknown) => (style === "dash" ? [6, 3] : style === "dot" ? [2, 2] : []);
const volumeOf = (b: FigureBar & { v?: number }) => (typeof b.v === "number" && Number.isFinite(b.v) ? b.v : num(b.vb, 0) + num(b.vs, 0));

export const profileRowCount = (v: unknown) => Math.min(64, Math.max(6, Math.round(num(v, 24))));

export interface SimpleProfile {
  /** Volume per row, from the low upwards. */
  volumes: number[];
  rowHeight: number;
  found: boolean;
  max: number;
  pocRow: number;
  vaLo: number;
  vaHi: number;
  poc: number;
  vah: number;
  val: number;
}

/** The simple profile: each bar's volume spread over equal rows by the overlap of its range. */
export function simpleProfile(bars: (FigureBar & { v?: number })[], t0: number, t1: number, low: number, high: number, rows: number, valueAreaPct = 70): SimpleProfile {
  const n = rows;
  const h = (high - low) / n;
  const volumes = new Array<number>(n).fill(0);
  for (const b of bars) {
    if (b.x < t0 || b.x > t1) continue;
    const v = volumeOf(b);
    if (!(v > 0)) continue;
    const range = b.h - b.l;
    if (!(range > 0) || !(h > 0)) continue;
    for (let i = 0; i < n; i++) {
      const lo = low + i * h;
      const overlap = Math.min(b.h, lo + h) - Math.max(b.l, lo);
      if (overlap > 0) volumes[i] += (v * overlap) / range;
    }
  }
  let pocRow = 0;
  for (let i = 1; i < n; i++) if (volumes[i] > volumes[pocRow]) pocRow = i;
  const total = volumes.reduce((a, b) => a + b, 0);
  const target = (total * valueAreaPct) / 100;
  let lo = pocRow;
  let hi = pocRow;
  let sum = volumes[pocRow] ?? 0;
  while (sum < target && (lo > 0 || hi < n - 1)) {
    const below = lo > 0 ? volumes[lo - 1] : 0;
    const above = hi < n - 1 ? volumes[hi + 1] : 0;
    if (lo > 0 && below >= above) sum += volumes[--lo];
    else if (hi < n - 1) sum += volumes[++hi];
    else sum += volumes[--lo];
  }
  return {
    volumes,
    rowHeight: h,
    found: total > 0,
    max: Math.max(1, ...volumes),
    pocRow,
    vaLo: lo,
    vaHi: hi,
    poc: low + (pocRow + 0.5) * h,
    vah: low + (hi + 1) * h,
    val: low + lo * h,
  };
}

/** The time where a naked POC line ends: the first later bar trading at it, else the last bar. */
export function nakedPocEnd(bars: { x: number; h: number; l: number }[], after: number, poc: number): number {
  let last = after;
  for (const b of bars) {
    if (b.x <= after) continue;
    if (b.l <= poc && b.h >= poc) return b.x;
    last = b.x;
  }
  return last;
}

/** The anchored profile's price range: the bars' extremes inside the window, else the visible range. */
export function anchoredPriceRange(bars: FigureBar[], t0: number, t1: number, visible: { min: number; max: number } | null, anchorPrice: number): { low: number; high: number } {
  let low = Infinity;
  let high = -Infinity;
  for (const b of bars) {
    if (b.x < t0 || b.x > t1) continue;
    low = Math.min(low, b.l);
    high = Math.max(high, b.h);
  }
  if (low < high) return { low, high };
  return visible ? { low: visible.min, high: visible.max } : { low: anchorPrice - 1, high: anchorPrice + 1 };
}

export function paintVolumeProfileDrawing(ctx: Ctx, s: DrawingShape, p: Paint, m: Mapping, inp: ProfileInput, fmt: (p: number) => string, font: string): void {
  const st = s.style ?? {};
  const anchored = s.type === "anchoredVolumeProfile";
  const p1 = s.p1!;
  const p2 = s.p2!;
  const t0 = anchored ? p1.x : Math.min(p1.x, p2.x);
  const t1 = anchored ? (m.xRange ? m.xRange.max : p2.x) : Math.max(p1.x, p2.x);
  const own = st.volumeProfileSettings && typeof st.volumeProfileSettings === "object" ? (st.volumeProfileSettings as Rec) : undefined;
  const set: Rec = { ...(inp.settings ?? {}), ...(own ?? {}) };

  // frame
  let low: number;
  let high: number;
  let fx0: number;
  let fx1: number;
  if (anchored) {
    ({ low, high } = anchoredPriceRange(inp.chartBars, t0, t1, m.yRange ?? null, p1.y));
    fx0 = m.x(t0);
    fx1 = m.x(t1);
  } else {
    low = Math.min(p1.y, p2.y);
    high = Math.max(p1.y, p2.y);
    fx0 = Math.min(m.x(p1.x), m.x(p2.x));
    fx1 = Math.max(m.x(p1.x), m.x(p2.x));
  }
  const top = m.y(high);
  const bottom = m.y(low);
  const fw = Math.max(0, fx1 - fx0);
  const fh = Math.max(0, bottom - top);
  fillRect(ctx, fx0, top, fw, fh, p.fill, p.fillOpacity * 0.25);
  ctx.beginPath();
  ctx.rect(fx0, top, fw, fh);
  ctx.strokeStyle = rgba(p.stroke, p.strokeOpacity * 0.6);
  ctx.lineWidth = p.lineWidth;
  ctx.setLineDash(p.borderDash);
  ctx.stroke();

  // profile
  let session: VolumeProfileSession | null = null;
  if ((inp.settings || own) && inp.indicatorBars.length > 0) {
    const range = anchored ? { startX: t0, endX: t1 } : { startX: t0, endX: t1, priceMin: low, priceMax: high };
    session = computeRangeVolumeProfile(inp.indicatorBars, range, { valueAreaPct: 70, priceLevelGrouping: 1, ...set }, { clusterPriceStep: inp.clusterPriceStep, tickSize: inp.tickSize });
    if (session && !(session.volumeByPrice.length > 0)) session = null;
  }

  const width = set.autoWidth === true ? Math.max(16, (fw * num(set.autoWidthPercent, 15)) / 100) : Math.max(16, Math.min(num(set.profileWidthPixels, 80), fw - 4));
  const right = st.volumeProfilePosition === "right";
  const edge = right ? fx1 : fx0;
  const rowsHidden = set.hideProfile === true || set.onlyPOC === true;
  const opacity = num(set.profileOpacity, 80) / 100;
  const showVA = set.showValueArea !== false;
  const scheme = set.colorScheme ?? "solid";
  const profileColor = str(set.profileColor, "#9ca3af");
  const vaColor = str(set.valueAreaColor, "#6b7280");
  const filters = activeFilters(set);
  const onlyFiltered = set.profileOnlyWithFilters === true && filters.length > 0;
  const yOf = (price: number) => bottom - ((price - low) / Math.max(1e-9, high - low)) * fh;

  const back = str(set.profileBackColor, "transparent");
  if (back !== "transparent") fillRect(ctx, right ? edge - width : edge, top, width, fh, back, opacity * 0.5);

  const drawRow = (y: number, h: number, len: number, volume: number, max: number, inVA: boolean) => {
    let color = profileSchemeColor(scheme, profileColor, volume, max);
    if (inVA && showVA && scheme === "solid") color = vaColor;
    const alpha = showVA ? opacity * (num(inVA ? set.valueAreaBackgroundOpacity : set.valueAreaOutsideOpacity, inVA ? 100 : 50) / 100) : opacity;
    const hit = filters.find((f) => f.threshold <= volume);
    if (hit) color = hit.color;
    if (onlyFiltered && !hit) return;
    const x = right ? edge - len : edge;
    fillRect(ctx, x, y, len, h, color, alpha, Math.max(0, num(set.barCornerRadius, 4)));
    if (set.showBarBorder === true) {
      ctx.strokeStyle = str(set.barBorderColor, "#6b7280");
      ctx.lineWidth = num(set.barBorderWidth, 1);
      ctx.setLineDash([]);
      ctx.stroke();
    }
    if (set.showValues === true && len > 20 && (set.valuesOnlyWithFilters !== true || hit)) {
      const size = set.autoFontSize === true ? Math.max(7, Math.min(h - 1, num(set.valuesFontSize, 9))) : num(set.valuesFontSize, 9);
      const label = volume >= 1000 ? `${(volume / 1000).toFixed(1)}k` : String(Math.round(volume));
      text(ctx, label, right ? edge - 2 : edge + 2, y + h / 2, str(set.valuesColor, "#ffffff"), 1, size, font, right ? "right" : "left");
    }
  };

  let poc: number | null = null;
  let vah = 0;
  let val = 0;
  if (session) {
    const rows = session.volumeByPrice.filter((r) => r.price >= low && r.price <= high);
    const max = session.maxVolume > 0 ? session.maxVolume : 1;
    const span = (high - low) / Math.max(1, rows.length);
    if (!rowsHidden)
      rows.forEach((r, i) => {
        const below = i > 0 ? (rows[i - 1].price + r.price) / 2 : Math.max(low, r.price - span);
        const above = i + 1 < rows.length ? (rows[i + 1].price + r.price) / 2 : Math.min(high, r.price + span);
        const y = yOf(above);
        drawRow(y, Math.max(1, yOf(below) - y), (r.volume / max) * width, r.volume, max, r.price >= session!.val && r.price <= session!.vah);
      });
    poc = session.poc;
    vah = session.vah;
    val = session.val;
  } else {
    const n = profileRowCount(st.profileRows);
    const sp = simpleProfile(inp.indicatorBars.length > 0 ? inp.indicatorBars : inp.chartBars, t0, t1, low, high, n, num(set.valueAreaPct, 70));
    const rh = Math.max(1, fh / n - 1);
    if (!rowsHidden)
      sp.volumes.forEach((v, i) => {
        const y = yOf(low + (i + 1) * sp.rowHeight);
        if (sp.found) drawRow(y, rh, Math.max(2, (width * v) / sp.max), v, sp.max, i >= sp.vaLo && i <= sp.vaHi);
        else drawRow(y, rh, Math.max(3, 0.1 * width), 0, sp.max, false);
      });
    if (sp.found) {
      poc = sp.poc;
      vah = sp.vah;
      val = sp.val;
    }
  }
  if (poc === null) return;

  // lines and labels
  const lineAlpha = (tr: unknown, d: number) => 1 - num(tr, d) / 100;
  const showPOC = set.showPOC !== false;
  const pocColor = str(set.pocLineColor, "#ef4444");
  let pocEnd = fx1;
  if (showPOC && set.extendNakedPOC === true) {
    const src = inp.indicatorBars.length > 0 ? inp.indicatorBars : inp.chartBars;
    pocEnd = Math.max(fx1, m.x(nakedPocEnd(src, t1, poc)));
  }
  if (filters.length > 0 && set.extendFilterLines === true && session)
    for (const f of filters)
      for (const r of session.volumeByPrice)
        if (r.volume >= f.threshold && r.price >= low && r.price <= high) line(ctx, [{ x: fx0, y: yOf(r.price) }, { x: fx1, y: yOf(r.price) }], f.color, 0.6, 1, dashOf(set.filterLineStyle));
  const py = yOf(poc);
  if (showPOC) line(ctx, [{ x: fx0, y: py }, { x: pocEnd, y: py }], pocColor, lineAlpha(set.pocLineTransparency, 0), num(set.pocLineWidth, 2), dashOf(set.pocLineStyle));
  const showVAH = set.showVAHLines !== false;
  const vaLineColor = str(set.vahValLineColor, "#ffffff");
  if (showVAH)
    for (const v of [vah, val]) line(ctx, [{ x: fx0, y: yOf(v) }, { x: fx1, y: yOf(v) }], vaLineColor, lineAlpha(set.vahValLineTransparency, 50), num(set.vahValLineWidth, 1), dashOf(set.vahValLineStyle));
  const place = (label: string, y: number, color: string, size: number) => {
    const pos = set.pocLabelPosition;
    if (pos === "right") text(ctx, label, fx1 + 4, y, color, 1, size, font, "left");
    else if (pos === "center") text(ctx, label, (fx0 + fx1) / 2, y, color, 1, size, font, "center");
    else text(ctx, label, fx0 - 4, y, color, 1, size, font, "right");
  };
  if (showPOC && set.showPOCLabel !== false) {
    const label = set.showPOCPrice === true ? `POC ${fmt(poc)}` : "POC";
    const color = str(set.pocLabelColor, pocColor);
    const size = num(set.pocLabelFontSize, 11);
    if (pocEnd > fx1) text(ctx, label, pocEnd, py + size + 2, color, 1, size, font, "right", "alphabetic");
    else place(label, py, color, size);
  }
  if (showVAH && set.showVAHVALLabels !== false) {
    const color = str(set.vahValLabelColor, vaLineColor);
    const size = num(set.vahValLabelFontSize, 10);
    place(set.showVAHPrice === true ? `VAH ${fmt(vah)}` : "VAH", yOf(vah), color, size);
    place(set.showVALPrice === true ? `VAL ${fmt(val)}` : "VAL", yOf(val), color, size);
  }
  if (session && !rowsHidden && set.showPattern === true && session.pattern !== "none") {
    const label = PROFILE_SHAPE_LABELS[session.pattern];
    if (label) text(ctx, label, right ? fx1 : fx0, top - num(set.patternLabelOffset, 8), str(set.patternLabelColor, "#eab308"), 1, num(set.patternLabelFontSize, 12), font, right ? "left" : "right", "alphabetic");
  }
}
