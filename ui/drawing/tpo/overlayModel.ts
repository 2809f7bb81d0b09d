// What the TPO overlay draws, apart from React: resolved colours, the prepared
// cells of each profile (rebuilt only when the profiles, settings or colours
// change), the per-frame sizes, the frame itself on a 2D context, and the hit
// boxes the context menu reads.

import { tpoLetter, type TpoSession } from "./compute";

type Rec = Record<string, unknown>;
export type ThemeColorRecord = Partial<Record<string, string>>;

export interface Range {
  min: number;
  max: number;
}

export interface TpoColors {
  outside: string;
  valueArea: string;
  singlePrint: string;
  poc: string;
  initialBalance: string;
  poor: string;
  start: string;
  end: string;
  letter: string;
  pocLabel: string;
  vaLine: string;
  vaLabel: string;
  outsideOpacity: number;
  valueAreaOpacity: number;
}

const str = (...v: unknown[]): string => {
  for (const x of v) if (typeof x === "string" && x !== "") return x;
  return "";
};
const numOr = (v: unknown, d: number) => (typeof v === "number" && Number.isFinite(v) ? v : d);

export function resolveTpoColors(s: Rec, theme: ThemeColorRecord | undefined): TpoColors {
  const t = theme ?? {};
  const outside = str(s.outsideVaColor, s.profileColor, t.profile, "#9ca3af");
  const poc = str(s.pocColor, t.strongAsk, t.imbalance, "#ef4444");
  const valueArea = str(s.valueAreaColor, t.volumeArea, outside);
  const vaLine = str(s.valueAreaLineColor, valueArea);
  return {
    outside,
    valueArea,
    singlePrint: str(s.singlePrintColor, t.imbalance, "#5DA9FF"),
    poc,
    initialBalance: str(s.initialBalanceColor, t.profile, "#9ca3af"),
    poor: str(s.poorHighLowColor, t.profile, "#e5e7eb"),
    start: str(s.startBlockColor, "#a3e635"),
    end: str(s.endBlockColor, "#f472b6"),
    letter: str(s.letterColor, t.text, "rgba(255,255,255,0.9)"),
    pocLabel: str(s.pocLabelColor, poc),
    vaLine,
    vaLabel: str(s.vahValLabelColor, vaLine),
    outsideOpacity: numOr(s.outsideVaOpacity, 0.45),
    valueAreaOpacity: numOr(s.valueAreaProfileOpacity, 0.75),
  };
}

export interface PreparedCell {
  slot: number;
  block: number;
  color: string;
  opacity: number;
}

export interface PreparedRow {
  price: number;
  singlePrint: boolean;
  cells: PreparedCell[];
}

export interface PreparedProfile {
  profile: TpoSession;
  spacing: number;
  rows: PreparedRow[];
  /** row price to the row's cell count */
  cellsAt: Map<number, number>;
}

export function prepareTpoProfiles(profiles: readonly TpoSession[], s: Rec, colors: TpoColors): PreparedProfile[] {
  const showVA = s.showValueArea !== false;
  const highlight = s.highlightStartEnd !== false;
  const singles = s.showSinglePrints !== false;
  const fixed = s.blockColorMode === "fixed";
  const spacing = Math.max(0, numOr(s.profileSpacing, 0));
  return profiles.map((p) => {
    const cellsAt = new Map<number, number>();
    const rows = p.tpoByPrice.map((r) => {
      const isPoc = r.price === p.poc;
      const inVA = showVA && p.val <= r.price && r.price <= p.vah;
      const baseColor = isPoc ? colors.poc : inVA ? colors.valueArea : colors.outside;
      const baseOpacity = isPoc ? 0.85 : inVA ? colors.valueAreaOpacity : colors.outsideOpacity;
      const n = r.blockIndices.length;
      cellsAt.set(r.price, n);
      const cells = r.blockIndices.map((block, slot) => {
        let color = baseColor;
        if (highlight && block === 0 && r.price === p.openPrice) color = colors.start;
        else if (highlight && block === p.lastBlockIdx && r.price === p.closePrice) color = colors.end;
        else if (r.singlePrint && singles) color = colors.singlePrint;
        const opacity = fixed ? baseOpacity : Math.min(1, baseOpacity * (0.55 + (0.45 * slot) / Math.max(1, n - 1)));
        return { slot, block, color, opacity };
      });
      return { price: r.price, singlePrint: r.singlePrint, cells };
    });
    return { profile: p, spacing, rows, cellsAt };
  });
}

export interface TpoView {
  xRange: Range;
  yRange: Range;
  width: number;
  height: number;
  plotLeft: number;
  plotTop: number;
  dataEndX?: number;
}

export const priceToY = (v: TpoView, price: number) => v.plotTop + v.height * (1 - (price - v.yRange.min) / (v.yRange.max - v.yRange.min));
export const timeToX = (v: TpoView, time: number) => v.plotLeft + ((time - v.xRange.min) / (v.xRange.max - v.xRange.min)) * v.width;

