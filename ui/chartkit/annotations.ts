// Annotations drawn on the fast layer: horizontal lines (selectable, draggable), boxes and texts.
import { ECoordinateMode, EHorizontalAnchorPoint, ELabelPlacement, EVerticalAnchorPoint, EventHandler, Rect, makeId } from "./core";
import { CoordinateCalculator } from "./coords";
import { textMeasure } from "./labels";
import { fillDashedRow } from "./render/dashPattern";
import { Invalidator, RepaintLevel } from "./repaint";

/** What an annotation may ask of the surface it is attached to. */
export type AnnotationHost = Invalidator;

export interface AnnotationPass {
  ctx: CanvasRenderingContext2D;
  /** Series view rectangle in surface coordinates. */
  rect: Rect;
  xCalc: CoordinateCalculator;
  yCalc: CoordinateCalculator;
  /** The rectangle of the y axis the annotation belongs to (for axis labels). */
  yAxisRect: Rect;
  yLabel: (v: number) => string;
}

export interface AnnotationOptions {
  id?: string;
  x1?: number;
  x2?: number;
  y1?: number;
  y2?: number;
  xAxisId?: string;
  yAxisId?: string;
  xCoordinateMode?: ECoordinateMode;
  yCoordinateMode?: ECoordinateMode;
  isEditable?: boolean;
  isHidden?: boolean;
  isSelected?: boolean;
  stroke?: string;
  strokeThickness?: number;
  strokeDashArray?: number[];
  fill?: string;
}

export interface AnnotationDragArgs {
  sender: AnnotationBase;
}

export abstract class AnnotationBase {
  id: string;
  x1: number;
  x2: number;
  y1: number;
  y2: number;
  xAxisId: string;
  yAxisId: string;
  xCoordinateMode: ECoordinateMode;
  yCoordinateMode: ECoordinateMode;
  isEditable: boolean;
  isHidden: boolean;
  stroke: string;
  strokeThickness: number;
  strokeDashArray: number[];
  fill: string;
  isDeleted = false;
  private _host?: AnnotationHost;
  private _isSelected: boolean;
  readonly dragStarted = new EventHandler<AnnotationDragArgs>();
  readonly dragDelta = new EventHandler<AnnotationDragArgs>();
  readonly dragEnded = new EventHandler<AnnotationDragArgs>();
  readonly selectedChanged = new EventHandler<boolean>();

