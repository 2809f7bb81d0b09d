// Chart modifiers: small objects fed pointer and wheel events by their surface.
import { EAutoRange, EChart2DModifierType, EXyDirection, Point, Rect, makeId } from "./core";
import { panRange, zoomRange } from "./coords";
import type { AxisBase2D } from "./axes";
import { Invalidator, RepaintLevel } from "./repaint";

/** What a modifier may use of the surface it is attached to. */
export interface ModifierHost extends Invalidator {
  /** The plot area in surface coordinates. */
  readonly seriesViewRect: Rect;
  readonly xAxes: readonly AxisBase2D[];
  readonly yAxes: readonly AxisBase2D[];
  /** Every modifier of the surface, this one included. */
  readonly modifiers: readonly ChartModifierBase2D[];
  /** Every x axis to its data extent (or its zoom-extents range), then every y axis to its data in view. */
  zoomExtents(x: boolean, y: boolean): void;
}

export interface ModifierMouseArgs {
  /** Pointer position in surface coordinates (CSS pixels from the surface's top-left corner). */
  mousePoint: Point;
  button: number;
  pointerId: number;
  pointerType: string;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
  /** Wheel distance in pixels (positive: away from the user). */
  mouseWheelDelta: number;
  nativeEvent?: Event;
  handled: boolean;
}

export interface ModifierOptions {
  id?: string;
  isEnabled?: boolean;
  xyDirection?: EXyDirection;
  modifierGroup?: string;
  xAxisId?: string;
  yAxisId?: string;
}

export class ChartModifierBase2D {
  readonly id: string;
  type: EChart2DModifierType = EChart2DModifierType.Custom;
  xyDirection: EXyDirection;
  modifierGroup?: string;
  receiveHandledEvents = false;
  isDeleted = false;
  private _host?: ModifierHost;
  private _isEnabled: boolean;
  constructor(options: ModifierOptions = {}) {
    this.id = options.id ?? makeId("mod");
    this._isEnabled = options.isEnabled ?? true;
    this.xyDirection = options.xyDirection ?? EXyDirection.XyDirection;
    this.modifierGroup = options.modifierGroup;
  }
  get isEnabled(): boolean {
    return this._isEnabled;
  }
  set isEnabled(v: boolean) {
    this._isEnabled = v;
    this._host?.invalidate(RepaintLevel.Cursor);
  }
  /** The surface's side of the attachment (set while the modifier is on a surface). */
  get host(): ModifierHost | undefined {
    return this._host;
  }
  /** Called by the surface when the modifier joins it; then `onAttach`. */
  attach(host: ModifierHost): void {
    this._host = host;
    this.onAttach();
  }
  /** Called by the surface when the modifier leaves it: `onDetach`, then the host goes. */
  detach(): void {
    this.onDetach();
    this._host = undefined;
  }
  onAttach(): void {}
  onDetach(): void {}
  modifierMouseDown(_args: ModifierMouseArgs): void {}
  modifierMouseMove(_args: ModifierMouseArgs): void {}
  modifierMouseUp(_args: ModifierMouseArgs): void {}
  modifierMouseLeave(_args: ModifierMouseArgs): void {}
  modifierMouseWheel(_args: ModifierMouseArgs): void {}
  modifierDoubleClick(_args: ModifierMouseArgs): void {}
  /** Draws on the fast layer (in surface coordinates); most modifiers draw nothing. */
  drawOverlay(_ctx: CanvasRenderingContext2D): void {}
  /** Whether `drawOverlay` may draw something now. */
  get drawsOverlay(): boolean {
    return false;
  }
  protected get zoomsX(): boolean {
    return this.xyDirection !== EXyDirection.YDirection;
  }
  protected get zoomsY(): boolean {
    return this.xyDirection !== EXyDirection.XDirection;
  }
  /** The axes that follow this modifier's direction (automatically ranged y axes excepted). */
  protected targetAxes(): AxisBase2D[] {
    const s = this._host;
    if (!s) return [];
    const out: AxisBase2D[] = [];
    if (this.zoomsX) out.push(...s.xAxes);
    if (this.zoomsY) out.push(...s.yAxes.filter((a) => a.autoRange !== EAutoRange.Always));
    return out;
  }
  delete(): void {
    this.isDeleted = true;
  }
}

