// The chart surface: three layered canvases (static, live, top), its children and the hosts they get,
// one animation frame per change at the highest repaint level asked for.
import type { AnnotationBase, AnnotationHost, AnnotationPass } from "./annotations";
import type { AxisBase2D, AxisHost } from "./axes";
import { EAxisAlignment, EventHandler, NumberRange, ObservableArray, Rect, TChartContext, makeId } from "./core";
import { CoordinateCalculator } from "./coords";
import { ChartVerticalGroup, GroupMember } from "./group";
import { InputRouter, InputTarget } from "./input";
import { TextSpriteCache } from "./labels";
import { AxisSlot, Padding, layoutSurface, plotHeight, ySides } from "./layout";
import type { ChartModifierBase2D, ModifierHost } from "./modifiers";
import { drawAxis } from "./render/axis";
import { isOpaqueColor } from "./render/color";
import { scaledTransform } from "./render/drawList";
import { drawGrid, gridPaints } from "./render/grid";
import { Layer, LiveLayer } from "./render/layers";
import { BandLayer, SharedCanvas } from "./render/sharedCanvas";
import { RepaintLevel, RepaintScheduler, SharedFrame, lightFrameLevel, mergeLevels } from "./repaint";
import type { BaseRenderableSeries, RenderPass, SeriesHost } from "./series/base";
import { ChartJSDarkTheme, ThemeProvider } from "./theme";

export interface SurfaceOptions {
  theme?: ThemeProvider;
  disableAspect?: boolean;
  id?: string;
  padding?: { top?: number; right?: number; bottom?: number; left?: number };
  /**
   * Paints the series' live parts and the annotations on the static layer, after the series,
   * so that the browser composites one canvas instead of three. Suits a surface whose view
   * moves more often than its data or annotations change alone: each of those changes then
   * repaints everything. The modifiers' overlay (the crosshair) stays on the top layer.
   */
  singleLayer?: boolean;
  /**
   * Paints the static layer into this surface's band of a canvas shared with other surfaces (the
   * band lies where the surface's element lies in the canvas's host), so that the browser handles
   * one canvas for all of them. The surface then paints as with `singleLayer`; its top layer stays
   * its own. Images copied at whole device pixels (the heatmap's) need a canvas of the surface's own.
   */
  band?: SharedCanvas;
}

export interface SurfaceCreation {
  sciChartSurface: ChartSurface;
  wasmContext: TChartContext;
}

/** Whether a CSS position falls on a whole device pixel. */
const onPixel = (v: number, dpr: number) => Math.abs(v * dpr - Math.round(v * dpr)) < 1e-6;
/** Whether a rectangle's edges fall on whole device pixels. */
const onDevicePixels = (r: Rect, dpr: number) => onPixel(r.left, dpr) && onPixel(r.top, dpr) && onPixel(r.right, dpr) && onPixel(r.bottom, dpr);

