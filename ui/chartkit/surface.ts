// The chart surface: layered canvases, layout, one animation frame per change, pointer routing.
import { AnnotationBase, AnnotationPass } from "./annotations";
import { AxisBase2D } from "./axes";
import {
  EAxisAlignment,
  EventHandler,
  NumberRange,
  ObservableArray,
  Point,
  Rect,
  TChartContext,
  makeId,
  parseColorToUIntArgb,
} from "./core";
import { CoordinateCalculator } from "./coords";
import { TextSpriteCache } from "./labels";
import { ChartModifierBase2D, ModifierMouseArgs } from "./modifiers";
import { BaseRenderableSeries, RenderPass } from "./series";

export interface ThemeProvider {
  type: "Dark" | "Light";
  background: string;
  majorGridLineColor: string;
  minorGridLineColor: string;
  labelColor: string;
  axisBorderColor: string;
  axisBackground: string;
  fontFamily: string;
}

export class ChartJSDarkTheme implements ThemeProvider {
  type = "Dark" as const;
  background = "#1c1c1e";
  majorGridLineColor = "#2f3136";
  minorGridLineColor = "#232427";
  labelColor = "#a6a7ac";
  axisBorderColor = "#3a3b40";
  axisBackground = "transparent";
  fontFamily = "sans-serif";
}

export class ChartJSLightTheme implements ThemeProvider {
  type = "Light" as const;
  background = "#ffffff";
  majorGridLineColor = "#dcdde1";
  minorGridLineColor = "#eeeff2";
  labelColor = "#4a4b50";
  axisBorderColor = "#c8c9cd";
  axisBackground = "transparent";
  fontFamily = "sans-serif";
}

export interface SurfaceOptions {
  theme?: ThemeProvider;
  disableAspect?: boolean;
  id?: string;
  padding?: { top?: number; right?: number; bottom?: number; left?: number };
}

export interface SurfaceCreation {
  sciChartSurface: ChartSurface;
  wasmContext: TChartContext;
}

/** Keeps the y axes of grouped surfaces equally wide so that their plot areas line up. */
export class ChartVerticalGroup {
  private widths = new Map<ChartSurface, { left: number; right: number }>();
  private shared = { left: 0, right: 0 };
  addSurfaceToGroup(surface: ChartSurface): void {
    if (surface.isDeleted) return;
    surface.verticalGroup?.removeSurface(surface);
    surface.verticalGroup = this;
    this.widths.set(surface, { left: 0, right: 0 });
    surface.invalidateElement();
  }
  removeSurface(surface: ChartSurface): void {
    this.widths.delete(surface);
    if (surface.verticalGroup === this) surface.verticalGroup = undefined;
    this.recompute(undefined);
  }
  get surfaces(): ChartSurface[] {
    return [...this.widths.keys()];
  }
  /** Records a surface's own axis widths; returns the widths every member uses. */
  sync(surface: ChartSurface, left: number, right: number): { left: number; right: number } {
    this.widths.set(surface, { left, right });
    this.recompute(surface);
    return this.shared;
  }
  private recompute(from: ChartSurface | undefined): void {
    let left = 0;
    let right = 0;
    for (const w of this.widths.values()) {
      left = Math.max(left, w.left);
      right = Math.max(right, w.right);
    }
    if (left !== this.shared.left || right !== this.shared.right) {
      this.shared = { left, right };
      for (const s of this.widths.keys()) if (s !== from) s.invalidateElement();
    }
  }
}

function visibleColor(c: string | undefined): boolean {
  return !!c && parseColorToUIntArgb(c) >>> 24 !== 0;
}