/** Row height and cell width in px for this frame. */
export function tpoCellSize(prepared: readonly PreparedProfile[], v: TpoView): { rowHeight: number; cellWidth: number } {
  let rowHeight = 6;
  const first = prepared.find((p) => p.rows.length >= 2);
  if (first) {
    let gap = Infinity;
    for (let i = 1; i < first.rows.length; i++) gap = Math.min(gap, first.rows[i].price - first.rows[i - 1].price);
    const px = (gap * v.height) / (v.yRange.max - v.yRange.min);
    rowHeight = Math.max(2, Math.ceil(px) + 1);
  }
  return { rowHeight, cellWidth: Math.min(14, Math.max(2, rowHeight)) };
}

export interface HitBox {
  left: number;
  right: number;
  top: number;
  bottom: number;
  index: number;
}

/** The drawing calls the frame uses: a subset of the canvas 2D context. */
export interface Ctx2D {
  globalAlpha: number;
  fillStyle: string | CanvasGradient | CanvasPattern;
  strokeStyle: string | CanvasGradient | CanvasPattern;
  lineWidth: number;
  font: string;
  textAlign: CanvasTextAlign;
  textBaseline: CanvasTextBaseline;
  fillRect(x: number, y: number, w: number, h: number): void;
  strokeRect(x: number, y: number, w: number, h: number): void;
  fillText(text: string, x: number, y: number): void;
  beginPath(): void;
  moveTo(x: number, y: number): void;
  lineTo(x: number, y: number): void;
  stroke(): void;
  setLineDash(segments: number[]): void;
}

export function lineDash(style: unknown, w: number): number[] {
  if (style === "dashed") return [4 * w, 3 * w];
  if (style === "dotted") return [w, 2 * w];
  return [];
}

function line(ctx: Ctx2D, x1: number, x2: number, y: number, color: string, width: number, style: unknown, alpha = 1) {
  ctx.globalAlpha = alpha;
  ctx.strokeStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(lineDash(style, width));
  ctx.beginPath();
  ctx.moveTo(x1, y);
  ctx.lineTo(x2, y);
  ctx.stroke();
  ctx.setLineDash([]);
}

function label(ctx: Ctx2D, text: string, x: number, y: number, color: string, size: number) {
  ctx.globalAlpha = 1;
  ctx.setLineDash([]);
  ctx.fillStyle = color;
  ctx.font = `600 ${size}px system-ui`;
  ctx.textAlign = "left";
  ctx.textBaseline = "middle";
  ctx.fillText(text, x, y);
}

