// Tick placement, label providers and the text-measurement cache.

/** Major ticks at a "nice" step (1, 2 or 5 times a power of ten) for about `target` intervals. */
export function niceStep(span: number, target: number): number {
  if (!(span > 0) || !Number.isFinite(span)) return 1;
  const raw = span / Math.max(1, target);
  const p = Math.pow(10, Math.floor(Math.log10(raw)));
  const f = raw / p;
  const m = f <= 1 ? 1 : f <= 2 ? 2 : f <= 5 ? 5 : 10;
  return m * p;
}

export function ticksAt(min: number, max: number, step: number, shift = 0): number[] {
  const out: number[] = [];
  if (!(step > 0) || !(max > min)) return out;
  let v = Math.ceil((min + shift) / step) * step - shift;
  for (let i = 0; v <= max + step * 1e-9 && i < 1000; i++, v += step) out.push(v);
  return out;
}

export interface TickSet {
  major: number[];
  minor: number[];
  step: number;
}

export abstract class LabelProviderBase {
  /** Colour of the labels; falls back to the axis label style. */
  color?: string;
  /** Major step of the axis being drawn, set before its labels are formatted. */
  tickStep = 1;
  private cache = new Map<number, string>();
  private cacheStep = NaN;
  /** Formats a tick label. Assign a function to override. */
  formatLabel: (dataValue: number) => string = (v) => this.defaultFormat(v);
  /** Formats the crosshair's axis label. Assign a function to override. */
  formatCursorLabel: (dataValue: number) => string = (v) => this.formatLabel(v);
  protected abstract defaultFormat(v: number): string;
  abstract getTicks(min: number, max: number, pixels: number): TickSet;
  /** Tick label texts, cached per step so that panning formats only new ticks. */
  labelFor(v: number): string {
    if (this.cacheStep !== this.tickStep) {
      this.cache.clear();
      this.cacheStep = this.tickStep;
    }
    let s = this.cache.get(v);
    if (s === undefined) {
      s = this.formatLabel(v);
      if (this.cache.size > 2000) this.cache.clear();
      this.cache.set(v, s);
    }
    return s;
  }
  invalidateCache(): void {
    this.cache.clear();
  }
}

export interface NumericLabelProviderOptions {
  labelPrecision?: number;
  labelPrefix?: string;
  labelPostfix?: string;
}