export class ChartSurface implements GroupMember {
  readonly id: string;
  readonly domChartRoot: HTMLElement;
  readonly wasmContext: TChartContext;
  private _theme: ThemeProvider;
  readonly xAxes: ObservableArray<AxisBase2D>;
  readonly yAxes: ObservableArray<AxisBase2D>;
  readonly renderableSeries: ObservableArray<BaseRenderableSeries>;
  readonly chartModifiers: ObservableArray<ChartModifierBase2D>;
  readonly annotations: ObservableArray<AnnotationBase>;
  /** Raised after every paint of the chart content (full or live). */
  readonly rendered = new EventHandler<void>();
  verticalGroup?: ChartVerticalGroup;
  padding: Padding;
  isDeleted = false;
  /** Duration of the last full paint in milliseconds. */
  lastRenderMs = 0;
  /** Live parts and annotations are painted on the static layer (see SurfaceOptions). */
  readonly singleLayer: boolean;
  private _background: string;
  private readonly staticLayer: Layer | BandLayer;
  private readonly liveLayer = new LiveLayer("live", 1);
  private readonly fastLayer = new Layer("fast", 2);
  private _seriesViewRect = new Rect();
  /** The frames of the surface's vertical group while it has one: the group's surfaces repaint in one callback. */
  private readonly scheduler = new RepaintScheduler(
    (level) => this.paint(level),
    (cb) => {
      const frame = this.verticalGroup?.frame;
      this.frameAskedOf = frame ?? null;
      return frame ? frame.requestFrame(cb) : requestAnimationFrame(cb);
    },
    (handle) => {
      if (this.frameAskedOf) this.frameAskedOf.cancelFrame(handle);
      else cancelAnimationFrame(handle);
    },
  );
  /** The shared frame the pending repaint was asked of (null: the window's own). */
  private frameAskedOf: SharedFrame | null = null;
  private cssW = 0;
  private cssH = 0;
  private dpr = 1;
  private resizeObserver?: ResizeObserver;
  /**
   * Whether the root's size must be read again. Reading it forces a layout whenever the page
   * changed since the last one, so with a resize observer it is read only after the observer
   * reported a change; without one, in every paint.
   */
  private sizeDirty = true;
  private readonly labelSprites = new TextSpriteCache();
  /** Set while automatic ranges are applied: what they ask for is painted by the paint under way. */
  private absorbing = false;
  private absorbed = RepaintLevel.None;
  /** The series drawn by the last full paint, in order; a live paint draws their live parts. */
  private painted: BaseRenderableSeries[] = [];
  private fullPainted = false;
  private readonly input: InputRouter;
  private readonly seriesHost: SeriesHost;
  private readonly axisHost: AxisHost;
  private readonly annotationHost: AnnotationHost;
  private readonly modifierHost: ModifierHost;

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
    this._theme = options.theme ?? new ChartJSDarkTheme();
    this._background = this._theme.background;
    this.padding = { top: 6, right: 0, bottom: 0, left: 6, ...options.padding };
    this.singleLayer = options.singleLayer === true || options.band !== undefined;
    this.wasmContext = { kind: "canvas2d", surfaceId: this.id };
    if (getComputedStyle(root).position === "static") root.style.position = "relative";
    this.staticLayer = options.band ? options.band.band(root, () => this.invalidate(RepaintLevel.Full)) : new Layer("static", 0);
    this.staticLayer.setAlpha(!isOpaqueColor(this._background));
    for (const l of this.ownLayers) root.appendChild(l.canvas);
    if (this.singleLayer) this.liveLayer.show(false);
    root.style.touchAction = "none";

    const invalidate = (level: RepaintLevel) => this.invalidate(level);
    // what the modifiers draw stays on the top layer, whatever the surface paints on the static one
    const invalidateTop = (level: RepaintLevel) => this.request(level);
    const surface = this;
    this.seriesHost = { invalidate };
    this.annotationHost = { invalidate };
    this.axisHost = { invalidate, dataRange: (axis) => this.dataRangeFor(axis) };
    this.modifierHost = {
      invalidate: invalidateTop,
      get seriesViewRect() {
        return surface._seriesViewRect;
      },
      get xAxes() {
        return surface.xAxes.asArray();
      },
      get yAxes() {
        return surface.yAxes.asArray();
      },
      get modifiers() {
        return surface.chartModifiers.asArray();
      },
      zoomExtents: (x, y) => this.zoomExtents(x, y),
    };
    const target: InputTarget = {
      invalidate,
      get seriesViewRect() {
        return surface._seriesViewRect;
      },
      get annotations() {
        return surface.annotations.asArray();
      },
      get modifiers() {
        return surface.chartModifiers.asArray();
      },
      annotationPass: (ann) => this.annotationPass(ann),
    };

