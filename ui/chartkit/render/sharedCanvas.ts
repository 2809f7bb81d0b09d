// One canvas for several surfaces stacked in a column: each paints its static layer into its own
// horizontal band, so that the browser records, rasterises and composites one canvas for them all.

/**
 * A band's place in device pixels: its left column and top row on whole pixels, and as many columns
 * and rows as a canvas of its own would have had.
 */
export function bandPlace(cssLeft: number, cssTop: number, cssWidth: number, cssHeight: number, dpr: number): { left: number; top: number; cols: number; rows: number } {
  return { left: Math.round(cssLeft * dpr), top: Math.round(cssTop * dpr), cols: Math.max(0, Math.round(cssWidth * dpr)), rows: Math.max(0, Math.round(cssHeight * dpr)) };
}

/**
 * Paints what lies between the bands on a canvas just sized (and cleared), in device pixels with no
 * transform: the canvas has no alpha channel (an opaque canvas composites faster and hides what lies
 * under it), so it shows what the host shows there itself.
 */
export type GapPainter = (ctx: CanvasRenderingContext2D, dpr: number) => void;

/** A canvas laid over a host element, opaque; it takes no pointer input. */
export class SharedCanvas {
  readonly canvas: HTMLCanvasElement;
  private ctx: CanvasRenderingContext2D | null = null;
  private cssW = -1;
  private cssH = -1;
  private dpr = 0;
  private sizeDirty = true;
  /** Counts the sizings of the canvas (each clears it): a band painted before the last one is gone. */
  private _generation = 0;
  /** The band whose clip the context holds (its state saved once under it). */
  private clipped: BandLayer | null = null;
  private readonly members = new Set<BandLayer>();
  private readonly observer?: ResizeObserver;

  constructor(
    readonly host: HTMLElement,
    private readonly paintGaps: GapPainter,
  ) {
    const c = document.createElement("canvas");
    c.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;display:block;z-index:0;pointer-events:none";
    c.dataset.chartLayer = "shared";
    if (getComputedStyle(host).position === "static") host.style.position = "relative";
    host.appendChild(c);
    this.canvas = c;
    if (typeof ResizeObserver !== "undefined") {
      this.observer = new ResizeObserver(() => {
        this.sizeDirty = true;
        for (const m of this.members) m.repaint();
      });
      this.observer.observe(host);
    }
  }

  get generation(): number {
    return this._generation;
  }

  /** A band for the surface whose element is `root` (inside the host); `repaint` asks the surface for a full paint. */
  band(root: HTMLElement, repaint: () => void): BandLayer {
    const b = new BandLayer(this, root, repaint);
    this.members.add(b);
    return b;
  }

  /** @internal */
  leave(b: BandLayer): void {
    if (!this.members.delete(b)) return;
    this.unclipBand(b);
    this.repaintAll();
  }

  /** Paints the gaps and every band again in the next frame (after a change of what the gaps show). */
  repaintAll(): void {
    this.cssW = -1;
    this.sizeDirty = true;
    for (const m of this.members) m.repaint();
  }

  /**
   * Sizes the canvas to the host when that changed, which clears it: every band but `b` is asked to
   * paint again.
   */
  fit(b: BandLayer, dpr: number): void {
    if (!this.sizeDirty && dpr === this.dpr && this.observer) return;
    this.sizeDirty = false;
    const w = this.host.clientWidth;
    const h = this.host.clientHeight;
    if (w === this.cssW && h === this.cssH && dpr === this.dpr) return;
    this.cssW = w;
    this.cssH = h;
    this.dpr = dpr;
    this.canvas.width = Math.max(1, Math.round(w * dpr));
    this.canvas.height = Math.max(1, Math.round(h * dpr));
    // sizing resets the context's state, the saved one with it
    this.clipped = null;
    this._generation++;
    const ctx = this.context();
    if (ctx) {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      this.paintGaps(ctx, dpr);
    }
    for (const m of this.members) if (m !== b) m.repaint();
  }

  /** The context clipped to the band of `b`. */
  clipTo(b: BandLayer): CanvasRenderingContext2D | null {
    const ctx = this.context();
    if (!ctx || this.clipped === b) return ctx;
    this.unclip();
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    ctx.rect(b.left, b.top, b.cols, b.rows);
    ctx.clip();
    this.clipped = b;
    return ctx;
  }

  private context(): CanvasRenderingContext2D | null {
    return this.ctx ?? (this.ctx = this.canvas.getContext("2d", { alpha: false }));
  }

  /** @internal Drops the clip of `b` (whose band moved), if the context holds it. */
  unclipBand(b: BandLayer): void {
    if (this.clipped === b) this.unclip();
  }

  private unclip(): void {
    if (this.clipped && this.ctx) this.ctx.restore();
    this.clipped = null;
  }

  /** The corner of the host's padding box (where the canvas lies) in CSS pixels of the page. */
  origin(): { left: number; top: number } {
    const r = this.host.getBoundingClientRect();
    return { left: r.left + this.host.clientLeft, top: r.top + this.host.clientTop };
  }

  remove(): void {
    this.observer?.disconnect();
    this.unclip();
    this.members.clear();
    this.canvas.remove();
  }
}

/**
 * The static layer of a surface painted into a band of a shared canvas: the band has the surface
 * element's size and lies at the element's place in the host.
 */
export class BandLayer {
  /** The band in device pixels of the shared canvas. */
  left = 0;
  top = 0;
  cols = 0;
  rows = 0;
  /** The canvas sizing the band was last painted on. */
  generation = -1;
  private cssW = 0;
  private cssH = 0;
  private placed = false;

  constructor(
    private readonly shared: SharedCanvas,
    private readonly root: HTMLElement,
    readonly repaint: () => void,
  ) {}

  get canvas(): HTMLCanvasElement {
    return this.shared.canvas;
  }
  /** The shared canvas is opaque whatever the surface's background. */
  setAlpha(_alpha: boolean): void {}
  /** Takes the surface's new size; the band is placed again at the next paint. */
  resize(cssWidth: number, cssHeight: number, _dpr: number): void {
    this.cssW = cssWidth;
    this.cssH = cssHeight;
    this.placed = false;
  }
  /** The context scaled to CSS pixels with the band's top left corner at the origin, clipped to the band. */
  context(dpr: number): CanvasRenderingContext2D | null {
    this.shared.fit(this, dpr);
    // a sizing of the host may come with a move of the element in it
    if (!this.placed || this.generation !== this.shared.generation) {
      const o = this.shared.origin();
      const r = this.root.getBoundingClientRect();
      const p = bandPlace(r.left - o.left, r.top - o.top, this.cssW, this.cssH, dpr);
      if (p.left !== this.left || p.top !== this.top || p.cols !== this.cols || p.rows !== this.rows) this.shared.unclipBand(this);
      Object.assign(this, p);
      this.placed = true;
      this.generation = this.shared.generation;
    }
    const ctx = this.shared.clipTo(this);
    ctx?.setTransform(dpr, 0, 0, dpr, this.left, this.top);
    return ctx;
  }
  show(_on: boolean): void {}
  /** Leaves the shared canvas: the gaps and the other bands are painted again. */
  remove(): void {
    this.shared.leave(this);
  }
}