/** Double click: every axis goes back to the extent of its data (or its `zoomExtentsRange`). */
export class ZoomExtentsModifier extends ChartModifierBase2D {
  type = EChart2DModifierType.ZoomExtents;
  modifierDoubleClick(args: ModifierMouseArgs): void {
    if (!this.isEnabled || !this.host) return;
    this.host.zoomExtents(this.zoomsX, this.zoomsY);
    args.handled = true;
  }
}

export interface MouseWheelZoomModifierOptions extends ModifierOptions {
  growFactor?: number;
}

/** The wheel zooms around the pointer: towards the user zooms out, away zooms in. */
export class MouseWheelZoomModifier extends ChartModifierBase2D {
  type = EChart2DModifierType.MouseWheelZoom;
  growFactor: number;
  constructor(options: MouseWheelZoomModifierOptions = {}) {
    super(options);
    this.growFactor = options.growFactor ?? 0.1;
  }
  modifierMouseWheel(args: ModifierMouseArgs): void {
    const s = this.host;
    if (!this.isEnabled || !s || args.mouseWheelDelta === 0) return;
    const notches = Math.max(-5, Math.min(5, args.mouseWheelDelta / 100));
    const factor = Math.pow(1 + this.growFactor, notches);
    const rect = s.seriesViewRect;
    const overX = args.mousePoint.y > rect.bottom;
    const overY = args.mousePoint.x > rect.right || args.mousePoint.x < rect.left;
    for (const axis of this.targetAxes()) {
      if (overX && !axis.isXAxis) continue;
      if (overY && axis.isXAxis) continue;
      const calc = axis.getCurrentCoordinateCalculator();
      const px = axis.isXAxis ? args.mousePoint.x - rect.left : args.mousePoint.y - rect.top;
      const anchor = calc.getDataValue(Math.max(0, Math.min(axis.isXAxis ? rect.width : rect.height, px)));
      axis.visibleRange = zoomRange(axis.visibleRange, factor, anchor);
    }
    args.handled = true;
  }
}

interface Touch {
  x: number;
  y: number;
}

/** Two touching pointers zoom by the change of their distance, around their midpoint. */
export class PinchZoomModifier extends ChartModifierBase2D {
  type = EChart2DModifierType.PinchZoom;
  protected touches = new Map<number, Touch>();
  modifierMouseDown(args: ModifierMouseArgs): void {
    if (args.pointerType === "touch") this.touches.set(args.pointerId, { x: args.mousePoint.x, y: args.mousePoint.y });
  }
  modifierMouseUp(args: ModifierMouseArgs): void {
    this.touches.delete(args.pointerId);
  }
  modifierMouseLeave(args: ModifierMouseArgs): void {
    this.touches.delete(args.pointerId);
  }
  /** Returns true when the event belonged to a two-finger pinch. */
  protected pinch(args: ModifierMouseArgs): boolean {
    const prev = this.touches.get(args.pointerId);
    if (!prev || this.touches.size < 2) return false;
    const other = [...this.touches.entries()].find(([id]) => id !== args.pointerId)?.[1];
    const s = this.host;
    const next = { x: args.mousePoint.x, y: args.mousePoint.y };
    this.touches.set(args.pointerId, next);
    if (!other || !s) return true;
    const rect = s.seriesViewRect;
    const dx0 = Math.abs(prev.x - other.x);
    const dx1 = Math.abs(next.x - other.x);
    const dy0 = Math.abs(prev.y - other.y);
    const dy1 = Math.abs(next.y - other.y);
    const mid = { x: (next.x + other.x) / 2 - rect.left, y: (next.y + other.y) / 2 - rect.top };
    for (const axis of this.targetAxes()) {
      const [d0, d1, m] = axis.isXAxis ? [dx0, dx1, mid.x] : [dy0, dy1, mid.y];
      if (d0 < 20 || d1 < 20) continue;
      const anchor = axis.getCurrentCoordinateCalculator().getDataValue(m);
      axis.visibleRange = zoomRange(axis.visibleRange, d0 / d1, anchor);
    }
    return true;
  }
  modifierMouseMove(args: ModifierMouseArgs): void {
    if (this.isEnabled && this.pinch(args)) args.handled = true;
  }
}

export interface ZoomPanModifierOptions extends ModifierOptions {
  enableZoom?: boolean;
}