export class ChartSurface {
  readonly id: string;
  readonly domChartRoot: HTMLElement;
  readonly domCanvas2D: HTMLCanvasElement;
  readonly domCanvasOverlay: HTMLCanvasElement;
  readonly wasmContext: TChartContext;
  readonly themeProvider: ThemeProvider;
  readonly xAxes: ObservableArray<AxisBase2D>;
  readonly yAxes: ObservableArray<AxisBase2D>;
  readonly renderableSeries: ObservableArray<BaseRenderableSeries>;
  readonly chartModifiers: ObservableArray<ChartModifierBase2D>;
  readonly annotations: ObservableArray<AnnotationBase>;
  /** Raised after every paint of the chart content. */
  readonly rendered = new EventHandler<void>();
  verticalGroup?: ChartVerticalGroup;
  padding: { top: number; right: number; bottom: number; left: number };
  isDeleted = false;
  /** Duration of the last full paint in milliseconds. */
  lastRenderMs = 0;
  private _background: string;
  private _seriesViewRect = new Rect();
  private raf = 0;
  private needFull = false;
  private needOverlay = false;
  private cssW = 0;
  private cssH = 0;
  private dpr = 1;
  private resizeObserver?: ResizeObserver;
  private dragged?: AnnotationBase;
  private overlayPainted = true;
  private readonly labelSprites = new TextSpriteCache();
  /** Set while the layout applies automatic ranges: those changes are painted by the paint under way. */
  private inLayout = false;
  private readonly listeners: [string, EventListener][] = [];

  /** Nothing is fetched: the Canvas 2D renderer needs no engine download. */
  static useWasmFromCDN(): void {}

  static async create(root: HTMLElement | string, options: SurfaceOptions = {}): Promise<SurfaceCreation> {
    const el = typeof root === "string" ? document.getElementById(root) : root;
    if (!el) throw new Error(`Chart root element not found: ${String(root)}`);
    const s = new ChartSurface(el, options);
    return { sciChartSurface: s, wasmContext: s.wasmContext };
  }

  /** The same as `create`: every surface draws on its own canvases. */
  static createSingle(root: HTMLElement | string, options: SurfaceOptions = {}): Promise<SurfaceCreation> {
    return ChartSurface.create(root, options);
  }

  constructor(root: HTMLElement, options: SurfaceOptions = {}) {
    this.id = options.id ?? makeId("surface");
    this.domChartRoot = root;
    this.themeProvider = options.theme ?? new ChartJSDarkTheme();
    this._background = this.themeProvider.background;
    this.padding = { top: 6, right: 0, bottom: 0, left: 6, ...options.padding };
    this.wasmContext = { kind: "canvas2d", surfaceId: this.id };
    if (getComputedStyle(root).position === "static") root.style.position = "relative";
    const mk = (z: number) => {
      const c = document.createElement("canvas");
      c.style.cssText = `position:absolute;left:0;top:0;width:100%;height:100%;display:block;z-index:${z}`;
      root.appendChild(c);
      return c;
    };
    this.domCanvas2D = mk(0);
    this.domCanvasOverlay = mk(1);
    this.domCanvas2D.dataset.chartLayer = "static";
    this.domCanvasOverlay.dataset.chartLayer = "fast";
    root.style.touchAction = "none";
    const inv = () => this.invalidateElement();
    this.xAxes = new ObservableArray<AxisBase2D>(
      (a) => {
        a.isXAxis = true;
        if (!a.alignmentGiven) a.axisAlignment = EAxisAlignment.Bottom;
        a.parentSurface = this;
        inv();
      },
      (a) => {
        a.parentSurface = undefined;
        inv();
      },
    );
    this.yAxes = new ObservableArray<AxisBase2D>(
      (a) => {
        a.isXAxis = false;
        if (!a.alignmentGiven) a.axisAlignment = EAxisAlignment.Right;
        a.parentSurface = this;
        inv();
      },
      (a) => {
        a.parentSurface = undefined;
        inv();
      },
    );
    this.renderableSeries = new ObservableArray<BaseRenderableSeries>(
      (s) => {
        s.parentSurface = this;
        inv();
      },
      (s) => {
        s.parentSurface = undefined;
        inv();
      },
    );
    this.chartModifiers = new ObservableArray<ChartModifierBase2D>(
      (m) => {
        m.parentSurface = this;
        m.onAttach();
      },
      (m) => {
        m.onDetach();
        m.parentSurface = undefined;
        this.invalidateOverlay();
      },
    );
    this.annotations = new ObservableArray<AnnotationBase>(
      (a) => {
        a.parentSurface = this;
        this.invalidateOverlay();
      },
      (a) => {
        if (this.dragged === a) this.dragged = undefined;
        a.parentSurface = undefined;
        this.invalidateOverlay();
      },
    );
    this.attachInput();
    if (typeof ResizeObserver !== "undefined") {
      this.resizeObserver = new ResizeObserver(() => this.invalidateElement());
      this.resizeObserver.observe(root);
    }
    this.invalidateElement();
  }

