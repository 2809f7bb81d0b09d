// Point markers: drawn once into a sprite and stamped at every point.
import { EPointMarkerType, TChartContext } from "../core";

export interface PointMarkerOptions {
  width?: number;
  height?: number;
  fill?: string;
  stroke?: string;
  strokeThickness?: number;
}

/** A marker drawn once into a sprite and stamped at every point. */
export class BasePointMarker {
  type: EPointMarkerType = EPointMarkerType.Custom;
  width: number;
  height: number;
  fill: string;
  stroke: string;
  strokeThickness: number;
  private sprite?: HTMLCanvasElement;
  private spriteKey = "";
  constructor(_context: TChartContext | undefined, options: PointMarkerOptions = {}) {
    this.width = options.width ?? 8;
    this.height = options.height ?? 8;
    this.fill = options.fill ?? "#ffffff";
    this.stroke = options.stroke ?? "";
    this.strokeThickness = options.strokeThickness ?? 1;
  }
  /** Draws the marker into the sprite canvas around its centre (sizes in sprite pixels). */
  drawSprite(
    _context: CanvasRenderingContext2D,
    _spriteWidth: number,
    _spriteHeight: number,
    _stroke: string,
    _strokeThickness: number,
    _fill: string,
  ): void {}
  /** Forgets the sprite so that it is drawn again with the current properties. */
  invalidateCache(): void {
    this.sprite = undefined;
  }
  /** The sprite canvas (device pixels) and its size in CSS pixels. */
  getSprite(dpr: number): { canvas: HTMLCanvasElement; w: number; h: number } {
    const key = `${dpr}|${this.width}|${this.height}|${this.fill}|${this.stroke}|${this.strokeThickness}`;
    const pad = Math.ceil(this.strokeThickness) + 2;
    const w = this.width + 2 * pad;
    const h = this.height + 2 * pad;
    if (!this.sprite || this.spriteKey !== key) {
      const c = document.createElement("canvas");
      c.width = Math.max(1, Math.ceil(w * dpr));
      c.height = Math.max(1, Math.ceil(h * dpr));
      const g = c.getContext("2d");
      if (g) this.drawSprite(g, this.width * dpr, this.height * dpr, this.stroke, this.strokeThickness * dpr, this.fill);
      this.sprite = c;
      this.spriteKey = key;
    }
    return { canvas: this.sprite, w: this.sprite.width / dpr, h: this.sprite.height / dpr };
  }
  delete(): void {
    this.sprite = undefined;
  }
}

export class EllipsePointMarker extends BasePointMarker {
  type = EPointMarkerType.Ellipse;
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const cx = ctx.canvas.width / 2;
    const cy = ctx.canvas.height / 2;
    ctx.beginPath();
    ctx.ellipse(cx, cy, Math.max(0.5, w / 2 - t / 2), Math.max(0.5, h / 2 - t / 2), 0, 0, Math.PI * 2);
    ctx.fillStyle = fill;
    ctx.fill();
    if (t > 0 && stroke) {
      ctx.lineWidth = t;
      ctx.strokeStyle = stroke;
      ctx.stroke();
    }
  }
}

export class CrossPointMarker extends BasePointMarker {
  type = EPointMarkerType.Cross;
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const cx = ctx.canvas.width / 2;
    const cy = ctx.canvas.height / 2;
    ctx.beginPath();
    ctx.moveTo(cx - w / 2, cy - h / 2);
    ctx.lineTo(cx + w / 2, cy + h / 2);
    ctx.moveTo(cx + w / 2, cy - h / 2);
    ctx.lineTo(cx - w / 2, cy + h / 2);
    ctx.lineWidth = Math.max(1, t);
    ctx.strokeStyle = stroke || fill;
    ctx.stroke();
  }
}