export class NumericLabelProvider extends LabelProviderBase {
  labelPrecision?: number;
  labelPrefix: string;
  labelPostfix: string;
  constructor(options: NumericLabelProviderOptions = {}) {
    super();
    this.labelPrecision = options.labelPrecision;
    this.labelPrefix = options.labelPrefix ?? "";
    this.labelPostfix = options.labelPostfix ?? "";
  }
  protected defaultFormat(v: number): string {
    const digits =
      this.labelPrecision ?? Math.max(0, Math.min(10, -Math.floor(Math.log10(Math.abs(this.tickStep) || 1) + 1e-9)));
    const text = (Math.abs(v) < 1e-12 * Math.max(1, Math.abs(this.tickStep)) ? 0 : v).toFixed(digits);
    return `${this.labelPrefix}${text}${this.labelPostfix}`;
  }
  getTicks(min: number, max: number, pixels: number): TickSet {
    const step = niceStep(max - min, Math.max(2, pixels / 60));
    this.tickStep = step;
    return { major: ticksAt(min, max, step), minor: ticksAt(min, max, step / 5), step };
  }
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const DAY = 86400;
/** Time steps in seconds below a month. */
const TIME_STEPS = [
  1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 14400, 21600, 43200, DAY, 2 * DAY, 7 * DAY,
  14 * DAY,
];
const MONTH_STEPS = [1, 2, 3, 6, 12, 24, 60, 120];

const pad2 = (n: number) => (n < 10 ? `0${n}` : `${n}`);

export interface SmartDateLabelProviderOptions {
  dateOffset?: number;
}

/**
 * Labels for time axes in seconds. `dateOffset` (seconds) is added before the time is read in UTC,
 * so the chart passes its local offset to show local times. The label text depends on the tick step
 * and on what changes at the tick: a new year shows the year, a new day (or month) the date, else the time.
 */
export class SmartDateLabelProvider extends LabelProviderBase {
  dateOffset: number;
  constructor(options: SmartDateLabelProviderOptions = {}) {
    super();
    this.dateOffset = options.dateOffset ?? 0;
  }
  protected defaultFormat(v: number): string {
    const d = new Date((v + this.dateOffset) * 1000);
    const step = this.tickStep;
    const y = d.getUTCFullYear();
    const mo = d.getUTCMonth();
    const day = d.getUTCDate();
    const hh = d.getUTCHours();
    const mm = d.getUTCMinutes();
    const ss = d.getUTCSeconds();
    const startOfDay = hh === 0 && mm === 0 && ss === 0;
    if (step >= 28 * DAY) {
      return mo === 0 ? `${y}` : MONTHS[mo];
    }
    if (step >= DAY) {
      if (mo === 0 && day === 1) return `${y}`;
      return day === 1 ? MONTHS[mo] : `${day} ${MONTHS[mo]}`;
    }
    if (startOfDay) {
      if (mo === 0 && day === 1) return `${y}`;
      return `${day} ${MONTHS[mo]}`;
    }
    if (step < 60) return `${pad2(hh)}:${pad2(mm)}:${pad2(ss)}`;
    return `${pad2(hh)}:${pad2(mm)}`;
  }
  /** Full date and time, for the crosshair. */
  formatCursorLabel: (dataValue: number) => string = (v) => {
    const d = new Date((v + this.dateOffset) * 1000);
    return `${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]} ${d.getUTCFullYear()} ${pad2(d.getUTCHours())}:${pad2(d.getUTCMinutes())}`;
  };
  getTicks(min: number, max: number, pixels: number): TickSet {
    const span = max - min;
    const target = Math.max(2, pixels / 90);
    const raw = span / target;
    let step = TIME_STEPS.find((s) => s >= raw);
    if (step !== undefined) {
      this.tickStep = step;
      // Ticks land on whole local units: the offset shifts the grid.
      const shift = step >= 7 * DAY ? this.dateOffset + 3 * DAY : this.dateOffset; // weeks start on Monday
      const minorStep = TIME_STEPS[Math.max(0, TIME_STEPS.indexOf(step) - 2)];
      return { major: ticksAt(min, max, step, shift), minor: ticksAt(min, max, minorStep, shift), step };
    }
    const months = MONTH_STEPS.find((m) => m * 30 * DAY >= raw) ?? Math.ceil(raw / (365 * DAY)) * 12;
    step = months * 30 * DAY;
    this.tickStep = step;
    const major: number[] = [];
    const d0 = new Date((min + this.dateOffset) * 1000);
    let yy = d0.getUTCFullYear();
    let mm = Math.floor(d0.getUTCMonth() / months) * months;
    for (let i = 0; i < 500; i++) {
      const t = Date.UTC(yy, mm, 1) / 1000 - this.dateOffset;
      if (t > max) break;
      if (t >= min) major.push(t);
      mm += months;
      yy += Math.floor(mm / 12);
      mm %= 12;
    }
    return { major, minor: [], step };
  }
}

/** Measures text widths once per font and text. */
export class TextMeasureCache {
  private widths = new Map<string, number>();
  private ctx: CanvasRenderingContext2D | null = null;
  private font = "";
  measure(text: string, font: string): number {
    const key = `${font}\u0001${text}`;
    let w = this.widths.get(key);
    if (w === undefined) {
      if (!this.ctx) {
        const canvas = typeof document !== "undefined" ? document.createElement("canvas") : null;
        this.ctx = canvas?.getContext("2d") ?? null;
      }
      if (this.ctx) {
        if (this.font !== font) {
          this.ctx.font = font;
          this.font = font;
        }
        w = this.ctx.measureText(text).width;
      } else {
        w = text.length * 7;
      }
      if (this.widths.size > 8000) this.widths.clear();
      this.widths.set(key, w);
    }
    return w;
  }
}

export const textMeasure = new TextMeasureCache();

export interface TextSprite {
  /** The rendered text: a bitmap where the browser can make one at once, else a canvas. */
  canvas: CanvasImageSource;
  /** Size in CSS pixels. */
  w: number;
  h: number;
}

/**
 * Label texts rendered once into small images and stamped with drawImage afterwards: panning
 * draws the same few dozen labels again and again. Bitmaps are preferred to canvases, which the
 * browser would snapshot at every stamp; they are all drawn on one offscreen canvas, because a new
 * drawing context per label costs about ten times the drawing.
 */
export class TextSpriteCache {
  private sprites = new Map<string, TextSprite>();
  private scratch?: OffscreenCanvas | null;
  get(text: string, font: string, fontSize: number, color: string, dpr: number): TextSprite {
    const key = `${dpr}\u0001${font}\u0001${color}\u0001${text}`;
    let s = this.sprites.get(key);
    if (!s) {
      const w = Math.ceil(textMeasure.measure(text, font)) + 2;
      const h = Math.ceil(fontSize * 1.4);
      const cw = Math.max(1, Math.ceil(w * dpr));
      const ch = Math.max(1, Math.ceil(h * dpr));
      const draw = (g: CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D) => {
        g.scale(dpr, dpr);
        g.font = font;
        g.fillStyle = color;
        g.textBaseline = "middle";
        g.fillText(text, 1, h / 2);
      };
      let image: CanvasImageSource | undefined = this.bitmap(cw, ch, draw);
      if (!image) {
        const canvas = document.createElement("canvas");
        canvas.width = cw;
        canvas.height = ch;
        const g = canvas.getContext("2d");
        if (g) draw(g);
        image = canvas;
      }
      s = { canvas: image, w: cw / dpr, h: ch / dpr };
      if (this.sprites.size > 1500) this.sprites.clear();
      this.sprites.set(key, s);
    }
    return s;
  }
  /** Draws on the shared offscreen canvas, sized anew (which also resets its state), and takes its bitmap. */
  private bitmap(w: number, h: number, draw: (g: OffscreenCanvasRenderingContext2D) => void): ImageBitmap | undefined {
    if (this.scratch === undefined) this.scratch = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(1, 1) : null;
    const c = this.scratch;
    if (!c) return undefined;
    try {
      c.width = w;
      c.height = h;
      const g = c.getContext("2d");
      if (!g) return undefined;
      draw(g);
      return c.transferToImageBitmap();
    } catch {
      this.scratch = null; // an engine without 2D offscreen canvases: canvases it is
      return undefined;
    }
  }
}