  get background(): string {
    return this._background;
  }
  set background(c: string) {
    this._background = c;
    this.invalidateElement();
  }
  /** The plot area in CSS pixels relative to the surface's top-left corner. */
  get seriesViewRect(): Rect {
    return this._seriesViewRect;
  }

  /** Asks for one repaint of everything in the next animation frame. */
  invalidateElement(): void {
    if (this.isDeleted || this.inLayout) return;
    this.needFull = true;
    this.schedule();
  }
  /** Asks for a repaint of the fast layer (crosshair, annotations) only. */
  invalidateOverlay(): void {
    if (this.isDeleted) return;
    this.needOverlay = true;
    this.schedule();
  }
  private schedule(): void {
    if (this.raf) return;
    this.raf = requestAnimationFrame(() => {
      this.raf = 0;
      if (this.isDeleted) return;
      if (this.needFull) this.renderNow();
      else if (this.needOverlay) this.renderOverlay();
    });
  }

  /** Axis of a series or annotation by id: the named one, else the first. */
  private axisFor(list: ObservableArray<AxisBase2D>, id: string): AxisBase2D | undefined {
    return list.getById(id) ?? list.get(0);
  }

  /** Data extent of the visible series bound to an axis. */
  dataRangeFor(axis: AxisBase2D): NumberRange | undefined {
    let lo = Infinity;
    let hi = -Infinity;
    for (const s of this.renderableSeries) {
      if (!s.isVisible) continue;
      let r: NumberRange | undefined;
      if (axis.isXAxis) {
        if (this.axisFor(this.xAxes, s.xAxisId) !== axis) continue;
        r = s.getXRange();
      } else {
        if (this.axisFor(this.yAxes, s.yAxisId) !== axis) continue;
        r = s.getYRange(this.axisFor(this.xAxes, s.xAxisId)?.visibleRange);
      }
      if (r) {
        lo = Math.min(lo, r.min);
        hi = Math.max(hi, r.max);
      }
    }
    return lo <= hi ? new NumberRange(lo, hi) : undefined;
  }

  /** Every x axis to its data extent (or its zoom-extents range), then every y axis to its data in view. */
  zoomExtents(x = true, y = true): void {
    if (x) {
      for (const a of this.xAxes) {
        const r = a.zoomExtentsRange ?? (this.dataRangeFor(a) ? a.grow(this.dataRangeFor(a)!) : undefined);
        if (r) a.visibleRange = r;
      }
    }
    if (y) {
      for (const a of this.yAxes) {
        const r = this.dataRangeFor(a);
        if (r) a.visibleRange = a.grow(r);
      }
    }
  }
  zoomExtentsX(): void {
    this.zoomExtents(true, false);
  }
  zoomExtentsY(): void {
    this.zoomExtents(false, true);
  }

  private sizeCanvases(): boolean {
    const root = this.domChartRoot;
    const w = root.clientWidth;
    const h = root.clientHeight;
    const dpr = Math.max(1, window.devicePixelRatio || 1);
    if (w === this.cssW && h === this.cssH && dpr === this.dpr) return w > 0 && h > 0;
    this.cssW = w;
    this.cssH = h;
    this.dpr = dpr;
    for (const c of [this.domCanvas2D, this.domCanvasOverlay]) {
      c.width = Math.max(1, Math.round(w * dpr));
      c.height = Math.max(1, Math.round(h * dpr));
    }
    return w > 0 && h > 0;
  }

