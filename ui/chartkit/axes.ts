// Axes: visible range with its change event, automatic ranging, ticks, labels and coordinate calculators.
import { EAutoRange, EAxisAlignment, EventHandler, NumberRange, Rect } from "./core";
import { CoordinateCalculator, clampVisibleRange } from "./coords";
import { LabelProviderBase, NumericLabelProvider, SmartDateLabelProvider, TickSet, textMeasure } from "./labels";
import { Invalidator, RepaintLevel } from "./repaint";
import { isVisibleColor } from "./render/color";

/** What an axis may ask of the surface it is attached to. */
export interface AxisHost extends Invalidator {
  /** The extent of the data of the visible series bound to the axis (x: all of it; y: within the visible x range). */
  dataRange(axis: AxisBase2D): NumberRange | undefined;
}

export interface LineStyle {
  color?: string;
  strokeThickness?: number;
  strokeDashArray?: number[];
}
export interface TextStyle {
  color?: string;
  fontSize?: number;
  fontFamily?: string;
  fontWeight?: string;
}
export interface AxisBorder {
  color?: string;
  border?: number;
  borderLeft?: number;
  borderRight?: number;
  borderTop?: number;
  borderBottom?: number;
}
export interface VisibleRangeChangedArgs {
  visibleRange: NumberRange;
  isAnimating: boolean;
}

export interface AxisOptions {
  id?: string;
  axisTitle?: string;
  autoRange?: EAutoRange;
  growBy?: NumberRange;
  visibleRange?: NumberRange;
  visibleRangeLimit?: NumberRange;
  zoomExtentsRange?: NumberRange;
  drawLabels?: boolean;
  drawMajorGridLines?: boolean;
  drawMinorGridLines?: boolean;
  drawMajorBands?: boolean;
  majorGridLineStyle?: LineStyle;
  minorGridLineStyle?: LineStyle;
  axisBandsFill?: string;
  backgroundColor?: string;
  labelStyle?: TextStyle;
  axisTitleStyle?: TextStyle;
  labelProvider?: LabelProviderBase;
  axisBorder?: AxisBorder;
  isVisible?: boolean;
  axisAlignment?: EAxisAlignment;
  labelPrecision?: number;
  labelPostfix?: string;
  labelPrefix?: string;
}

const NO_TICKS: TickSet = { major: [], minor: [], step: 1 };

export abstract class AxisBase2D {
  id: string;
  axisTitle: string;
  autoRange: EAutoRange;
  growBy: NumberRange;
  visibleRangeLimit?: NumberRange;
  zoomExtentsRange?: NumberRange;
  drawLabels: boolean;
  drawMajorGridLines: boolean;
  drawMinorGridLines: boolean;
  drawMajorBands: boolean;
  majorGridLineStyle: LineStyle;
  minorGridLineStyle: LineStyle;
  axisBandsFill: string;
  backgroundColor?: string;
  labelStyle: TextStyle;
  axisTitleStyle: TextStyle;
  labelProvider: LabelProviderBase;
  axisBorder: AxisBorder;
  isVisible: boolean;
  axisAlignment: EAxisAlignment;
  /** True when the options named the alignment (else x axes go to the bottom, y axes to the right). */
  readonly alignmentGiven: boolean;
  readonly visibleRangeChanged = new EventHandler<VisibleRangeChangedArgs>();
  /** Set by the surface when the axis joins its x or y axes. */
  isXAxis = false;
  private _host?: AxisHost;
  /** Where the axis is drawn, in surface coordinates (set at each layout). */
  viewRect = new Rect();
  /** Length of the series view along this axis (set at each layout). */
  viewportDimension = 0;
  ticks: TickSet = NO_TICKS;
  private range: NumberRange;
  private rangeWasSet: boolean;
  private autoRangedOnce = false;
  private calc?: CoordinateCalculator;
  isDeleted = false;

  constructor(_context: unknown, options: AxisOptions, defaultProvider: LabelProviderBase) {
    this.id = options.id ?? "DefaultAxisId";
    this.axisTitle = options.axisTitle ?? "";
    this.autoRange = options.autoRange ?? EAutoRange.Once;
    this.growBy = options.growBy ?? new NumberRange(0, 0);
    this.visibleRangeLimit = options.visibleRangeLimit;
    this.zoomExtentsRange = options.zoomExtentsRange;
    this.drawLabels = options.drawLabels ?? true;
    this.drawMajorGridLines = options.drawMajorGridLines ?? true;
    this.drawMinorGridLines = options.drawMinorGridLines ?? true;
    this.drawMajorBands = options.drawMajorBands ?? true;
    this.majorGridLineStyle = { strokeThickness: 1, ...options.majorGridLineStyle };
    this.minorGridLineStyle = { strokeThickness: 1, ...options.minorGridLineStyle };
    this.axisBandsFill = options.axisBandsFill ?? "#00000000";
    this.backgroundColor = options.backgroundColor;
    this.labelStyle = { fontSize: 11, ...options.labelStyle };
    this.axisTitleStyle = { fontSize: 12, ...options.axisTitleStyle };
    this.labelProvider = options.labelProvider ?? defaultProvider;
    this.axisBorder = { ...options.axisBorder };
    this.isVisible = options.isVisible ?? true;
    this.axisAlignment = options.axisAlignment ?? EAxisAlignment.Right;
    this.alignmentGiven = options.axisAlignment !== undefined;
    this.range = options.visibleRange ?? new NumberRange(0, 10);
    this.rangeWasSet = options.visibleRange !== undefined;
    if (this.labelProvider instanceof NumericLabelProvider) {
      if (options.labelPrecision !== undefined) this.labelProvider.labelPrecision = options.labelPrecision;
      if (options.labelPostfix !== undefined) this.labelProvider.labelPostfix = options.labelPostfix;
      if (options.labelPrefix !== undefined) this.labelProvider.labelPrefix = options.labelPrefix;
    }
  }