  constructor(options: AnnotationOptions = {}) {
    this.id = options.id ?? makeId("ann");
    this.x1 = options.x1 ?? 0;
    this.x2 = options.x2 ?? 0;
    this.y1 = options.y1 ?? 0;
    this.y2 = options.y2 ?? 0;
    this.xAxisId = options.xAxisId ?? "DefaultAxisId";
    this.yAxisId = options.yAxisId ?? "DefaultAxisId";
    this.xCoordinateMode = options.xCoordinateMode ?? ECoordinateMode.DataValue;
    this.yCoordinateMode = options.yCoordinateMode ?? ECoordinateMode.DataValue;
    this.isEditable = options.isEditable ?? false;
    this.isHidden = options.isHidden ?? false;
    this._isSelected = options.isSelected ?? false;
    this.stroke = options.stroke ?? "#ffffff";
    this.strokeThickness = options.strokeThickness ?? 1;
    this.strokeDashArray = options.strokeDashArray ?? [];
    this.fill = options.fill ?? "transparent";
  }
  get isSelected(): boolean {
    return this._isSelected;
  }
  set isSelected(v: boolean) {
    if (v === this._isSelected) return;
    this._isSelected = v;
    this.selectedChanged.raiseEvent(v);
    this._host?.invalidate(RepaintLevel.Cursor);
  }
  /** The surface's side of the attachment (set while the annotation is on a surface). */
  get host(): AnnotationHost | undefined {
    return this._host;
  }
  attach(host: AnnotationHost): void {
    this._host = host;
  }
  detach(): void {
    this._host = undefined;
  }
  /** Pixel position (within the series view) of an x or y value in the given mode. */
  protected px(v: number, mode: ECoordinateMode, calc: CoordinateCalculator, length: number): number {
    if (mode === ECoordinateMode.Pixel) return v;
    if (mode === ECoordinateMode.Relative) return v * length;
    return calc.getCoordinate(v);
  }
  abstract draw(pass: AnnotationPass): void;
  /**
   * Whether the annotation may paint anything while the x data values from `lo` to `hi` lie within
   * a plot width of the view: false only for one placed by x data values wholly outside them. The
   * surface asks before drawing, so that the many annotations far off a panned view cost nothing.
   */
  mayShowBetween(lo: number, hi: number): boolean {
    if (this.xCoordinateMode !== ECoordinateMode.DataValue) return true;
    const a = this.x1;
    const b = this.x2;
    return !(a < lo && b < lo) && !(a > hi && b > hi);
  }
  /** Whether a point (series view coordinates) grabs this annotation for dragging. */
  hitTest(_x: number, _y: number, _pass: AnnotationPass): boolean {
    return false;
  }
  /** Moves the annotation to a pointer position during a drag (series view coordinates). */
  dragTo(_x: number, _y: number, _pass: AnnotationPass): void {}
  delete(): void {
    this.isDeleted = true;
    for (const e of [this.dragStarted, this.dragDelta, this.dragEnded]) e.unsubscribeAll();
    this.selectedChanged.unsubscribeAll();
  }
}

export interface HorizontalLineAnnotationOptions extends AnnotationOptions {
  showLabel?: boolean;
  labelValue?: string;
  labelPlacement?: ELabelPlacement;
  axisLabelFill?: string;
  axisLabelStroke?: string;
  fontSize?: number;
  fontFamily?: string;
}

/** The stroke settings a line annotation changes, to be put back without saving the whole state. */
interface StrokeSettings {
  stroke: CanvasRenderingContext2D["strokeStyle"];
  width: number;
  dash: number[];
}
const strokeSettings = (ctx: CanvasRenderingContext2D): StrokeSettings => ({ stroke: ctx.strokeStyle, width: ctx.lineWidth, dash: ctx.getLineDash() });
function putStrokeSettings(ctx: CanvasRenderingContext2D, s: StrokeSettings): void {
  ctx.strokeStyle = s.stroke;
  ctx.lineWidth = s.width;
  ctx.setLineDash(s.dash);
}