  private layout(): void {
    const w = this.cssW;
    const h = this.cssH;
    const p = this.padding;
    for (const a of this.xAxes) a.applyAutoRange();
    // x axes first need a provisional length for their ticks and thickness
    let bottom = 0;
    let top = 0;
    for (const a of this.xAxes) {
      const t = a.measure(w * 0.9);
      if (a.axisAlignment === EAxisAlignment.Top) top += t;
      else bottom += t;
    }
    const plotH = Math.max(0, h - p.top - p.bottom - top - bottom);
    for (const a of this.yAxes) a.viewportDimension = plotH;
    for (const a of this.yAxes) a.applyAutoRange();
    let left = 0;
    let right = 0;
    for (const a of this.yAxes) {
      const t = a.measure(plotH);
      if (a.axisAlignment === EAxisAlignment.Left) left += t;
      else right += t;
    }
    if (this.verticalGroup) ({ left, right } = this.verticalGroup.sync(this, left, right));
    const rect = new Rect(p.left + left, p.top + top, Math.max(0, w - p.left - p.right - left - right), plotH);
    this._seriesViewRect = rect;
    const off = { top: 0, bottom: 0, left: 0, right: 0 };
    for (const a of this.xAxes) {
      a.viewportDimension = rect.width;
      const t = a.measure(rect.width);
      if (a.axisAlignment === EAxisAlignment.Top) {
        off.top += t;
        a.viewRect = new Rect(rect.left, rect.top - off.top, rect.width, t);
      } else {
        a.viewRect = new Rect(rect.left, rect.bottom + off.bottom, rect.width, t);
        off.bottom += t;
      }
    }
    for (const a of this.yAxes) {
      const t = a.isVisible ? a.measure(plotH) : 0;
      if (a.axisAlignment === EAxisAlignment.Left) {
        off.left += t;
        a.viewRect = new Rect(rect.left - off.left, rect.top, t, rect.height);
      } else {
        a.viewRect = new Rect(rect.right + off.right, rect.top, t, rect.height);
        off.right += t;
      }
    }
  }