/** Dragging inside the plot pans; with `enableZoom`, two touching pointers pinch-zoom. */
export class ZoomPanModifier extends PinchZoomModifier {
  type = EChart2DModifierType.ZoomPan;
  enableZoom: boolean;
  private last?: Point;
  private dragId = -1;
  constructor(options: ZoomPanModifierOptions = {}) {
    super(options);
    this.enableZoom = options.enableZoom ?? false;
  }
  get isDragging(): boolean {
    return this.last !== undefined;
  }
  modifierMouseDown(args: ModifierMouseArgs): void {
    super.modifierMouseDown(args);
    const s = this.host;
    if (!this.isEnabled || !s || args.button !== 0 || args.handled) return;
    if (this.touches.size > 1) {
      this.last = undefined;
      return;
    }
    if (!s.seriesViewRect.contains(args.mousePoint.x, args.mousePoint.y)) return;
    this.last = new Point(args.mousePoint.x, args.mousePoint.y);
    this.dragId = args.pointerId;
    args.handled = true;
  }
  /** A surface that has its own pinch modifier leaves pinching to it (else a pinch would zoom twice). */
  private get pinches(): boolean {
    const own = this.host?.modifiers ?? [];
    return this.enableZoom && !own.some((m) => m instanceof PinchZoomModifier && !(m instanceof ZoomPanModifier));
  }
  modifierMouseMove(args: ModifierMouseArgs): void {
    if (!this.isEnabled) return;
    if (this.touches.size > 1 && !this.pinches) {
      this.last = undefined;
      this.touches.set(args.pointerId, { x: args.mousePoint.x, y: args.mousePoint.y });
      return;
    }
    if (this.pinches && this.pinch(args)) {
      this.last = undefined;
      args.handled = true;
      return;
    }
    if (!this.last || args.pointerId !== this.dragId) return;
    const dx = args.mousePoint.x - this.last.x;
    const dy = args.mousePoint.y - this.last.y;
    this.last = new Point(args.mousePoint.x, args.mousePoint.y);
    for (const axis of this.targetAxes()) {
      const d = axis.isXAxis ? dx : dy;
      if (d !== 0) axis.visibleRange = panRange(axis.visibleRange, d, axis.getCurrentCoordinateCalculator());
    }
    args.handled = true;
  }
  modifierMouseUp(args: ModifierMouseArgs): void {
    super.modifierMouseUp(args);
    if (args.pointerId === this.dragId) this.last = undefined;
  }
  modifierMouseLeave(args: ModifierMouseArgs): void {
    super.modifierMouseLeave(args);
    this.last = undefined;
  }
}

export interface CursorModifierOptions extends ModifierOptions {
  showXLine?: boolean;
  showYLine?: boolean;
  showTooltip?: boolean;
  showAxisLabels?: boolean;
  crosshairStroke?: string;
  crosshairStrokeThickness?: number;
  crosshairStrokeDashArray?: number[];
  axisLabelFill?: string;
  axisLabelStroke?: string;
}

const cursorGroups = new Map<string, Set<CursorModifier>>();

