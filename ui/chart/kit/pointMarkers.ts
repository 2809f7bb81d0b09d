// Point-marker shapes drawn once into the kit's sprite canvas, and the factory
// that picks one by shape name. Angles count from straight up, clockwise.

import { BasePointMarker, CrossPointMarker, EPointMarkerType, type PointMarkerOptions, type TChartContext } from "../../chartkit";

const OUTLINE = "rgba(15,18,24,0.92)";

abstract class ShapeMarker extends BasePointMarker {
  type = EPointMarkerType.Custom;
  protected outline = OUTLINE;
  constructor(wasmContext: TChartContext | undefined, options: PointMarkerOptions = {}) {
    super(wasmContext, options);
  }
  protected finish(ctx: CanvasRenderingContext2D, stroke: string, t: number, fill: string, width = Math.max(1, t)): void {
    ctx.fillStyle = fill;
    ctx.fill();
    if (t > 0) {
      ctx.lineWidth = width;
      ctx.strokeStyle = stroke || this.outline;
      ctx.stroke();
    }
  }
  protected polygon(ctx: CanvasRenderingContext2D, points: [number, number][]): void {
    ctx.beginPath();
    points.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
    ctx.closePath();
  }
}

const centre = (ctx: CanvasRenderingContext2D) => [ctx.canvas.width / 2, ctx.canvas.height / 2] as const;

/** Vertices at radius r, the first straight up, `n` of them evenly spaced (or the given radii in turn). */
function ring(cx: number, cy: number, n: number, radii: number[]): [number, number][] {
  const out: [number, number][] = [];
  for (let i = 0; i < n; i++) {
    const a = (i * 2 * Math.PI) / n;
    const r = radii[i % radii.length];
    out.push([cx + r * Math.sin(a), cy - r * Math.cos(a)]);
  }
  return out;
}

export class CirclePointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    ctx.beginPath();
    ctx.arc(cx, cy, Math.max(2, Math.min(w, h) / 2 - Math.max(0.5, t) / 2), 0, Math.PI * 2);
    this.finish(ctx, stroke, t, fill);
  }
}

export class SquarePointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    const sw = Math.max(4, w - Math.max(1, t));
    const sh = Math.max(4, h - Math.max(1, t));
    ctx.beginPath();
    ctx.rect(cx - sw / 2, cy - sh / 2, sw, sh);
    this.finish(ctx, stroke, t, fill);
  }
}

export class DiamondPointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    const hx = w / 2 - t / 2;
    const hy = h / 2 - t / 2;
    this.polygon(ctx, [[cx, cy - hy], [cx + hx, cy], [cx, cy + hy], [cx - hx, cy]]);
    this.finish(ctx, stroke, t, fill);
  }
}

export class TriangleUpPointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    this.polygon(ctx, [[cx, cy - h / 2 + t / 2], [cx - w / 2 + t / 2, cy + h / 2 - t / 2], [cx + w / 2 - t / 2, cy + h / 2 - t / 2]]);
    this.finish(ctx, stroke, t, fill);
  }
}

export class TriangleDownPointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    this.polygon(ctx, [[cx, cy + h / 2 - t / 2], [cx - w / 2 + t / 2, cy - h / 2 + t / 2], [cx + w / 2 - t / 2, cy - h / 2 + t / 2]]);
    this.finish(ctx, stroke, t, fill);
  }
}

export class StarPointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    const r = Math.min(w, h) / 2 - t / 2;
    this.polygon(ctx, ring(cx, cy, 8, [r, 0.4 * r]));
    this.finish(ctx, stroke, t, fill);
  }
}

export class HexagonPointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    this.polygon(ctx, ring(cx, cy, 6, [Math.min(w, h) / 2 - t / 2]));
    this.finish(ctx, stroke, t, fill);
  }
}

export class PentagonPointMarker extends ShapeMarker {
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    this.polygon(ctx, ring(cx, cy, 5, [Math.min(w, h) / 2 - t / 2]));
    this.finish(ctx, stroke, t, fill);
  }
}

export class PlusPointMarker extends ShapeMarker {
  protected outline = "rgba(15,18,24,0.9)";
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    const [cx, cy] = centre(ctx);
    const r = Math.min(w, h) / 2 - t / 2;
    const e = Math.max(1.4, t);
    const cross = () => {
      ctx.beginPath();
      ctx.moveTo(cx - r, cy);
      ctx.lineTo(cx + r, cy);
      ctx.moveTo(cx, cy - r);
      ctx.lineTo(cx, cy + r);
    };
    ctx.lineCap = "round";
    cross();
    ctx.lineWidth = e;
    ctx.strokeStyle = fill;
    ctx.stroke();
    cross();
    ctx.lineWidth = Math.max(0.8, 0.55 * e);
    ctx.strokeStyle = stroke || this.outline;
    ctx.stroke();
  }
}

function arrow(ctx: CanvasRenderingContext2D, w: number, h: number, dir: 1 | -1): [number, number][] {
  const [cx, cy] = centre(ctx);
  const W = Math.max(6, w);
  const H = Math.max(6, h);
  const s = H / 2;
  const l = Math.max(3, 0.28 * W);
  // dir 1 points up: the tip above the centre
  const y = (k: number) => cy - dir * k * s;
  return [
    [cx, y(1)],
    [cx - W / 2, y(0.02)],
    [cx - l / 2, y(0.02)],
    [cx - l / 2, y(-0.92)],
    [cx + l / 2, y(-0.92)],
    [cx + l / 2, y(0.02)],
    [cx + W / 2, y(0.02)],
  ];
}

export class ArrowUpPointMarker extends ShapeMarker {
  protected outline = "rgba(15,18,24,0.95)";
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    ctx.save();
    this.polygon(ctx, arrow(ctx, w, h, 1));
    this.finish(ctx, stroke, t, fill, Math.max(1.5, t));
    ctx.restore();
  }
}

export class ArrowDownPointMarker extends ShapeMarker {
  protected outline = "rgba(15,18,24,0.95)";
  drawSprite(ctx: CanvasRenderingContext2D, w: number, h: number, stroke: string, t: number, fill: string): void {
    ctx.save();
    this.polygon(ctx, arrow(ctx, w, h, -1));
    this.finish(ctx, stroke, t, fill, Math.max(1.5, t));
    ctx.restore();
  }
}

type MarkerClass = new (ctx: TChartContext | undefined, o?: PointMarkerOptions) => BasePointMarker;

const SHAPES: Record<string, MarkerClass> = {
  arrowUp: ArrowUpPointMarker,
  arrowDown: ArrowDownPointMarker,
  triangleUp: TriangleUpPointMarker,
  triangleDown: TriangleDownPointMarker,
  square: SquarePointMarker,
  cross: CrossPointMarker,
  diamond: DiamondPointMarker,
  star: StarPointMarker,
  hexagon: HexagonPointMarker,
  pentagon: PentagonPointMarker,
  plus: PlusPointMarker,
};

export function createPointMarker(wasmContext: TChartContext | undefined, shape: string | undefined, options: PointMarkerOptions = {}): BasePointMarker {
  const Cls = (shape && Object.hasOwn(SHAPES, shape) ? SHAPES[shape] : undefined) ?? CirclePointMarker;
  return new Cls(wasmContext, options);
}