/** Paints one frame (the canvas already cleared and scaled) and returns the hit boxes in canvas px. */
export function drawTpoFrame(ctx: Ctx2D, prepared: readonly PreparedProfile[], s: Rec, colors: TpoColors, v: TpoView): HitBox[] {
  const boxes: HitBox[] = [];
  if (!(v.width > 0 && v.height > 0 && v.xRange.max - v.xRange.min > 0 && v.yRange.max - v.yRange.min > 0)) return boxes;
  const inY = (p: number) => p >= v.yRange.min && p <= v.yRange.max;
  const showPOC = s.showPOC !== false;
  const pocExt = s.pocNakedExtension !== false;
  const pocW = numOr(s.pocThickness, 1);
  const pocLabel = s.showPocLabel !== false;
  const pocFont = numOr(s.pocLabelFontSize, 10);
  const singles = s.showSinglePrints !== false;
  const spExt = s.nakedSinglePrintExtension === true;
  const spW = numOr(s.singlePrintLineThickness, 1);
  const leftEnd = v.dataEndX !== undefined ? timeToX(v, v.dataEndX) : v.plotLeft + v.width;

  // levels of sessions left of the view
  for (const pp of prepared) {
    const p = pp.profile;
    if (p.sessionEndX >= v.xRange.min) continue;
    if (showPOC && pocExt && p.pocNakedUntil === undefined && inY(p.poc)) {
      const y = priceToY(v, p.poc);
      line(ctx, v.plotLeft, leftEnd, y, colors.poc, pocW, s.pocLineStyle);
      if (pocLabel) label(ctx, "POC", leftEnd + 4, y, colors.pocLabel, pocFont);
    }
    if (singles && spExt) {
      for (const r of p.nakedSinglePrintRays ?? []) {
        if (r.nakedUntilX !== undefined || !inY(r.price)) continue;
        line(ctx, v.plotLeft, leftEnd, priceToY(v, r.price), colors.singlePrint, spW, s.singlePrintLineStyle);
      }
    }
  }

  const { rowHeight: rh, cellWidth: cw } = tpoCellSize(prepared, v);
  const letters = s.showLetters === true;
  const letterSize = numOr(s.letterFontSize, 0) > 0 ? numOr(s.letterFontSize, 0) : Math.max(6, Math.min(cw, rh) - 1);
  const letterWeight = numOr(s.letterFontWeight, 700);
  prepared.forEach((pp, index) => {
    const p = pp.profile;
    if (p.sessionEndX < v.xRange.min || p.sessionStartX > v.xRange.max) return;
    const left = timeToX(v, p.sessionStartX) + pp.spacing;
    const right = left + p.maxCount * cw + (p.maxCount - 1);
    if (right < -2 || left > v.plotLeft + v.width + 2) return;
    const endOf = (price: number) => {
      const n = pp.cellsAt.get(price);
      return n === undefined ? right : left + (n - 1) * (cw + 1) + cw;
    };
    const endX = Math.min(p.sessionEndX, v.dataEndX ?? p.sessionEndX);
    const lineEnd = Math.max(timeToX(v, endX), right + 4);
    const rowTop = (price: number) => Math.round(priceToY(v, price) - rh / 2);

    if (s.valueAreaFill === true) {
      ctx.globalAlpha = 0.12;
      ctx.fillStyle = colors.valueArea;
      const top = rowTop(p.vah);
      ctx.fillRect(left, top, right - left, rowTop(p.val) + rh - top);
    }
    let top = Infinity;
    let bottom = -Infinity;
    for (const r of pp.rows) {
      if (!inY(r.price)) continue;
      const y = rowTop(r.price);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y + rh);
      for (const c of r.cells) {
        ctx.globalAlpha = c.opacity;
        ctx.fillStyle = c.color;
        ctx.fillRect(left + c.slot * (cw + 1), y, cw, rh);
      }
      if (letters && letterSize >= 5) {
        ctx.globalAlpha = 1;
        ctx.fillStyle = colors.letter;
        ctx.font = `${letterWeight} ${letterSize}px system-ui`;
        ctx.textAlign = "center";
        ctx.textBaseline = "middle";
        for (const c of r.cells) ctx.fillText(tpoLetter(c.block), left + c.slot * (cw + 1) + cw / 2, y + rh / 2);
      }
    }
    if (Number.isFinite(top)) boxes.push({ left, right, top, bottom, index });

    if (showPOC && inY(p.poc)) {
      const y = priceToY(v, p.poc);
      const x1 = endOf(p.poc);
      let x2 = pocExt ? timeToX(v, p.pocNakedUntil ?? v.dataEndX ?? p.sessionEndX) : lineEnd;
      if (x2 < x1 + 4) x2 = x1 + 4;
      line(ctx, x1, x2, y, colors.poc, pocW, s.pocLineStyle);
      if (pocLabel) label(ctx, "POC", x2 + 4, y, colors.pocLabel, pocFont);
    }
    if (s.showValueArea !== false) {
      const w = numOr(s.valueAreaLineThickness, 1);
      const font = numOr(s.vahValLabelFontSize, 10);
      for (const [price, text] of [[p.vah, "VAH"], [p.val, "VAL"]] as const) {
        if (!inY(price)) continue;
        const y = priceToY(v, price);
        line(ctx, endOf(price), lineEnd, y, colors.vaLine, w, s.valueAreaLineStyle, 0.85);
        if (s.showVahValLabels !== false) label(ctx, text, lineEnd + 4, y, colors.vaLabel, font);
      }
    }
    if (singles && spExt) {
      for (const r of p.nakedSinglePrintRays ?? []) {
        if (!inY(r.price)) continue;
        const x1 = endOf(r.price);
        const x2 = timeToX(v, r.nakedUntilX ?? v.dataEndX ?? p.sessionEndX);
        if (x2 <= x1) continue;
        line(ctx, x1, x2, priceToY(v, r.price), colors.singlePrint, spW, s.singlePrintLineStyle, 0.85);
      }
    }
    if (s.showInitialBalance === true) {
      const y1 = priceToY(v, p.initialBalance.high);
      const y2 = priceToY(v, p.initialBalance.low);
      ctx.globalAlpha = 0.5;
      ctx.strokeStyle = colors.initialBalance;
      ctx.lineWidth = 1;
      ctx.setLineDash([]);
      ctx.strokeRect(left, Math.min(y1, y2), right - left, Math.abs(y1 - y2) + 2);
    }
    if (s.showPoorHighLow === true) {
      const length = s.poorHighLowNakedExtension === true ? Math.max(20, lineEnd - right) : 20;
      ctx.globalAlpha = 0.8;
      ctx.fillStyle = colors.poor;
      for (const level of [p.poorHigh, p.poorLow]) if (level !== undefined) ctx.fillRect(right, priceToY(v, level), length, 1);
    }
  });
  ctx.globalAlpha = 1;
  return boxes;
}

/** The first box holding the point, in drawing order. */
export function hitProfile(boxes: readonly HitBox[], x: number, y: number): HitBox | undefined {
  return boxes.find((b) => x >= b.left && x <= b.right && y >= b.top && y <= b.bottom);
}

/** A price as its plain decimal text. */
export function priceText(price: number): string {
  return String(price);
}