    const full = () => this.invalidate(RepaintLevel.Full);
    const cursor = () => this.invalidate(RepaintLevel.Cursor);
    const axes = (isX: boolean) =>
      new ObservableArray<AxisBase2D>(
        (a) => {
          a.attach(this.axisHost, isX);
          if (!a.alignmentGiven) a.axisAlignment = isX ? EAxisAlignment.Bottom : EAxisAlignment.Right;
          full();
        },
        (a) => {
          a.detach();
          full();
        },
      );
    this.xAxes = axes(true);
    this.yAxes = axes(false);
    this.renderableSeries = new ObservableArray<BaseRenderableSeries>(
      (s) => {
        s.attach(this.seriesHost);
        full();
      },
      (s) => {
        s.detach();
        full();
      },
    );
    this.chartModifiers = new ObservableArray<ChartModifierBase2D>(
      (m) => m.attach(this.modifierHost),
      (m) => {
        m.detach();
        cursor();
      },
    );
    this.annotations = new ObservableArray<AnnotationBase>(
      (a) => {
        a.attach(this.annotationHost);
        cursor();
      },
      (a) => {
        this.input.forget(a);
        a.detach();
        cursor();
      },
    );
    this.input = new InputRouter(root, target);
    if (typeof ResizeObserver !== "undefined") {
      this.resizeObserver = new ResizeObserver(() => {
        this.sizeDirty = true;
        full();
      });
      this.resizeObserver.observe(root);
    }
    full();
  }

  private get layers(): (Layer | BandLayer)[] {
    return [this.staticLayer, this.liveLayer, this.fastLayer];
  }
  /** The canvases in the surface's element. */
  private get ownLayers(): Layer[] {
    return this.staticLayer instanceof Layer ? [this.staticLayer, this.liveLayer, this.fastLayer] : [this.liveLayer, this.fastLayer];
  }
  /** Background, grid, axes and every series but their live parts (on a shared canvas, in the band of `domCanvas2DTop`). */
  get domCanvas2D(): HTMLCanvasElement {
    return this.staticLayer.canvas;
  }
  /** The device rows above the surface's static layer in `domCanvas2D` (none on a canvas of its own). */
  get domCanvas2DTop(): number {
    return this.staticLayer instanceof BandLayer ? this.staticLayer.top : 0;
  }
  /** The forming bar of each series that has one. */
  get domCanvasLive(): HTMLCanvasElement {
    return this.liveLayer.canvas;
  }
  /** Crosshair and annotations. */
  get domCanvasOverlay(): HTMLCanvasElement {
    return this.fastLayer.canvas;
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

  /**
   * Asks for a repaint at a level in the next animation frame (merged with what is asked already).
   * On a single-layer surface, the live parts and annotations are on the static layer, so that
   * every level asks for a full paint.
   */
  invalidate(level: RepaintLevel): void {
    this.request(this.singleLayer && level > RepaintLevel.None ? RepaintLevel.Full : level);
  }

  private request(level: RepaintLevel): void {
    if (this.isDeleted) return;
    if (this.absorbing) {
      this.absorbed = mergeLevels(this.absorbed, level);
      return;
    }
    this.scheduler.invalidate(level);
  }
  /** Asks for one repaint of everything in the next animation frame. */
  /** The theme that supplies the colours the surface's own settings leave open. */
  get themeProvider(): ThemeProvider {
    return this._theme;
  }

  /** Restyles the surface with another theme in place: its background and the axes' fallback colours. */
  applyTheme(theme: ThemeProvider): void {
    if (theme === this._theme) return;
    this._theme = theme;
    this._background = theme.background;
    this.invalidateElement();
  }

  invalidateElement(): void {
    this.invalidate(RepaintLevel.Full);
  }
  /** Asks for a repaint of the fast layer (crosshair, annotations) only. */
  invalidateOverlay(): void {
    this.invalidate(RepaintLevel.Cursor);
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
        const d = this.dataRangeFor(a);
        const r = a.zoomExtentsRange ?? (d ? a.grow(d) : undefined);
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

  /** Paints everything now (a frame already asked for then paints only what is asked after this). */
  renderNow(): void {
    this.scheduler.take();
    this.paintFull();
  }

  private paint(level: RepaintLevel): void {
    if (level >= RepaintLevel.Full) this.paintFull();
    else if (level === RepaintLevel.Light) this.paintLight();
    else if (level === RepaintLevel.Cursor) this.paintOverlay();
  }

  /** The root's css size: read anew when it may have changed, else the one of the last paint. */
  private rootSize(): { w: number; h: number } {
    if (!this.sizeDirty && this.resizeObserver) return { w: this.cssW, h: this.cssH };
    this.sizeDirty = false;
    return { w: this.domChartRoot.clientWidth, h: this.domChartRoot.clientHeight };
  }

  private sizeChanged(): boolean {
    const dpr = Math.max(1, window.devicePixelRatio || 1);
    if (dpr !== this.dpr) return true;
    if (!this.sizeDirty && this.resizeObserver) return false;
    return this.domChartRoot.clientWidth !== this.cssW || this.domChartRoot.clientHeight !== this.cssH;
  }

  private sizeCanvases(): boolean {
    const { w, h } = this.rootSize();
    const dpr = Math.max(1, window.devicePixelRatio || 1);
    if (w === this.cssW && h === this.cssH && dpr === this.dpr) return w > 0 && h > 0;
    this.cssW = w;
    this.cssH = h;
    this.dpr = dpr;
    for (const l of this.layers) l.resize(w, h, dpr);
    return w > 0 && h > 0;
  }

  /** Runs `fn` with invalidations held back; returns the highest level they asked for. */
  private absorb(fn: () => void): RepaintLevel {
    this.absorbing = true;
    try {
      fn();
    } finally {
      this.absorbing = false;
    }
    const level = this.absorbed;
    this.absorbed = RepaintLevel.None;
    return level;
  }

  private layout(): void {
    const w = this.cssW;
    const h = this.cssH;
    const p = this.padding;
    const xAxes = this.xAxes.asArray();
    const yAxes = this.yAxes.asArray();
    for (const a of xAxes) a.applyAutoRange();
    // x axes first need a provisional length for their ticks; their thickness does not depend on it
    const xSlots: AxisSlot[] = xAxes.map((a) => ({ alignment: a.axisAlignment, thickness: a.measure(w * 0.9) }));
    const plotH = plotHeight(h, p, xSlots);
    for (const a of yAxes) a.viewportDimension = plotH;
    for (const a of yAxes) a.applyAutoRange();
    const ySlots: AxisSlot[] = yAxes.map((a) => ({ alignment: a.axisAlignment, thickness: a.measure(plotH) }));
    let widths = ySides(ySlots);
    if (this.verticalGroup) widths = this.verticalGroup.sync(this, widths.left, widths.right);
    const plotW = Math.max(0, w - p.left - p.right - widths.left - widths.right);
    xAxes.forEach((a, i) => {
      a.viewportDimension = plotW;
      xSlots[i].thickness = a.measure(plotW);
    });
    const lay = layoutSurface({ width: w, height: h, padding: p, xAxes: xSlots, yAxes: ySlots, yWidths: widths });
    this._seriesViewRect = lay.plot;
    xAxes.forEach((a, i) => (a.viewRect = lay.xAxisRects[i]));
    yAxes.forEach((a, i) => (a.viewRect = lay.yAxisRects[i]));
  }

  /** The series to draw now, in order, each with its pass (without a context yet). */
  private drawableSeries(): { series: BaseRenderableSeries; pass: Omit<RenderPass, "ctx"> }[] {
    const out: { series: BaseRenderableSeries; pass: Omit<RenderPass, "ctx"> }[] = [];
    const rect = this._seriesViewRect;
    // the contexts are scaled to CSS pixels and translated to the plot (see clip)
    const device = scaledTransform(this.dpr, rect.top, this.domCanvas2DTop);
    for (const s of this.renderableSeries) {
      if (!s.isVisible) continue;
      const xa = this.axisFor(this.xAxes, s.xAxisId);
      const ya = this.axisFor(this.yAxes, s.yAxisId);
      if (!xa || !ya) continue;
      out.push({
        series: s,
        pass: { rect, xCalc: xa.getCurrentCoordinateCalculator(), yCalc: ya.getCurrentCoordinateCalculator(), xRange: xa.visibleRange, dpr: this.dpr, device },
      });
    }
    return out;
  }

  private clip(ctx: CanvasRenderingContext2D, rect: Rect): void {
    ctx.save();
    ctx.beginPath();
    ctx.rect(rect.left, rect.top, rect.width, rect.height);
    ctx.clip();
    ctx.translate(rect.left, rect.top);
  }

  /** Layout, then the static layer, the live layer and the top layer. */
  private paintFull(): void {
    const t0 = performance.now();
    // the static canvas does without alpha while the background covers it
    this.staticLayer.setAlpha(!isOpaqueColor(this._background));
    if (!this.sizeCanvases()) return;
    const ctx = this.staticLayer.context(this.dpr);
    const live = this.singleLayer ? ctx : this.liveLayer.context(this.dpr);
    if (!ctx || !live) return;
    this.absorb(() => this.layout());
    const rect = this._seriesViewRect;
    const theme = this.themeProvider;
    const opaque = isOpaqueColor(this._background);
    if (!opaque) ctx.clearRect(0, 0, this.cssW, this.cssH);
    ctx.fillStyle = this._background;
    const shown = rect.width > 0 && rect.height > 0;
    const drawable = shown ? this.drawableSeries() : [];
    const first = drawable[0];
    const gridX = gridPaints(rect, this.xAxes.asArray(), theme);
    const gridY = gridPaints(rect, this.yAxes.asArray(), theme);
    // A first series that covers the whole plot with opaque pixels over the bare background paints
    // the plot's part of it itself: only the rest is filled (on whole device pixels, so that no edge
    // is left half painted).
    if (
      opaque &&
      first &&
      onDevicePixels(rect, this.dpr) &&
      !gridX &&
      !gridY &&
      first.series.coversPlot(first.pass, this._background)
    ) {
      ctx.fillRect(0, 0, this.cssW, rect.top);
      ctx.fillRect(0, rect.bottom, this.cssW, this.cssH - rect.bottom);
      ctx.fillRect(0, rect.top, rect.left, rect.height);
      ctx.fillRect(rect.right, rect.top, this.cssW - rect.right, rect.height);
    } else ctx.fillRect(0, 0, this.cssW, this.cssH);
    drawGrid(ctx, rect, this.xAxes.asArray(), theme);
    drawGrid(ctx, rect, this.yAxes.asArray(), theme);
    // the first series draws over the bare background, when that is one opaque colour
    let backdrop = !gridX && !gridY && opaque ? this._background : undefined;
    const single = this.singleLayer;
    if (!single) this.liveLayer.clear(live, this.dpr);
    this.painted = [];
    if (shown) {
      this.clip(ctx, rect);
      if (!single) this.clip(live, rect);
      for (const { series, pass } of drawable) {
        try {
          series.paintFull({ ...pass, ctx, backdrop }, single ? null : live);
        } catch (e) {
          console.warn("[chartkit] series draw failed", e);
        }
        this.painted.push(series);
        backdrop = undefined;
      }
      // one layer: the live parts over every series' static part, as their own canvas would lie
      if (single) {
        const device = scaledTransform(this.dpr, rect.top, this.domCanvas2DTop);
        for (const series of this.painted) {
          try {
            series.paintLiveList(ctx, device);
          } catch (e) {
            console.warn("[chartkit] series draw failed", e);
          }
        }
      }
      ctx.globalAlpha = 1;
      ctx.restore();
      if (!single) {
        live.globalAlpha = 1;
        live.restore();
      }
    }
    if (!single) this.liveLayer.note(this.painted.map((s) => s.liveList), rect);
    for (const a of this.xAxes) drawAxis(ctx, a, theme, this.labelSprites, this.dpr);
    for (const a of this.yAxes) drawAxis(ctx, a, theme, this.labelSprites, this.dpr);
    if (single && shown && this.annotations.asArray().some((a) => !a.isHidden)) {
      // the line state the series left behind is not the annotations' to inherit; set in place of
      // saving and restoring the whole state (which costs more than the lines): what is drawn after
      // the annotations sets what it uses
      ctx.lineJoin = "miter";
      ctx.lineCap = "butt";
      this.drawAnnotations(ctx);
    }
    this.fullPainted = shown;
    this.paintOverlay();
    this.lastRenderMs = performance.now() - t0;
    this.rendered.raiseEvent();
  }

  /**
   * The live layer and the top layer, when nothing else moved: automatic ranges are applied first,
   * and a range that moves (or a canvas size or a set of series that changed) makes it a full paint.
   */
  private paintLight(): void {
    const stale = !this.fullPainted || this.sizeChanged();
    const rangeLevel = stale
      ? RepaintLevel.None
      : this.absorb(() => {
          for (const a of this.xAxes) a.applyAutoRange();
          for (const a of this.yAxes) a.applyAutoRange();
        });
    const drawable = stale ? [] : this.drawableSeries();
    const seriesChanged = drawable.length !== this.painted.length || drawable.some((d, i) => d.series !== this.painted[i]);
    if (lightFrameLevel({ stale, rangeLevel, seriesChanged }) >= RepaintLevel.Full) {
      this.paintFull();
      return;
    }
    const live = this.liveLayer.context(this.dpr);
    if (!live) return;
    const rect = this._seriesViewRect;
    this.liveLayer.clear(live, this.dpr);
    this.clip(live, rect);
    for (const { series, pass } of drawable) {
      if (!series.hasLiveLayer) continue;
      try {
        series.paintLive({ ...pass, ctx: live });
      } catch (e) {
        console.warn("[chartkit] series draw failed", e);
      }
    }
    live.globalAlpha = 1;
    live.restore();
    this.liveLayer.note(this.painted.map((s) => s.liveList), rect);
    this.paintOverlay();
    this.rendered.raiseEvent();
  }

  private annotationPass(ann: AnnotationBase, into?: CanvasRenderingContext2D): AnnotationPass | undefined {
    // (a shared canvas holds the transform of the band painted last: the top layer's is the surface's)
    const ctx = into ?? (this.singleLayer && this.staticLayer instanceof Layer ? this.domCanvas2D : this.domCanvasOverlay).getContext("2d");
    if (!ctx) return undefined;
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

  /** Every shown annotation, one pass per pair of axes (many annotations share the same two). */
  private drawAnnotations(ctx: CanvasRenderingContext2D): void {
    const passes = new Map<string, AnnotationPass | undefined>();
    // neighbours mostly share their axes: the pass of the last pair is kept at hand
    let lastX: string | undefined;
    let lastY: string | undefined;
    let pass: AnnotationPass | undefined;
    // the x data values within a plot width of the view: annotations placed wholly outside are skipped
    let lo = -Infinity;
    let hi = Infinity;
    for (const ann of this.annotations.asArray()) {
      if (ann.isHidden) continue;
      if (ann.xAxisId !== lastX || ann.yAxisId !== lastY) {
        lastX = ann.xAxisId;
        lastY = ann.yAxisId;
        const key = `${lastX}\u0001${lastY}`;
        if (!passes.has(key)) passes.set(key, this.annotationPass(ann, ctx));
        pass = passes.get(key);
        if (pass) {
          const w = pass.rect.width;
          const a = pass.xCalc.getDataValue(-w);
          const b = pass.xCalc.getDataValue(2 * w);
          lo = a < b ? a : b;
          hi = a < b ? b : a;
          if (!(lo <= hi)) {
            lo = -Infinity;
            hi = Infinity;
          }
        }
      }
      if (!pass || !ann.mayShowBetween(lo, hi)) continue;
      try {
        ann.draw(pass);
      } catch (e) {
        console.warn("[chartkit] annotation draw failed", e);
      }
    }
  }

  /** The top layer: annotations (unless they are on the static one) and what the modifiers draw (the crosshair). */
  private paintOverlay(): void {
    if (this.cssW === 0 && !this.sizeCanvases()) return;
    const rect = this._seriesViewRect;
    const busy =
      rect.width > 0 &&
      rect.height > 0 &&
      ((!this.singleLayer && this.annotations.asArray().some((a) => !a.isHidden)) || this.chartModifiers.asArray().some((m) => m.isEnabled && m.drawsOverlay));
    // An empty top layer is hidden, so that the compositor has one layer less to blend.
    if (!busy) {
      this.fastLayer.show(false);
      return;
    }
    const ctx = this.fastLayer.context(this.dpr);
    if (!ctx) return;
    ctx.clearRect(0, 0, this.cssW, this.cssH);
    this.fastLayer.show(true);
    if (!this.singleLayer) this.drawAnnotations(ctx);
    for (const m of this.chartModifiers) if (m.isEnabled) m.drawOverlay(ctx);
  }

  /** Removes the canvases and listeners and deletes every series, axis, annotation and modifier. */
  delete(): void {
    if (this.isDeleted) return;
    this.isDeleted = true;
    this.scheduler.cancel();
    this.resizeObserver?.disconnect();
    this.input.dispose();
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
    for (const l of this.layers) l.remove();
  }
}
