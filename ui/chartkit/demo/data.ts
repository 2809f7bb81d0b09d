// Deterministic sample data for the demo page and the benchmarks.

export function mulberry32(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export interface CandleColumns {
  x: Float64Array;
  o: Float64Array;
  h: Float64Array;
  l: Float64Array;
  c: Float64Array;
  v: Float64Array;
}

/** A random walk of `n` one-minute candles ending at a fixed time. */
export function makeCandles(n: number, seed = 7, interval = 60, start = 1_700_000_000): CandleColumns {
  const rnd = mulberry32(seed);
  const x = new Float64Array(n);
  const o = new Float64Array(n);
  const h = new Float64Array(n);
  const l = new Float64Array(n);
  const c = new Float64Array(n);
  const v = new Float64Array(n);
  let price = 30000;
  for (let i = 0; i < n; i++) {
    x[i] = start + i * interval;
    const open = price;
    const close = Math.max(100, open + (rnd() - 0.5) * 40);
    o[i] = open;
    c[i] = close;
    h[i] = Math.max(open, close) + rnd() * 15;
    l[i] = Math.min(open, close) - rnd() * 15;
    v[i] = 10 + rnd() * 90 + (rnd() < 0.05 ? 300 : 0);
    price = close;
  }
  return { x, o, h, l, c, v };
}

/** Rows of z values (row 0 = lowest price) with bands of resting size and a few empty cells. */
export function makeHeatmapRows(width: number, height: number, seed = 11): Float64Array[] {
  const rnd = mulberry32(seed);
  const rows: Float64Array[] = [];
  for (let r = 0; r < height; r++) {
    const row = new Float64Array(width);
    const band = Math.abs(Math.sin(r / 37)) * 60 + (r % 97 === 0 ? 200 : 0);
    for (let c = 0; c < width; c++) {
      row[c] = (r + c) % 151 === 0 ? NaN : band + rnd() * 40 + Math.abs(Math.sin(c / 53)) * 30;
    }
    rows.push(row);
  }
  return rows;
}
