import { describe, expect, it } from "vitest";
import { followRange, mergeLiveCandle } from "./liveMerge";
import type { ChartBar, StreamCandle } from "./types";

const live = (tSec: number, o: number, c: number, extra: Partial<StreamCandle> = {}): StreamCandle => ({
  open_time: tSec * 1000,
  open: o,
  high: Math.max(o, c) + 1,
  low: Math.min(o, c) - 1,
  close: c,
  volume: 3,
  close_time: tSec * 1000,
  is_closed: false,
  vb: 1,
  vs: 2,
  ...extra,
});
const T = 1_700_000_040; // a whole minute
const bars: ChartBar[] = [
  { x: T, o: 1, h: 2, l: 0, c: 1, tb: 4, ts: 5 },
  { x: T + 60.5, o: 1, h: 2, l: 0, c: 2, tb: 4, ts: 5 },
];

describe("live bar merge", () => {
  it("updates the bar less than a second away, keeping its own time and dropping its trade counts", () => {
    const r = mergeLiveCandle(bars, live(T + 60.4, 2, 3), "1m");
    expect(r.index).toBe(1);
    expect(r.bars[1]).toEqual({ x: T + 60.5, o: 2, h: 4, l: 1, c: 3, vb: 1, vs: 2 });
    expect(r.bars[0]).toBe(bars[0]);
    expect(bars[1].c).toBe(2);
  });

  it("appends a candle a second or more away from every bar", () => {
    const r = mergeLiveCandle(bars, live(T + 120, 3, 2), "1m");
    expect(r.index).toBe(-1);
    expect(r.bars.map((b) => b.x)).toEqual([T, T + 60.5, T + 120]);
    expect(r.previousLastX).toBe(T + 60.5);
  });

  it("puts a Thursday candle of a weekly chart on the Monday before it", () => {
    // 2024-01-04 (Thursday) 12:00 UTC; the week starts on Monday 2024-01-01
    const thursday = Date.UTC(2024, 0, 4, 12) / 1000;
    const monday = Date.UTC(2024, 0, 1) / 1000;
    const r = mergeLiveCandle([], live(thursday, 1, 2), "1w");
    expect(r.bars[0].x).toBe(monday);
  });

  it("follows the new bar only when the view showed the end", () => {
    expect(followRange({ min: 100, max: 700 }, 660, 720, 60)).toEqual({ min: 100, max: 780 });
    expect(followRange({ min: 100, max: 540 }, 660, 720, 60)).toBeNull();
    expect(followRange({ min: 100, max: 700 }, NaN, 720, 60)).toBeNull();
  });
});
