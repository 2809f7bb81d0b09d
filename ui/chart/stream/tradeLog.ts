// The kept trades of one series as a chunked log. A flush appends a few
// trades to a list that may hold millions; copying that list every 50 ms would
// cost more than everything else the stream does. A log is a list of segments
// over shared chunk arrays: each version is a new object (so a changed list has
// a new identity), but it shares every chunk it did not touch with the version
// before it. Appending writes into the last chunk only when no other version
// has grown it yet; trimming drops whole chunks and filters or shortens only
// the chunks at its edge.
import type { StreamTrade } from "./records";

const CHUNK = 4096;

interface Segment {
  /** Shared storage; this segment sees arr[start, end). Never written below `end`. */
  readonly arr: StreamTrade[];
  readonly start: number;
  readonly end: number;
  readonly minT: number;
  readonly maxT: number;
}

function bounds(arr: readonly StreamTrade[], start: number, end: number): { minT: number; maxT: number } {
  let minT = Infinity;
  let maxT = -Infinity;
  for (let i = start; i < end; i++) {
    const t = arr[i].t;
    if (t < minT) minT = t;
    if (t > maxT) maxT = t;
  }
  return { minT, maxT };
}

function segment(arr: StreamTrade[], start = 0, end = arr.length): Segment {
  return { arr, start, end, ...bounds(arr, start, end) };
}

export class TradeLog implements Iterable<StreamTrade> {
  static readonly EMPTY = new TradeLog([]);

  readonly length: number;
  private readonly segs: readonly Segment[];
  /** Index of the first trade of each segment. */
  private readonly offsets: number[];

  private constructor(segs: readonly Segment[]) {
    this.segs = segs;
    this.offsets = new Array(segs.length);
    let n = 0;
    for (let i = 0; i < segs.length; i++) {
      this.offsets[i] = n;
      n += segs[i].end - segs[i].start;
    }
    this.length = n;
  }

  static from(trades: readonly StreamTrade[]): TradeLog {
    return TradeLog.EMPTY.append(trades, -Infinity, Infinity);
  }

  /** The trade at index i (negative counts from the end), or undefined. */
  at(i: number): StreamTrade | undefined {
    if (i < 0) i += this.length;
    if (i < 0 || i >= this.length || !Number.isInteger(i)) return undefined;
    let lo = 0;
    let hi = this.segs.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (this.offsets[mid] <= i) lo = mid;
      else hi = mid - 1;
    }
    const s = this.segs[lo];
    return s.arr[s.start + i - this.offsets[lo]];
  }

  *[Symbol.iterator](): Iterator<StreamTrade> {
    for (const s of this.segs) for (let i = s.start; i < s.end; i++) yield s.arr[i];
  }

  /** Calls fn for every trade from index `from` on, oldest first; cheaper than iterating. */
  forEachFrom(from: number, fn: (trade: StreamTrade, index: number) => void): void {
    let index = 0;
    for (const s of this.segs) {
      const n = s.end - s.start;
      if (index + n <= from) {
        index += n;
        continue;
      }
      for (let i = s.start + Math.max(0, from - index); i < s.end; i++) fn(s.arr[i], index + i - s.start);
      index += n;
    }
  }

  /** The trades of [start, end) as a new array (indices as Array.prototype.slice reads them). */
  slice(start = 0, end = this.length): StreamTrade[] {
    const norm = (x: number) => (x < 0 ? Math.max(0, this.length + x) : Math.min(x, this.length));
    const a = norm(start);
    const b = norm(end);
    const out: StreamTrade[] = [];
    if (b <= a) return out;
    this.forEachFrom(a, (t, i) => {
      if (i < b) out.push(t);
    });
    return out;
  }

  toArray(): StreamTrade[] {
    return this.slice();
  }

  /**
   * This log followed by `trades`, keeping only trades later than `cutoffMs`
   * and of those the last `cap`; arrival order is kept. Costs the appended
   * trades, one chunk at each edge and one pointer per chunk.
   */
  append(trades: readonly StreamTrade[], cutoffMs: number, cap: number): TradeLog {
    const segs = this.segs.slice();
    let k = 0;
    while (k < trades.length) {
      const last = segs[segs.length - 1];
      let arr: StreamTrade[];
      let start = 0;
      if (last && last.end === last.arr.length && last.arr.length < CHUNK) {
        // nobody else has grown this chunk: extend it in place
        arr = last.arr;
        start = last.start;
        segs.pop();
      } else if (last && last.end - last.start < CHUNK) {
        // another version grew it: take a copy of the part this one sees
        arr = last.arr.slice(last.start, last.end);
        segs.pop();
      } else {
        arr = [];
      }
      const room = CHUNK - arr.length;
      for (let j = 0; j < room && k < trades.length; j++) arr.push(trades[k++]);
      segs.push(segment(arr, start, arr.length));
    }

    // the window: chunks wholly older go, chunks that straddle it are filtered
    let kept: Segment[] = [];
    for (const s of segs) {
      if (s.maxT <= cutoffMs) continue;
      if (s.minT > cutoffMs) {
        kept.push(s);
        continue;
      }
      const arr: StreamTrade[] = [];
      for (let i = s.start; i < s.end; i++) if (s.arr[i].t > cutoffMs) arr.push(s.arr[i]);
      kept.push(segment(arr));
    }

    // the cap: the oldest trades go
    let total = 0;
    for (const s of kept) total += s.end - s.start;
    let excess = total - cap;
    if (excess > 0) {
      let i = 0;
      while (i < kept.length) {
        const n = kept[i].end - kept[i].start;
        if (n > excess) break;
        excess -= n;
        i++;
      }
      kept = kept.slice(i);
      if (excess > 0) {
        const s = kept[0];
        kept[0] = segment(s.arr, s.start + excess, s.end);
      }
    }
    return new TradeLog(kept);
  }
}