/** A line across the plot at y1 with an optional label box on the axis side. */
export class HorizontalLineAnnotation extends AnnotationBase {
  showLabel: boolean;
  labelValue?: string;
  labelPlacement: ELabelPlacement;
  axisLabelFill?: string;
  axisLabelStroke: string;
  fontSize: number;
  fontFamily: string;
  constructor(options: HorizontalLineAnnotationOptions = {}) {
    super(options);
    this.showLabel = options.showLabel ?? false;
    this.labelValue = options.labelValue;
    this.labelPlacement = options.labelPlacement ?? ELabelPlacement.Axis;
    this.axisLabelFill = options.axisLabelFill;
    this.axisLabelStroke = options.axisLabelStroke ?? "#ffffff";
    this.fontSize = options.fontSize ?? 11;
    this.fontFamily = options.fontFamily ?? "sans-serif";
  }
  private yPx(pass: AnnotationPass): number {
    return this.px(this.y1, this.yCoordinateMode, pass.yCalc, pass.rect.height);
  }
  /** The line spans the plot whatever its x values. */
  mayShowBetween(): boolean {
    return true;
  }
  draw(pass: AnnotationPass): void {
    const { ctx, rect } = pass;
    const y = this.yPx(pass);
    if (!Number.isFinite(y) || y < -1 || y > rect.height + 1) return;
    const yy = Math.round(rect.top + y) + (Math.round(this.strokeThickness) % 2 ? 0.5 : 0);
    // A bare line puts back the three settings it changes by hand: saving the whole state costs
    // the browser far more than the line itself, and panes draw several of these per frame.
    const bare = !this.showLabel && !this.isSelected;
    if (bare && this.strokeDashArray.length > 0 && fillDashedRow(ctx, rect.left, rect.right, yy, this.strokeThickness, this.stroke, this.strokeDashArray)) return;
    const before = bare ? strokeSettings(ctx) : undefined;
    if (!bare) ctx.save();
    ctx.strokeStyle = this.stroke;
    ctx.lineWidth = this.strokeThickness + (this.isSelected ? 1 : 0);
    ctx.setLineDash(this.strokeDashArray);
    ctx.beginPath();
    ctx.moveTo(rect.left, yy);
    ctx.lineTo(rect.right, yy);
    ctx.stroke();
    if (before) {
      putStrokeSettings(ctx, before);
      return;
    }
    ctx.setLineDash([]);
    if (this.showLabel) {
      const text = this.labelValue ?? pass.yLabel(this.y1);
      const font = `${this.fontSize}px ${this.fontFamily}`;
      const w = textMeasure.measure(text, font) + 8;
      const h = this.fontSize + 6;
      const ax = pass.yAxisRect.width > 0 ? pass.yAxisRect.left : rect.right - w;
      ctx.fillStyle = this.axisLabelFill ?? this.stroke;
      ctx.fillRect(ax, yy - h / 2, Math.max(w, pass.yAxisRect.width), h);
      ctx.fillStyle = this.axisLabelStroke;
      ctx.font = font;
      ctx.textBaseline = "middle";
      ctx.textAlign = "left";
      ctx.fillText(text, ax + 4, yy);
    }
    if (this.isSelected) {
      ctx.fillStyle = this.stroke;
      for (const fx of [0.02, 0.5, 0.98]) ctx.fillRect(rect.left + rect.width * fx - 3, yy - 3, 6, 6);
    }
    ctx.restore();
  }
  hitTest(_x: number, y: number, pass: AnnotationPass): boolean {
    return !this.isHidden && Math.abs(y - this.yPx(pass)) <= Math.max(5, this.strokeThickness / 2 + 3);
  }
  dragTo(_x: number, y: number, pass: AnnotationPass): void {
    if (this.yCoordinateMode === ECoordinateMode.DataValue) this.y1 = pass.yCalc.getDataValue(y);
    else if (this.yCoordinateMode === ECoordinateMode.Relative) this.y1 = y / Math.max(1, pass.rect.height);
    else this.y1 = y;
  }
}

/** A filled rectangle between (x1, y1) and (x2, y2). */
export class BoxAnnotation extends AnnotationBase {
  draw(pass: AnnotationPass): void {
    const { ctx, rect, xCalc, yCalc } = pass;
    const xa = this.px(this.x1, this.xCoordinateMode, xCalc, rect.width);
    const xb = this.px(this.x2, this.xCoordinateMode, xCalc, rect.width);
    const yRel = this.yCoordinateMode === ECoordinateMode.Relative;
    // Relative y counts from the bottom edge, as data values do.
    const ya = yRel ? rect.height * (1 - this.y1) : this.px(this.y1, this.yCoordinateMode, yCalc, rect.height);
    const yb = yRel ? rect.height * (1 - this.y2) : this.px(this.y2, this.yCoordinateMode, yCalc, rect.height);
    const left = Math.max(-2, Math.min(xa, xb));
    const right = Math.min(rect.width + 2, Math.max(xa, xb));
    if (right < left) return;
    const top = Math.min(ya, yb);
    const h = Math.abs(yb - ya);
    ctx.fillStyle = this.fill;
    ctx.fillRect(rect.left + left, rect.top + top, right - left, h);
    if (this.strokeThickness > 0 && this.stroke) {
      ctx.strokeStyle = this.stroke;
      ctx.lineWidth = this.strokeThickness;
      ctx.strokeRect(rect.left + left, rect.top + top, right - left, h);
    }
  }
}

