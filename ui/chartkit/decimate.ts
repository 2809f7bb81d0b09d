// Reduction of many points to what one pixel column can show. Pure functions over typed arrays.

/** Output of a min/max reduction: per kept point its pixel x, its value and its source index. */
export interface Reduced {
  px: Float64Array;
  value: Float64Array;
  index: Int32Array;
  count: number;
}

export function makeReduced(capacity = 1024): Reduced {
  return { px: new Float64Array(capacity), value: new Float64Array(capacity), index: new Int32Array(capacity), count: 0 };
}

function ensure(out: Reduced, n: number): void {
  if (out.px.length >= n) return;
  let cap = out.px.length;
  while (cap < n) cap *= 2;
  const px = new Float64Array(cap);
  const value = new Float64Array(cap);
  const index = new Int32Array(cap);
  px.set(out.px);
  value.set(out.value);
  index.set(out.index);
  out.px = px;
  out.value = value;
  out.index = index;
}

/**
 * Line decimation: for each pixel column (x pixel floored) keeps the smallest and the largest value,
 * in the order they occur, so every column's extremes survive. Columns holding one point keep it once.
 * NaN values are skipped. `scale` and `offset` turn an x value into a pixel.
 */
export function decimateMinMax(
  xs: ArrayLike<number>,
  ys: ArrayLike<number>,
  start: number,
  end: number,
  scale: number,
  offset: number,
  out: Reduced,
): Reduced {
  out.count = 0;
  ensure(out, 2 * Math.min(end - start, 1 << 20) + 4);
  let col = NaN;
  let minV = 0;
  let maxV = 0;
  let minI = -1;
  let maxI = -1;
  const flush = () => {
    if (minI < 0) return;
    ensure(out, out.count + 2);
    const first = minI <= maxI ? minI : maxI;
    const second = minI <= maxI ? maxI : minI;
    const k = out.count;
    out.px[k] = xs[first] * scale + offset;
    out.value[k] = ys[first];
    out.index[k] = first;
    out.count = k + 1;
    if (second !== first) {
      out.px[k + 1] = xs[second] * scale + offset;
      out.value[k + 1] = ys[second];
      out.index[k + 1] = second;
      out.count = k + 2;
    }
  };
  for (let i = start; i < end; i++) {
    const y = ys[i];
    if (y !== y) continue;
    const c = Math.floor(xs[i] * scale + offset);
    if (c !== col) {
      flush();
      col = c;
      minV = maxV = y;
      minI = maxI = i;
    } else {
      if (y < minV) {
        minV = y;
        minI = i;
      }
      if (y > maxV) {
        maxV = y;
        maxI = i;
      }
    }
  }
  flush();
  return out;
}

/** Per pixel column of a column series: the lowest and highest value and the index of the tallest. */
export interface ColumnBuckets {
  px: Float64Array;
  lo: Float64Array;
  hi: Float64Array;
  index: Int32Array;
  count: number;
}

export function makeColumnBuckets(capacity = 1024): ColumnBuckets {
  return { px: new Float64Array(capacity), lo: new Float64Array(capacity), hi: new Float64Array(capacity), index: new Int32Array(capacity), count: 0 };
}

/**
 * Column decimation: values falling into one pixel column merge into one bar from the lowest to the
 * highest value (each bar also reaching the zero line), keeping the index of the value farthest from zero.
 */
export function decimateColumns(
  xs: ArrayLike<number>,
  ys: ArrayLike<number>,
  start: number,
  end: number,
  scale: number,
  offset: number,
  out: ColumnBuckets,
): ColumnBuckets {
  out.count = 0;
  const need = end - start + 1;
  if (out.px.length < need) {
    const fresh = makeColumnBuckets(Math.max(need, out.px.length * 2));
    out.px = fresh.px;
    out.lo = fresh.lo;
    out.hi = fresh.hi;
    out.index = fresh.index;
  }
  let col = NaN;
  let k = -1;
  let best = -1;
  for (let i = start; i < end; i++) {
    const y = ys[i];
    if (y !== y) continue;
    const p = xs[i] * scale + offset;
    const c = Math.floor(p);
    if (c !== col) {
      col = c;
      k++;
      out.px[k] = p;
      out.lo[k] = Math.min(0, y);
      out.hi[k] = Math.max(0, y);
      out.index[k] = i;
      best = Math.abs(y);
    } else {
      if (y < out.lo[k]) out.lo[k] = y;
      if (y > out.hi[k]) out.hi[k] = y;
      if (Math.abs(y) > best) {
        best = Math.abs(y);
        out.index[k] = i;
      }
    }
  }
  out.count = k + 1;
  return out;
}

/** Candles merged per pixel column: first open, highest high, lowest low, last close. */
export interface OhlcBuckets {
  px: Float64Array;
  o: Float64Array;
  h: Float64Array;
  l: Float64Array;
  c: Float64Array;
  index: Int32Array;
  count: number;
}

export function makeOhlcBuckets(capacity = 1024): OhlcBuckets {
  return {
    px: new Float64Array(capacity),
    o: new Float64Array(capacity),
    h: new Float64Array(capacity),
    l: new Float64Array(capacity),
    c: new Float64Array(capacity),
    index: new Int32Array(capacity),
    count: 0,
  };
}

export function aggregateOhlc(
  xs: ArrayLike<number>,
  o: ArrayLike<number>,
  h: ArrayLike<number>,
  l: ArrayLike<number>,
  c: ArrayLike<number>,
  start: number,
  end: number,
  scale: number,
  offset: number,
  out: OhlcBuckets,
): OhlcBuckets {
  const need = end - start + 1;
  if (out.px.length < need) Object.assign(out, makeOhlcBuckets(Math.max(need, out.px.length * 2)));
  let col = NaN;
  let k = -1;
  for (let i = start; i < end; i++) {
    const p = xs[i] * scale + offset;
    const cc = Math.floor(p);
    if (cc !== col) {
      col = cc;
      k++;
      out.px[k] = p;
      out.o[k] = o[i];
      out.h[k] = h[i];
      out.l[k] = l[i];
      out.c[k] = c[i];
      out.index[k] = i;
    } else {
      if (h[i] > out.h[k]) out.h[k] = h[i];
      if (l[i] < out.l[k]) out.l[k] = l[i];
      out.c[k] = c[i];
      out.index[k] = i;
    }
  }
  out.count = k + 1;
  return out;
}
