// The surface's canvases, one per layer, stacked over its element: static (grid, axes, series), live
// (the forming bar of each series) and fast (crosshair, annotations).
import { Rect } from "../core";
import { Bounds, DrawList, addListBounds, emptyBounds } from "./drawList";

export type LayerName = "static" | "live" | "fast";

export class Layer {
  private _canvas: HTMLCanvasElement;
  /** The canvas's drawing context, asked for once: asking again converts the options every time. */
  private ctx: CanvasRenderingContext2D | null = null;
  private shown = true;
  private alpha = true;
  constructor(
    readonly name: LayerName,
    private readonly z: number,
  ) {
    this._canvas = this.make();
  }
  get canvas(): HTMLCanvasElement {
    return this._canvas;
  }
  private make(): HTMLCanvasElement {
    const c = document.createElement("canvas");
    c.style.cssText = `position:absolute;left:0;top:0;width:100%;height:100%;display:block;z-index:${this.z}`;
    c.dataset.chartLayer = this.name;
    return c;
  }
  /**
   * Whether the canvas keeps an alpha channel: one without composites faster, but only suits content
   * that covers it opaquely. The choice is made with the drawing context, so a change makes a new canvas.
   */
  setAlpha(alpha: boolean): void {
    if (alpha === this.alpha) return;
    this.alpha = alpha;
    const next = this.make();
    next.width = this._canvas.width;
    next.height = this._canvas.height;
    next.style.display = this._canvas.style.display;
    this._canvas.replaceWith(next);
    this._canvas = next;
    this.ctx = null;
  }
  /** Sizes the canvas in device pixels (which clears it). */
  resize(cssWidth: number, cssHeight: number, dpr: number): void {
    this._canvas.width = Math.max(1, Math.round(cssWidth * dpr));
    this._canvas.height = Math.max(1, Math.round(cssHeight * dpr));
  }
  /** The drawing context, scaled to CSS pixels. */
  context(dpr: number): CanvasRenderingContext2D | null {
    const ctx = this.ctx ?? (this.ctx = this._canvas.getContext("2d", { alpha: this.alpha }));
    ctx?.setTransform(dpr, 0, 0, dpr, 0, 0);
    return ctx;
  }
  /** Shows or hides the canvas: a hidden one costs the compositor nothing. */
  show(on: boolean): void {
    if (this.shown === on) return;
    this.shown = on;
    this._canvas.style.display = on ? "block" : "none";
  }
  remove(): void {
    this._canvas.remove();
  }
}

/** The live layer remembers where it drew, so that the next live paint clears only that. */
export class LiveLayer extends Layer {
  private held: Bounds = emptyBounds();
  /** Clears what the layer holds (with a pixel more on each side for antialiased edges). */
  clear(ctx: CanvasRenderingContext2D, dpr: number): void {
    const d = this.held;
    if (d.left > d.right) return;
    const x0 = Math.floor((d.left - 1) * dpr);
    const y0 = Math.floor((d.top - 1) * dpr);
    const x1 = Math.ceil((d.right + 1) * dpr);
    const y1 = Math.ceil((d.bottom + 1) * dpr);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(x0, y0, x1 - x0, y1 - y0);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.held = emptyBounds();
  }
  /** Records what the lists drew into the plot at `rect`; an empty layer is hidden. */
  note(lists: Iterable<DrawList | undefined>, rect: Rect): void {
    const d = emptyBounds();
    for (const list of lists) if (list && !list.isEmpty) addListBounds(list, rect.left, rect.top, d);
    // the layer is clipped to the plot
    d.left = Math.max(d.left, rect.left);
    d.top = Math.max(d.top, rect.top);
    d.right = Math.min(d.right, rect.right);
    d.bottom = Math.min(d.bottom, rect.bottom);
    this.held = d;
    this.show(d.left <= d.right && d.top <= d.bottom);
  }
  resize(cssWidth: number, cssHeight: number, dpr: number): void {
    super.resize(cssWidth, cssHeight, dpr);
    this.held = emptyBounds();
  }
}