export interface TextAnnotationOptions extends AnnotationOptions {
  text?: string;
  textColor?: string;
  fontSize?: number;
  fontFamily?: string;
  fontWeight?: string;
  background?: string;
  horizontalAnchorPoint?: EHorizontalAnchorPoint;
  verticalAnchorPoint?: EVerticalAnchorPoint;
  /** An outline around the text's box; none while the thickness is 0. */
  borderColor?: string;
  borderThickness?: number;
}

/** A text at (x1, y1), anchored at its top-left corner unless told otherwise. */
export class TextAnnotation extends AnnotationBase {
  text: string;
  textColor: string;
  fontSize: number;
  fontFamily: string;
  fontWeight: string;
  background: string;
  horizontalAnchorPoint: EHorizontalAnchorPoint;
  verticalAnchorPoint: EVerticalAnchorPoint;
  borderColor: string;
  borderThickness: number;
  constructor(options: TextAnnotationOptions = {}) {
    super(options);
    this.text = options.text ?? "";
    this.textColor = options.textColor ?? "#ffffff";
    this.fontSize = options.fontSize ?? 12;
    this.fontFamily = options.fontFamily ?? "sans-serif";
    this.fontWeight = options.fontWeight ?? "normal";
    this.background = options.background ?? "transparent";
    this.horizontalAnchorPoint = options.horizontalAnchorPoint ?? EHorizontalAnchorPoint.Left;
    this.verticalAnchorPoint = options.verticalAnchorPoint ?? EVerticalAnchorPoint.Top;
    this.borderColor = options.borderColor ?? "transparent";
    this.borderThickness = options.borderThickness ?? 0;
  }
  /** Placed by its anchor (x1) alone. */
  mayShowBetween(lo: number, hi: number): boolean {
    return this.xCoordinateMode !== ECoordinateMode.DataValue || !(this.x1 < lo || this.x1 > hi);
  }
  draw(pass: AnnotationPass): void {
    if (!this.text) return;
    const { ctx, rect, xCalc, yCalc } = pass;
    const x = this.px(this.x1, this.xCoordinateMode, xCalc, rect.width);
    const y = this.px(this.y1, this.yCoordinateMode, yCalc, rect.height);
    if (!Number.isFinite(x) || !Number.isFinite(y)) return;
    // far outside the view (labels are short): nothing to measure or draw
    if (x < -rect.width || x > 2 * rect.width || y < -4 * this.fontSize || y > rect.height + 4 * this.fontSize) return;
    const font = `${this.fontWeight} ${this.fontSize}px ${this.fontFamily}`;
    const w = textMeasure.measure(this.text, font);
    const h = this.fontSize * 1.2;
    let left = rect.left + x;
    let top = rect.top + y;
    if (this.horizontalAnchorPoint === EHorizontalAnchorPoint.Center) left -= w / 2;
    else if (this.horizontalAnchorPoint === EHorizontalAnchorPoint.Right) left -= w;
    if (this.verticalAnchorPoint === EVerticalAnchorPoint.Center) top -= h / 2;
    else if (this.verticalAnchorPoint === EVerticalAnchorPoint.Bottom) top -= h;
    if (this.background && this.background !== "transparent") {
      ctx.fillStyle = this.background;
      ctx.fillRect(left - 2, top, w + 4, h);
    }
    if (this.borderThickness > 0 && this.borderColor && this.borderColor !== "transparent") {
      ctx.strokeStyle = this.borderColor;
      ctx.lineWidth = this.borderThickness;
      ctx.setLineDash([]);
      ctx.strokeRect(left - 2, top, w + 4, h);
    }
    ctx.font = font;
    ctx.fillStyle = this.textColor;
    ctx.textAlign = "left";
    ctx.textBaseline = "top";
    ctx.fillText(this.text, left, top + this.fontSize * 0.1);
  }
}