/** A crosshair following the pointer; cursors sharing a `modifierGroup` share the vertical line. */
export class CursorModifier extends ChartModifierBase2D {
  type = EChart2DModifierType.Cursor;
  showXLine: boolean;
  showYLine: boolean;
  showTooltip: boolean;
  showAxisLabels: boolean;
  crosshairStroke: string;
  crosshairStrokeThickness: number;
  crosshairStrokeDashArray?: number[];
  axisLabelFill: string;
  axisLabelStroke: string;
  /** The pointer in surface coordinates while it is over the plot. */
  mousePoint?: Point;
  /** The x value shown by another cursor of the group. */
  private sharedX?: number;
  constructor(options: CursorModifierOptions = {}) {
    super(options);
    this.showXLine = options.showXLine ?? true;
    this.showYLine = options.showYLine ?? true;
    this.showTooltip = options.showTooltip ?? false;
    this.showAxisLabels = options.showAxisLabels ?? true;
    this.crosshairStroke = options.crosshairStroke ?? "#e8e8ed";
    this.crosshairStrokeThickness = options.crosshairStrokeThickness ?? 1;
    this.crosshairStrokeDashArray = options.crosshairStrokeDashArray;
    this.axisLabelFill = options.axisLabelFill ?? "#3b3f4a";
    this.axisLabelStroke = options.axisLabelStroke ?? "#ffffff";
  }
  get drawsOverlay(): boolean {
    return this.mousePoint !== undefined || this.sharedX !== undefined;
  }
  onAttach(): void {
    if (!this.modifierGroup) return;
    let g = cursorGroups.get(this.modifierGroup);
    if (!g) cursorGroups.set(this.modifierGroup, (g = new Set()));
    g.add(this);
  }
  onDetach(): void {
    if (this.modifierGroup) cursorGroups.get(this.modifierGroup)?.delete(this);
  }
  private share(x: number | undefined): void {
    if (!this.modifierGroup) return;
    for (const m of cursorGroups.get(this.modifierGroup) ?? []) {
      if (m === this) continue;
      m.sharedX = x;
      m.host?.invalidate(RepaintLevel.Cursor);
    }
  }
  modifierMouseMove(args: ModifierMouseArgs): void {
    const s = this.host;
    if (!s) return;
    const r = s.seriesViewRect;
    const inside = r.contains(args.mousePoint.x, args.mousePoint.y);
    this.mousePoint = inside ? new Point(args.mousePoint.x, args.mousePoint.y) : undefined;
    const xAxis = s.xAxes[0];
    this.share(inside && xAxis ? xAxis.getCurrentCoordinateCalculator().getDataValue(args.mousePoint.x - r.left) : undefined);
    s.invalidate(RepaintLevel.Cursor);
  }
  modifierMouseLeave(): void {
    this.mousePoint = undefined;
    this.share(undefined);
    this.host?.invalidate(RepaintLevel.Cursor);
  }
  drawOverlay(ctx: CanvasRenderingContext2D): void {
    const s = this.host;
    if (!s || !this.isEnabled) return;
    const r = s.seriesViewRect;
    let x: number | undefined;
    let y: number | undefined;
    if (this.mousePoint) {
      x = this.mousePoint.x;
      y = this.mousePoint.y;
    } else if (this.sharedX !== undefined && s.xAxes.length > 0) {
      x = r.left + s.xAxes[0].getCurrentCoordinateCalculator().getCoordinate(this.sharedX);
    }
    if (x === undefined) return;
    ctx.save();
    ctx.strokeStyle = this.crosshairStroke;
    ctx.lineWidth = this.crosshairStrokeThickness;
    ctx.setLineDash(this.crosshairStrokeDashArray ?? []);
    ctx.beginPath();
    if (this.showXLine && x >= r.left && x <= r.right) {
      const xx = Math.round(x) + 0.5;
      ctx.moveTo(xx, r.top);
      ctx.lineTo(xx, r.bottom);
    }
    if (this.showYLine && y !== undefined) {
      const yy = Math.round(y) + 0.5;
      ctx.moveTo(r.left, yy);
      ctx.lineTo(r.right, yy);
    }
    ctx.stroke();
    ctx.setLineDash([]);
    if (this.showAxisLabels && this.mousePoint) {
      const xa = s.xAxes[0];
      const ya = s.yAxes[0];
      ctx.font = "11px sans-serif";
      ctx.textBaseline = "middle";
      if (ya && y !== undefined) {
        const t = ya.labelProvider.formatCursorLabel(ya.getCurrentCoordinateCalculator().getDataValue(y - r.top));
        ctx.fillStyle = this.axisLabelFill;
        ctx.fillRect(r.right, y - 9, Math.max(40, ya.viewRect.width), 18);
        ctx.fillStyle = this.axisLabelStroke;
        ctx.fillText(t, r.right + 4, y);
      }
      if (xa) {
        const t = xa.labelProvider.formatCursorLabel(xa.getCurrentCoordinateCalculator().getDataValue(x - r.left));
        const w = ctx.measureText(t).width + 8;
        ctx.fillStyle = this.axisLabelFill;
        ctx.fillRect(x - w / 2, r.bottom, w, 18);
        ctx.fillStyle = this.axisLabelStroke;
        ctx.fillText(t, x - w / 2 + 4, r.bottom + 9);
      }
    }
    ctx.restore();
  }
  delete(): void {
    this.onDetach();
    super.delete();
  }
}

