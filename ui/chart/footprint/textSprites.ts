// Cell numbers drawn from pre-rendered bitmaps: one per text, font, colour and
// effect (shadow, outline) at the canvas's pixel ratio, so a frame of thousands
// of cells copies bitmaps instead of shaping and blurring every text anew.
// Where no canvas can be made for a bitmap, texts are written directly.

export interface TextLook {
  font: string;
  color: string;
  shadow?: { color: string; blur: number };
  stroke?: { color: string; width: number };
}

interface Sprite {
  image: CanvasImageSource;
  /** css px: the bitmap's size, and the text's left edge and width inside it */
  w: number;
  h: number;
  pad: number;
  textW: number;
}

const MAX_SPRITES = 6000;

type Scratch2D = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

function makeCanvas(w: number, h: number): { canvas: OffscreenCanvas | HTMLCanvasElement; g: Scratch2D } | null {
  try {
    if (typeof OffscreenCanvas !== "undefined") {
      const c = new OffscreenCanvas(w, h);
      const g = c.getContext("2d");
      return g ? { canvas: c, g } : null;
    }
    if (typeof document !== "undefined") {
      const c = document.createElement("canvas");
      c.width = w;
      c.height = h;
      const g = c.getContext("2d");
      return g ? { canvas: c, g } : null;
    }
  } catch {
    // no canvas here: texts are written directly
  }
  return null;
}

export class TextSprites {
  private sprites = new Map<string, Sprite | null>();
  private measure: Scratch2D | null | undefined;
  private ratio = 0;
  /** Takes the pixel ratio of the context's transform; call once per paint, before `draw`. */
  begin(ctx: CanvasRenderingContext2D): void {
    const dpr = pixelRatio(ctx);
    if (dpr !== this.ratio) {
      this.sprites.clear();
      this.ratio = dpr;
    }
  }

  /** Writes `text` at (x, y), y being the text's middle, aligned as `align` says. */
  draw(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, align: CanvasTextAlign, look: TextLook): void {
    const dpr = this.ratio || 1;
    const key = `${look.font}\u0001${look.color}\u0001${look.shadow ? `${look.shadow.color}/${look.shadow.blur}` : ""}\u0001${look.stroke ? `${look.stroke.color}/${look.stroke.width}` : ""}\u0001${text}`;
    let s = this.sprites.get(key);
    if (s === undefined) {
      s = this.render(text, look, dpr);
      if (this.sprites.size >= MAX_SPRITES) this.sprites.clear();
      this.sprites.set(key, s);
    }
    if (s === null) return direct(ctx, text, x, y, align, look);
    const left = align === "center" ? x - s.textW / 2 : align === "right" || align === "end" ? x - s.textW : x;
    const dx = Math.round((left - s.pad) * dpr) / dpr;
    const dy = Math.round((y - s.h / 2) * dpr) / dpr;
    ctx.drawImage(s.image, dx, dy, s.w, s.h);
  }

  private render(text: string, look: TextLook, dpr: number): Sprite | null {
    if (this.measure === undefined) this.measure = makeCanvas(1, 1)?.g ?? null;
    const m = this.measure;
    if (!m) return null;
    m.font = look.font;
    const textW = m.measureText(text).width;
    const size = fontPx(look.font);
    const blur = look.shadow ? look.shadow.blur : 0;
    const pad = Math.ceil(1 + blur * 2 + (look.stroke ? look.stroke.width : 0));
    const w = Math.ceil(textW + 2 * pad);
    const h = Math.ceil(size * 1.3 + 2 * pad);
    const sw = Math.max(1, Math.ceil(w * dpr));
    const sh = Math.max(1, Math.ceil(h * dpr));
    const made = makeCanvas(sw, sh);
    if (!made) return null;
    const g = made.g;
    g.scale(dpr, dpr);
    g.font = look.font;
    g.textAlign = "left";
    g.textBaseline = "middle";
    if (look.shadow) {
      g.shadowColor = look.shadow.color;
      g.shadowBlur = look.shadow.blur * dpr;
    }
    if (look.stroke) {
      g.strokeStyle = look.stroke.color;
      g.lineWidth = look.stroke.width;
      g.strokeText(text, pad, h / 2);
    }
    g.fillStyle = look.color;
    g.fillText(text, pad, h / 2);
    // a bitmap is the cheapest source to copy from
    const c = made.canvas;
    const image = "transferToImageBitmap" in c ? c.transferToImageBitmap() : c;
    return { image, w: sw / dpr, h: sh / dpr, pad, textW };
  }
}

function pixelRatio(ctx: CanvasRenderingContext2D): number {
  try {
    const a = ctx.getTransform?.().a;
    return typeof a === "number" && a > 0 ? a : 1;
  } catch {
    return 1;
  }
}

const fontPx = (font: string): number => {
  const m = /(\d+(?:\.\d+)?)px/.exec(font);
  return m ? Number(m[1]) : 12;
};

function direct(ctx: CanvasRenderingContext2D, text: string, x: number, y: number, align: CanvasTextAlign, look: TextLook): void {
  ctx.save();
  ctx.font = look.font;
  ctx.textAlign = align;
  ctx.textBaseline = "middle";
  if (look.shadow) {
    ctx.shadowColor = look.shadow.color;
    ctx.shadowBlur = look.shadow.blur;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
  } else {
    ctx.shadowColor = "transparent";
    ctx.shadowBlur = 0;
  }
  if (look.stroke) {
    ctx.strokeStyle = look.stroke.color;
    ctx.lineWidth = look.stroke.width;
    ctx.strokeText(text, x, y);
  }
  ctx.fillStyle = look.color;
  ctx.fillText(text, x, y);
  ctx.restore();
}