  /** Paints the static layer and the fast layer now. */
  renderNow(): void {
    this.needFull = false;
    this.needOverlay = false;
    const t0 = performance.now();
    if (!this.sizeCanvases()) return;
    const ctx = this.domCanvas2D.getContext("2d");
    if (!ctx) return;
    this.inLayout = true;
    try {
      this.layout();
    } finally {
      this.inLayout = false;
    }
    const dpr = this.dpr;
    const rect = this._seriesViewRect;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, this.cssW, this.cssH);
    ctx.fillStyle = this._background;
    ctx.fillRect(0, 0, this.cssW, this.cssH);
    this.drawGrid(ctx, rect);
    if (rect.width > 0 && rect.height > 0) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(rect.left, rect.top, rect.width, rect.height);
      ctx.clip();
      ctx.translate(rect.left, rect.top);
      for (const s of this.renderableSeries) {
        if (!s.isVisible) continue;
        const xa = this.axisFor(this.xAxes, s.xAxisId);
        const ya = this.axisFor(this.yAxes, s.yAxisId);
        if (!xa || !ya) continue;
        const pass: RenderPass = {
          ctx,
          rect,
          xCalc: xa.getCurrentCoordinateCalculator(),
          yCalc: ya.getCurrentCoordinateCalculator(),
          xRange: xa.visibleRange,
          dpr,
        };
        ctx.globalAlpha = s.opacity;
        try {
          s.draw(pass);
        } catch (e) {
          console.warn("[chartkit] series draw failed", e);
        }
      }
      ctx.globalAlpha = 1;
      ctx.restore();
    }
    for (const a of [...this.xAxes, ...this.yAxes]) this.drawAxis(ctx, a);
    this.renderOverlay();
    this.lastRenderMs = performance.now() - t0;
    this.rendered.raiseEvent();
  }

  private drawGrid(ctx: CanvasRenderingContext2D, rect: Rect): void {
    if (rect.width <= 0 || rect.height <= 0) return;
    for (const a of [...this.xAxes, ...this.yAxes]) {
      if (!a.isVisible) continue;
      const calc = a.getCurrentCoordinateCalculator();
      const vertical = a.isXAxis;
      if (a.drawMajorBands && visibleColor(a.axisBandsFill)) {
        ctx.fillStyle = a.axisBandsFill;
        const t = a.ticks.major;
        for (let i = 0; i + 1 < t.length; i += 2) {
          const p0 = calc.getCoordinate(t[i]);
          const p1 = calc.getCoordinate(t[i + 1]);
          if (vertical) ctx.fillRect(rect.left + p0, rect.top, p1 - p0, rect.height);
          else ctx.fillRect(rect.left, rect.top + p1, rect.width, p0 - p1);
        }
      }
      const lines = (values: number[], style: { color?: string; strokeThickness?: number; strokeDashArray?: number[] }, fallback: string) => {
        if (values.length === 0) return;
        const lw = style.strokeThickness ?? 1;
        const dash = style.strokeDashArray ?? [];
        ctx.setLineDash(dash);
        // solid lines are whole-pixel rectangles, filled without antialiasing
        const solid = dash.length === 0;
        const w = Math.max(1, Math.round(lw));
        ctx.beginPath();
        for (const v of values) {
          const p0 = Math.round(calc.getCoordinate(v) - w / 2);
          if (vertical) {
            if (p0 < -w || p0 > rect.width) continue;
            if (solid) ctx.rect(rect.left + p0, rect.top, w, rect.height);
            else {
              ctx.moveTo(rect.left + p0 + w / 2, rect.top);
              ctx.lineTo(rect.left + p0 + w / 2, rect.bottom);
            }
          } else {
            if (p0 < -w || p0 > rect.height) continue;
            if (solid) ctx.rect(rect.left, rect.top + p0, rect.width, w);
            else {
              ctx.moveTo(rect.left, rect.top + p0 + w / 2);
              ctx.lineTo(rect.right, rect.top + p0 + w / 2);
            }
          }
        }
        const color = style.color ?? fallback;
        if (solid) {
          ctx.fillStyle = color;
          ctx.fill();
        } else {
          ctx.lineWidth = lw;
          ctx.strokeStyle = color;
          ctx.stroke();
        }
        ctx.setLineDash([]);
      };
      if (a.drawMinorGridLines) lines(a.ticks.minor, a.minorGridLineStyle, this.themeProvider.minorGridLineColor);
      if (a.drawMajorGridLines) lines(a.ticks.major, a.majorGridLineStyle, this.themeProvider.majorGridLineColor);
    }
  }

  private drawAxis(ctx: CanvasRenderingContext2D, a: AxisBase2D): void {
    if (!a.isVisible) return;
    const r = a.viewRect;
    if (r.width <= 0 || r.height <= 0) return;
    const bg = a.backgroundColor ?? this.themeProvider.axisBackground;
    if (visibleColor(bg)) {
      ctx.fillStyle = bg;
      ctx.fillRect(r.left, r.top, r.width, r.height);
    }
    const border = a.axisBorder.color ?? this.themeProvider.axisBorderColor;
    ctx.strokeStyle = border;
    ctx.lineWidth = 1;
    ctx.beginPath();
    if (a.isXAxis) {
      const y = a.axisAlignment === EAxisAlignment.Top ? r.bottom - 0.5 : r.top + 0.5;
      ctx.moveTo(r.left, y);
      ctx.lineTo(r.right, y);
    } else {
      const x = a.axisAlignment === EAxisAlignment.Left ? r.right - 0.5 : r.left + 0.5;
      ctx.moveTo(x, r.top);
      ctx.lineTo(x, r.bottom);
    }
    ctx.stroke();
    if (!a.drawLabels) return;
    const calc = a.getCurrentCoordinateCalculator();
    const font = a.labelFont();
    const fs = a.labelStyle.fontSize ?? 11;
    const color = a.labelProvider.color ?? a.labelStyle.color ?? this.themeProvider.labelColor;
    const dpr = this.dpr;
    const snap = (v: number) => Math.round(v * dpr) / dpr;
    const sprite = (t: number) => this.labelSprites.get(a.labelProvider.labelFor(t), font, fs, color, dpr);
    if (a.isXAxis) {
      for (const t of a.ticks.major) {
        const x = r.left + calc.getCoordinate(t);
        if (x < r.left - 1 || x > r.right + 1) continue;
        const sp = sprite(t);
        ctx.drawImage(sp.canvas, snap(x - sp.w / 2), snap(r.top + 3), sp.w, sp.h);
      }
    } else {
      const left = a.axisAlignment === EAxisAlignment.Left;
      const x = left ? r.right - 6 : r.left + 5;
      for (const t of a.ticks.major) {
        const y = r.top + calc.getCoordinate(t);
        if (y < r.top + fs / 2 - 1 || y > r.bottom - fs / 2 + 1) continue;
        const sp = sprite(t);
        ctx.drawImage(sp.canvas, snap(left ? x - sp.w : x), snap(y - sp.h / 2), sp.w, sp.h);
      }
    }
    if (a.axisTitle) {
      ctx.save();
      ctx.fillStyle = a.axisTitleStyle.color ?? this.themeProvider.labelColor;
      ctx.font = `${a.axisTitleStyle.fontSize ?? 12}px ${a.axisTitleStyle.fontFamily ?? "sans-serif"}`;
      ctx.textAlign = "center";
      if (a.isXAxis) ctx.fillText(a.axisTitle, r.left + r.width / 2, r.bottom - 4);
      else {
        ctx.translate(r.right - 6, r.top + r.height / 2);
        ctx.rotate(Math.PI / 2);
        ctx.fillText(a.axisTitle, 0, 0);
      }
      ctx.restore();
    }
  }

  private annotationPass(ctx: CanvasRenderingContext2D, ann: AnnotationBase): AnnotationPass | undefined {
    const xa = this.axisFor(this.xAxes, ann.xAxisId);
    const ya = this.axisFor(this.yAxes, ann.yAxisId);
    const rect = this._seriesViewRect;
    const xCalc = xa?.getCurrentCoordinateCalculator() ?? new CoordinateCalculator(0, 1, rect.width, false);
    const yCalc = ya?.getCurrentCoordinateCalculator() ?? new CoordinateCalculator(0, 1, rect.height, true);
    return {
      ctx,
      rect,
      xCalc,
      yCalc,
      yAxisRect: ya?.isVisible ? ya.viewRect : new Rect(rect.right, rect.top, 0, rect.height),
      yLabel: (v) => (ya ? ya.labelProvider.formatCursorLabel(v) : String(v)),
    };
  }

  private renderOverlay(): void {
    this.needOverlay = false;
    if (this.cssW === 0 && !this.sizeCanvases()) return;
    const rect = this._seriesViewRect;
    const busy =
      rect.width > 0 &&
      rect.height > 0 &&
      (this.annotations.asArray().some((a) => !a.isHidden) || this.chartModifiers.asArray().some((m) => m.isEnabled && m.drawsOverlay));
    // An empty fast layer is hidden, so that the compositor has one layer less to blend.
    if (!busy) {
      if (this.overlayPainted) {
        this.domCanvasOverlay.style.visibility = "hidden";
        this.overlayPainted = false;
      }
      return;
    }
    const ctx = this.domCanvasOverlay.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.clearRect(0, 0, this.cssW, this.cssH);
    if (!this.overlayPainted) {
      this.domCanvasOverlay.style.visibility = "visible";
      this.overlayPainted = true;
    }
    for (const ann of this.annotations) {
      if (ann.isHidden) continue;
      const pass = this.annotationPass(ctx, ann);
      if (!pass) continue;
      try {
        ann.draw(pass);
      } catch (e) {
        console.warn("[chartkit] annotation draw failed", e);
      }
    }
    for (const m of this.chartModifiers) if (m.isEnabled) m.drawOverlay(ctx);
  }

  private attachInput(): void {
    const root = this.domChartRoot;
    const on = (name: string, fn: EventListener, opts?: AddEventListenerOptions) => {
      root.addEventListener(name, fn, opts);
      this.listeners.push([name, fn]);
    };
    const args = (e: PointerEvent | WheelEvent | MouseEvent): ModifierMouseArgs => {
      const b = root.getBoundingClientRect();
      const pe = e as PointerEvent;
      let delta = 0;
      if (e.type === "wheel") {
        const we = e as WheelEvent;
        delta = we.deltaY * (we.deltaMode === 1 ? 40 : we.deltaMode === 2 ? 400 : 1);
      }
      return {
        mousePoint: new Point(e.clientX - b.left, e.clientY - b.top),
        button: e.button ?? 0,
        pointerId: pe.pointerId ?? 1,
        pointerType: pe.pointerType ?? "mouse",
        ctrlKey: e.ctrlKey,
        shiftKey: e.shiftKey,
        altKey: e.altKey,
        mouseWheelDelta: delta,
        nativeEvent: e,
        handled: false,
      };
    };
    const each = (a: ModifierMouseArgs, call: (m: ChartModifierBase2D) => void) => {
      for (const m of this.chartModifiers.asArray().slice()) {
        if (!m.isEnabled) continue;
        // a handled event still reaches every modifier when pointers go up or leave (their bookkeeping)
        const ending = a.nativeEvent?.type === "pointerup" || a.nativeEvent?.type === "pointerleave" || a.nativeEvent?.type === "pointercancel";
        if (a.handled && !m.receiveHandledEvents && !ending) continue;
        call(m);
      }
    };
    const local = (a: ModifierMouseArgs) =>
      new Point(a.mousePoint.x - this._seriesViewRect.left, a.mousePoint.y - this._seriesViewRect.top);
    on("pointerdown", (ev) => {
      const e = ev as PointerEvent;
      const a = args(e);
      try {
        root.setPointerCapture?.(e.pointerId);
      } catch {
        /* capture is best effort */
      }
      const ctx = this.domCanvasOverlay.getContext("2d");
      const p = local(a);
      if (ctx && e.button === 0 && this._seriesViewRect.contains(a.mousePoint.x, a.mousePoint.y)) {
        const list = this.annotations.asArray();
        for (let i = list.length - 1; i >= 0; i--) {
          const ann = list[i];
          if (!ann.isEditable || ann.isHidden) continue;
          const pass = this.annotationPass(ctx, ann);
          if (pass && ann.hitTest(p.x, p.y, pass)) {
            for (const other of list) if (other !== ann) other.isSelected = false;
            ann.isSelected = true;
            this.dragged = ann;
            ann.dragStarted.raiseEvent({ sender: ann });
            e.preventDefault();
            return;
          }
        }
      }
      for (const ann of this.annotations) if (ann.isSelected) ann.isSelected = false;
      each(a, (m) => m.modifierMouseDown(a));
    });
    on("pointermove", (ev) => {
      const e = ev as PointerEvent;
      const a = args(e);
      const dragged = this.dragged;
      if (dragged) {
        const ctx = this.domCanvasOverlay.getContext("2d");
        const pass = ctx && this.annotationPass(ctx, dragged);
        if (pass) {
          const p = local(a);
          dragged.dragTo(p.x, Math.max(0, Math.min(this._seriesViewRect.height, p.y)), pass);
          dragged.dragDelta.raiseEvent({ sender: dragged });
          this.invalidateOverlay();
        }
        return;
      }
      each(a, (m) => m.modifierMouseMove(a));
    });
    const up = (ev: Event) => {
      const e = ev as PointerEvent;
      const a = args(e);
      if (this.dragged) {
        const d = this.dragged;
        this.dragged = undefined;
        d.dragEnded.raiseEvent({ sender: d });
        return;
      }
      each(a, (m) => m.modifierMouseUp(a));
    };
    on("pointerup", up);
    on("pointercancel", up);
    on("pointerleave", (ev) => {
      const a = args(ev as PointerEvent);
      each(a, (m) => m.modifierMouseLeave(a));
    });
    on(
      "wheel",
      (ev) => {
        const a = args(ev as WheelEvent);
        each(a, (m) => m.modifierMouseWheel(a));
        if (a.handled) ev.preventDefault();
      },
      { passive: false },
    );
    on("dblclick", (ev) => {
      const a = args(ev as MouseEvent);
      each(a, (m) => m.modifierDoubleClick(a));
    });
  }

  /** Removes the canvases and listeners and deletes every series, axis, annotation and modifier. */
  delete(): void {
    if (this.isDeleted) return;
    this.isDeleted = true;
    if (this.raf) cancelAnimationFrame(this.raf);
    this.raf = 0;
    this.resizeObserver?.disconnect();
    for (const [name, fn] of this.listeners) this.domChartRoot.removeEventListener(name, fn);
    this.verticalGroup?.removeSurface(this);
    const children: { delete(): void }[] = [
      ...this.renderableSeries.asArray(),
      ...this.annotations.asArray(),
      ...this.chartModifiers.asArray(),
      ...this.xAxes.asArray(),
      ...this.yAxes.asArray(),
    ];
    for (const it of children) {
      try {
        it.delete();
      } catch {
        /* deleting children is best effort */
      }
    }
    this.rendered.unsubscribeAll();
    this.domCanvas2D.remove();
    this.domCanvasOverlay.remove();
  }
}