/** A straight segment from (x1, y1) to (x2, y2), clipped to the series view. */
export class LineAnnotation extends AnnotationBase {
  draw(pass: AnnotationPass): void {
    const { ctx, rect, xCalc, yCalc } = pass;
    const xa = this.px(this.x1, this.xCoordinateMode, xCalc, rect.width);
    const xb = this.px(this.x2, this.xCoordinateMode, xCalc, rect.width);
    const ya = this.px(this.y1, this.yCoordinateMode, yCalc, rect.height);
    const yb = this.px(this.y2, this.yCoordinateMode, yCalc, rect.height);
    if (![xa, xb, ya, yb].every(Number.isFinite) || this.strokeThickness <= 0) return;
    if (Math.max(xa, xb) < 0 || Math.min(xa, xb) > rect.width || Math.max(ya, yb) < 0 || Math.min(ya, yb) > rect.height) return;
    // A segment whose stroke (whatever its caps) stays a pixel clear of every edge is left
    // unclipped, and puts back by hand the three settings it changes (saving the state costs more
    // than the segment).
    const reach = this.strokeThickness + 1;
    const inside = Math.min(xa, xb) >= reach && Math.max(xa, xb) <= rect.width - reach && Math.min(ya, yb) >= reach && Math.max(ya, yb) <= rect.height - reach;
    const before = inside ? strokeSettings(ctx) : undefined;
    if (!inside) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(rect.left, rect.top, rect.width, rect.height);
      ctx.clip();
    }
    ctx.strokeStyle = this.stroke;
    ctx.lineWidth = this.strokeThickness;
    ctx.setLineDash(this.strokeDashArray);
    ctx.beginPath();
    ctx.moveTo(rect.left + xa, rect.top + ya);
    ctx.lineTo(rect.left + xb, rect.top + yb);
    ctx.stroke();
    if (before) putStrokeSettings(ctx, before);
    else ctx.restore();
  }
}

export interface CustomAnnotationOptions extends AnnotationOptions {
  /** Paints the annotation with its anchor at (x, y), surface pixels. */
  paint?: (ctx: CanvasRenderingContext2D, x: number, y: number) => void;
  /** How far the painting reaches around the anchor: it is skipped off the view, and clipped only near an edge. */
  extent?: number;
}

/** Something painted by its owner at the pixel position of (x1, y1), clipped to the series view. */
export class CustomAnnotation extends AnnotationBase {
  paint?: (ctx: CanvasRenderingContext2D, x: number, y: number) => void;
  extent: number;
  constructor(options: CustomAnnotationOptions = {}) {
    super(options);
    this.paint = options.paint;
    this.extent = options.extent ?? 16;
  }
  /** Placed by its anchor (x1) alone. */
  mayShowBetween(lo: number, hi: number): boolean {
    return this.xCoordinateMode !== ECoordinateMode.DataValue || !(this.x1 < lo || this.x1 > hi);
  }
  draw(pass: AnnotationPass): void {
    const { ctx, rect, xCalc, yCalc } = pass;
    const x = this.px(this.x1, this.xCoordinateMode, xCalc, rect.width);
    const y = this.px(this.y1, this.yCoordinateMode, yCalc, rect.height);
    const e = this.extent;
    if (!this.paint || !Number.isFinite(x) || !Number.isFinite(y) || x < -e || x > rect.width + e || y < -e || y > rect.height + e) return;
    ctx.save();
    // a painting that reaches no edge needs no clip (which makes the browser's every later draw dearer)
    if (x < e || x > rect.width - e || y < e || y > rect.height - e) {
      ctx.beginPath();
      ctx.rect(rect.left, rect.top, rect.width, rect.height);
      ctx.clip();
    }
    this.paint(ctx, rect.left + x, rect.top + y);
    ctx.restore();
  }
}
