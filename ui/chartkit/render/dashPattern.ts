// Dashed horizontal lines on whole device pixels, filled from a tile of one dash period. With the
// CPU rasteriser, stroking a dashed line cuts it into a path of hundreds of dashes each time;
// where every dash edge falls on a device pixel edge, the dashes cover whole pixels and filling
// the line's rectangle with the repeated tile gives the same pixels at a fraction of the cost.

/** Tiles by colour, dash pattern and device size; a handful of reference lines use a few. */
const tiles = new Map<string, CanvasPattern | null>();
const MAX_TILES = 64;

function tile(ctx: CanvasRenderingContext2D, color: string, dash: readonly number[], scale: number, height: number): CanvasPattern | null {
  const key = `${color}|${dash.join(",")}|${scale}|${height}`;
  let p = tiles.get(key);
  if (p !== undefined) return p;
  if (tiles.size >= MAX_TILES) tiles.clear();
  // a dash list of odd length repeats twice to make its period (as the canvas does)
  const steps = dash.length % 2 ? [...dash, ...dash] : dash;
  const period = steps.reduce((s, v) => s + v, 0) * scale;
  const c = document.createElement("canvas");
  c.width = period;
  c.height = height;
  const t = c.getContext("2d");
  p = null;
  if (t) {
    t.fillStyle = color;
    let x = 0;
    for (let i = 0; i < steps.length; i++) {
      const w = steps[i] * scale;
      if (i % 2 === 0) t.fillRect(x, 0, w, height);
      x += w;
    }
    p = ctx.createPattern(c, "repeat");
  }
  tiles.set(key, p);
  return p;
}

/**
 * Draws the dashed horizontal line from x0 to x1 at y (CSS pixels of the context's transform),
 * `width` thick, with butt ends and the dashes starting at x0, as `stroke()` would, when its
 * rectangle and every dash edge lie on whole device pixels; returns false (drawing nothing) when
 * they do not, or the context's transform is not a plain uniform scale and offset, or its dash
 * offset or line cap would change what the stroke draws. Leaves the context's state as it was.
 */
export function fillDashedRow(ctx: CanvasRenderingContext2D, x0: number, x1: number, y: number, width: number, color: string, dash: readonly number[]): boolean {
  if (dash.length === 0 || ctx.lineCap !== "butt" || ctx.lineDashOffset !== 0) return false;
  const m = ctx.getTransform();
  const s = m.a;
  if (!(s > 0) || m.b !== 0 || m.c !== 0 || m.d !== s) return false;
  const left = s * x0 + m.e;
  const right = s * x1 + m.e;
  const top = s * (y - width / 2) + m.f;
  const bottom = s * (y + width / 2) + m.f;
  if (!(right > left) || !(bottom > top)) return false;
  if (!Number.isInteger(left) || !Number.isInteger(right) || !Number.isInteger(top) || !Number.isInteger(bottom)) return false;
  for (const d of dash) if (!(d > 0) || !Number.isInteger(d * s)) return false;
  const p = tile(ctx, color, dash, s, bottom - top);
  if (!p) return false;
  // the tile's first dash at the line's left end, one tile pixel to a device pixel
  p.setTransform({ a: 1 / s, b: 0, c: 0, d: 1 / s, e: x0, f: y - width / 2 });
  const fill = ctx.fillStyle;
  ctx.fillStyle = p;
  ctx.fillRect(x0, y - width / 2, x1 - x0, width);
  ctx.fillStyle = fill;
  return true;
}