  get labelPrecision(): number | undefined {
    return this.labelProvider instanceof NumericLabelProvider ? this.labelProvider.labelPrecision : undefined;
  }
  set labelPrecision(v: number | undefined) {
    if (this.labelProvider instanceof NumericLabelProvider) this.labelProvider.labelPrecision = v;
    this.labelProvider.invalidateCache();
  }
  get labelPostfix(): string {
    return this.labelProvider instanceof NumericLabelProvider ? this.labelProvider.labelPostfix : "";
  }
  set labelPostfix(v: string) {
    if (this.labelProvider instanceof NumericLabelProvider) this.labelProvider.labelPostfix = v;
    this.labelProvider.invalidateCache();
  }

  get visibleRange(): NumberRange {
    return this.range;
  }
  /** Sets the range (cleaned and limited); raises `visibleRangeChanged` synchronously when it changes. */
  set visibleRange(value: NumberRange) {
    if (!value) return;
    const next = clampVisibleRange(value, this.visibleRangeLimit);
    if (!next) return;
    this.rangeWasSet = true;
    if (next.equals(this.range)) return;
    this.range = next;
    this.calc = undefined;
    this.visibleRangeChanged.raiseEvent({ visibleRange: next, isAnimating: false });
    this._host?.invalidate(RepaintLevel.Full);
  }

  /** The surface's side of the attachment (set while the axis is on a surface). */
  get host(): AxisHost | undefined {
    return this._host;
  }
  attach(host: AxisHost, isXAxis: boolean): void {
    this._host = host;
    this.isXAxis = isXAxis;
  }
  detach(): void {
    this._host = undefined;
  }

  get isHorizontal(): boolean {
    return this.axisAlignment === EAxisAlignment.Top || this.axisAlignment === EAxisAlignment.Bottom;
  }

  /** The calculator for the current range and series view size. */
  getCurrentCoordinateCalculator(): CoordinateCalculator {
    const r = this.range;
    const c = this.calc;
    if (c && c.visibleMin === r.min && c.visibleMax === r.max && c.viewportDimension === this.viewportDimension) return c;
    this.calc = new CoordinateCalculator(r.min, r.max, this.viewportDimension, !this.isHorizontal);
    return this.calc;
  }

  /** The range that the attached series' data spans (x axes) or spans within the visible x range (y axes). */
  getMaximumRange(): NumberRange | undefined {
    return this._host?.dataRange(this);
  }

  /** Applies automatic ranging before a layout (Once: the first time, unless a range was set; Always: every layout). */
  applyAutoRange(): void {
    const mode = this.autoRange;
    if (mode === EAutoRange.Never) return;
    if (mode === EAutoRange.Once && (this.autoRangedOnce || this.rangeWasSet)) return;
    const r = this.getMaximumRange();
    if (!r) return;
    this.autoRangedOnce = true;
    this.visibleRange = this.grow(r);
  }

  grow(r: NumberRange): NumberRange {
    const span = r.max - r.min || Math.max(Math.abs(r.max), 1) * 0.01;
    const g = this.growBy;
    return new NumberRange(r.min - span * g.min, r.max + span * g.max);
  }

  labelFont(): string {
    const s = this.labelStyle;
    return `${s.fontWeight ?? "normal"} ${s.fontSize ?? 11}px ${s.fontFamily ?? "sans-serif"}`;
  }

  /** Computes ticks for the current range; returns the thickness the axis needs. */
  measure(lengthPx: number): number {
    const r = this.range;
    // an axis that draws no label, grid line or band has no use for ticks (a pane's time axis)
    const used = this.drawLabels || this.drawMajorGridLines || this.drawMinorGridLines || (this.drawMajorBands && isVisibleColor(this.axisBandsFill));
    this.ticks = used ? this.labelProvider.getTicks(r.min, r.max, Math.max(1, lengthPx)) : NO_TICKS;
    if (!this.isVisible) return 0;
    const fs = this.labelStyle.fontSize ?? 11;
    const title = this.axisTitle ? (this.axisTitleStyle.fontSize ?? 12) + 6 : 0;
    if (!this.drawLabels) return 2 + title;
    if (this.isHorizontal) return fs + 12 + title;
    const font = this.labelFont();
    let w = 0;
    for (const t of this.ticks.major) w = Math.max(w, textMeasure.measure(this.labelProvider.labelFor(t), font));
    return Math.ceil(w) + 14 + title;
  }

  delete(): void {
    this.isDeleted = true;
    this.visibleRangeChanged.unsubscribeAll();
  }
}

export class NumericAxis extends AxisBase2D {
  constructor(context: unknown, options: AxisOptions = {}) {
    super(context, options, new NumericLabelProvider());
  }
}

/** A numeric axis of times in seconds with date labels. */
export class DateTimeNumericAxis extends AxisBase2D {
  constructor(context: unknown, options: AxisOptions = {}) {
    super(context, options, new SmartDateLabelProvider());
  }
}
