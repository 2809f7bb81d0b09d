import { describe, expect, it } from "vitest";
import { NumberRange, NumericAxis } from "../../chartkit";
import {
  PublicationGuard,
  RangeReporter,
  ZoomLock,
  candleFallbackFor,
  compactBarsFor,
  crosshairDash,
  firstVisibleRange,
  resizedRange,
  volumeColumns,
  volumeFills,
  volumeGrowBy,
  withOpacityHex,
  type Scheduler,
} from "./surfaceModel";
import type { ChartBar } from "./types";

const barsOf = (n: number, iv: number, low = (i: number) => 100 + i, high = (i: number) => 110 + i): ChartBar[] =>
  Array.from({ length: n }, (_, i) => ({ x: 1_000_000 + i * iv, o: low(i) + 2, h: high(i), l: low(i), c: low(i) + 3 }));

describe("first visible range", () => {
  it("shows the last 97 bars: from 1 % of their span before the first to 10 % after the last", () => {
    const bars = barsOf(300, 60);
    const r = firstVisibleRange(bars, 60, undefined, false);
    const first = bars[203].x;
    const last = bars[299].x;
    const span = 96 * 60;
    expect(r.reused).toBe(false);
    expect(r.x.min).toBeCloseTo(first - 0.01 * span);
    expect(r.x.max).toBeCloseTo(last + 0.1 * span);
    const low = 100 + 203;
    const high = 110 + 299;
    expect(r.y.min).toBeCloseTo(low - 0.05 * (high - low));
    expect(r.y.max).toBeCloseTo(high + 0.05 * (high - low));
  });

  it("shows one bar from 0.96 intervals before to 9.6 after, a flat bar padded by 1", () => {
    const flat = [{ x: 5000, o: 10, h: 10, l: 10, c: 10 }];
    const r = firstVisibleRange(flat, 60, undefined, false);
    expect(r.x.min).toBeCloseTo(5000 - 0.96 * 60);
    expect(r.x.max).toBeCloseTo(5000 + 9.6 * 60);
    expect(r.y).toEqual({ min: 9, max: 11 });
  });

  const bars = barsOf(300, 60);
  const first = bars[203].x;
  const last = bars[299].x;
  it.each([
    ["overlapping the window by exactly two intervals", { x: { min: last - 120, max: last + 600 }, y: { min: 350, max: 420 } }, { min: last - 120, max: last + 30 }],
    ["starting before the window", { x: { min: first - 6000, max: first + 600 }, y: { min: 250, max: 420 } }, { min: first - 30, max: first + 600 }],
  ])("reuses a saved range %s", (_n, saved, x) => {
    const r = firstVisibleRange(bars, 60, saved, false);
    expect(r.reused).toBe(true);
    expect(r.x).toEqual(x);
    expect(r.y).toEqual(saved.y);
  });

  it.each([
    ["overlapping by less than two intervals", { x: { min: last - 119, max: last + 600 }, y: { min: 350, max: 420 } }],
    ["with a price band above the window", { x: { min: first, max: last }, y: { min: 500, max: 600 } }],
    ["with a price band below the window", { x: { min: first, max: last }, y: { min: 0, max: 300 } }],
    ["with y.min at y.max", { x: { min: first, max: last }, y: { min: 350, max: 350 } }],
    ["ending before the window", { x: { min: 0, max: first }, y: { min: 350, max: 420 } }],
  ])("ignores a saved range %s", (_n, saved) => expect(firstVisibleRange(bars, 60, saved, false).reused).toBe(false));

  it("a TPO chart never reuses a saved range and starts 7.7 days back, or at the first bar", () => {
    const hourly = barsOf(300, 3600);
    const saved = { x: { min: hourly[250].x, max: hourly[299].x }, y: { min: 300, max: 400 } };
    const r = firstVisibleRange(hourly, 3600, saved, true);
    expect(r.reused).toBe(false);
    const start = hourly.find((b) => b.x >= hourly[299].x - 665_280)!.x;
    expect(r.x.min).toBeCloseTo(start - 0.01 * (hourly[299].x - start));
    const short = barsOf(10, 3600);
    expect(firstVisibleRange(short, 3600, undefined, true).x.min).toBeCloseTo(short[0].x - 0.01 * 9 * 3600);
  });
});

describe("zoom lock", () => {
  it("undoes a change of the span and moves along with a pan", () => {
    const axis = new NumericAxis(undefined, { visibleRange: new NumberRange(0, 100) });
    const lock = new ZoomLock();
    lock.take({ min: 0, max: 100 }, null);
    const seen: string[] = [];
    axis.visibleRangeChanged.subscribe(({ visibleRange: r }) => {
      const verdict = lock.judge("x", { min: r.min, max: r.max });
      seen.push(`${verdict} ${r.min}..${r.max}`);
      if (verdict === "revert") {
        lock.reverting = true;
        axis.visibleRange = new NumberRange(lock.x!.min, lock.x!.max);
        lock.reverting = false;
      }
    });
    axis.visibleRange = new NumberRange(10, 60); // a wheel zoom
    axis.visibleRange = new NumberRange(20, 120); // a pan
    axis.visibleRange = new NumberRange(20, 120.00001); // within the tolerance
    expect(seen).toEqual(["revert 10..60", "ignore 0..100", "accept 20..120", "accept 20..120.00001"]);
    expect([axis.visibleRange.min, axis.visibleRange.max]).toEqual([20, 120.00001]);
    expect(lock.x).toEqual({ min: 20, max: 120.00001 });
    lock.release();
    expect(lock.judge("x", { min: 0, max: 5 })).toBe("accept");
  });
});

function fakeScheduler() {
  let now = 0;
  const timers: { at: number; fn: () => void; id: number }[] = [];
  const frames: { fn: () => void; id: number }[] = [];
  let id = 0;
  const s: Scheduler & { advance(ms: number): void; frame(): void; pendingFrames(): number } = {
    setTimeout: (fn, ms) => {
      timers.push({ at: now + ms, fn, id: ++id });
      return id;
    },
    clearTimeout: (h) => {
      const i = timers.findIndex((t) => t.id === h);
      if (i >= 0) timers.splice(i, 1);
    },
    requestAnimationFrame: (fn) => {
      frames.push({ fn, id: ++id });
      return id;
    },
    cancelAnimationFrame: (h) => {
      const i = frames.findIndex((f) => f.id === h);
      if (i >= 0) frames.splice(i, 1);
    },
    advance(ms) {
      now += ms;
      for (const t of timers.filter((t) => t.at <= now)) {
        timers.splice(timers.indexOf(t), 1);
        t.fn();
      }
    },
    frame() {
      for (const f of frames.splice(0)) f.fn();
    },
    pendingFrames: () => frames.length,
  };
  return s;
}

describe("publication guard", () => {
  const rect = (w: number) => ({ left: 0, top: 0, width: w, height: 100 });
  const pub = (w: number) => ({ x: { min: 0, max: 10 }, y: { min: 0, max: 1 }, rect: rect(w) });

  it("publishes once per frame what the last render showed, and nothing for an unchanged render", () => {
    const s = fakeScheduler();
    const out: unknown[] = [];
    const g = new PublicationGuard((c) => out.push(c), s);
    expect(g.observe(pub(100))).toBe(true);
    expect(g.observe(pub(101))).toBe(true);
    expect(s.pendingFrames()).toBe(1);
    s.frame();
    expect(out).toEqual([{ x: { min: 0, max: 10 }, y: { min: 0, max: 1 }, rect: rect(101) }]);
    expect(g.observe(pub(101))).toBe(false);
    expect(s.pendingFrames()).toBe(0);
  });

  it("stops after 8 changing publications and resumes after 200 ms of quiet or on user input", () => {
    const s = fakeScheduler();
    let count = 0;
    const g = new PublicationGuard(() => count++, s);
    for (let i = 0; i < 12; i++) {
      g.observe(pub(100 + i));
      s.frame();
    }
    expect(count).toBe(8);
    expect(g.tripped).toBe(true);
    s.advance(200);
    expect(g.tripped).toBe(false);
    s.frame();
    expect(count).toBe(9);
    for (let i = 0; i < 12; i++) {
      g.observe(pub(300 + i));
      s.frame();
    }
    expect(count).toBe(16);
    g.reset();
    s.frame();
    expect(count).toBe(17);
  });
});

describe("range reports", () => {
  it("reports once, 200 ms after the last change, and at once on flush", () => {
    const s = fakeScheduler();
    const reported: number[] = [];
    let max = 10;
    const r = new RangeReporter(() => ({ x: { min: 0, max }, y: { min: 0, max: 1 } }), (v) => reported.push(v.x.max), s);
    r.schedule();
    s.advance(150);
    max = 11;
    r.schedule();
    s.advance(150);
    expect(reported).toEqual([]);
    s.advance(50);
    expect(reported).toEqual([11]);
    r.schedule();
    r.flush({ x: { min: 0, max: 99 }, y: { min: 0, max: 1 } });
    s.advance(500);
    expect(reported).toEqual([11, 99]);
  });
});

describe("display decision", () => {
  const d = { presetId: "bid-ask", clusterEnabled: true, visibleXRange: { min: 0, max: 60 * 20 }, plotWidth: 1000, containerWidth: 1000, intervalSec: 60, minBarWidth: 22 };
  it.each([
    ["the candles preset", { presetId: "candles" }, true],
    ["clusters off", { clusterEnabled: false }, true],
    ["no visible range", { visibleXRange: null }, true],
    ["a plot narrower than 10 px", { plotWidth: 9, containerWidth: 9 }, true],
    // 20 bars over 1000 px: 46 px per bar
    ["46 px per bar against a 22 px minimum (30 applies)", {}, false],
    ["46 px per bar against 60 (50 applies)", { minBarWidth: 60 }, true],
    ["30 bars: 30.7 px per bar", { visibleXRange: { min: 0, max: 60 * 30 } }, false],
    ["31 bars: 29.7 px per bar", { visibleXRange: { min: 0, max: 60 * 31 } }, true],
  ])("compact bars with %s", (_n, over, compact) => expect(compactBarsFor({ ...d, ...over })).toBe(compact));

  it("falls back to candles when bars are narrow or cluster rows are missing or not ready", () => {
    const base = { surfaceReady: true, tpoOnly: false, compactBars: false, presetId: "bid-ask", clusterEnabled: true, hasClusterRows: true, bootstrapReady: true };
    expect(candleFallbackFor(base)).toBe(false);
    expect(candleFallbackFor({ ...base, compactBars: true })).toBe(true);
    expect(candleFallbackFor({ ...base, hasClusterRows: false })).toBe(true);
    expect(candleFallbackFor({ ...base, bootstrapReady: false })).toBe(true);
    expect(candleFallbackFor({ ...base, compactBars: true, tpoOnly: true })).toBe(false);
    expect(candleFallbackFor({ ...base, compactBars: true, surfaceReady: false })).toBe(false);
  });
});

describe("volume columns and small rules", () => {
  it.each([
    [80, 1],
    [2, 19],
    [20, 4],
    [undefined, 4],
  ])("heightPercent %s grows the volume axis by %s", (h, g) => expect(volumeGrowBy(h)).toBe(g));

  it.each([
    [0.35, "59"],
    [1, "ff"],
    [0, "00"],
  ])("opacity %s is alpha %s", (o, hex) => expect(withOpacityHex("#112233", o)).toBe(`#112233${hex}`));

  it("takes the theme colours or its own", () => {
    expect(volumeFills({ opacity: 1 }, "#0000aa", undefined)).toEqual({ up: "#0000aaff", down: "#ef4444ff" });
    expect(volumeFills({ useThemeColors: false, upColor: "#010101", downColor: "#020202", opacity: 0 }, "#0000aa", "#aa0000")).toEqual({ up: "#01010100", down: "#02020200" });
  });

  it("puts each volume in one list and 0 in the other", () => {
    const c = volumeColumns([
      { x: 1, o: 1, c: 2, v: 5 },
      { x: 2, o: 2, c: 1, v: 3 },
      { x: 3, o: 1, c: 1, v: NaN },
    ]);
    expect(c.up).toEqual({ x: [1, 2], y: [5, 0] });
    expect(c.down).toEqual({ x: [1, 2], y: [0, 3] });
  });

  it("keeps the right edge on resize and halves the span with the width", () => {
    expect(resizedRange({ min: 100, max: 200 }, 800, 400)).toEqual({ min: 150, max: 200 });
  });

  it.each([
    ["dot", [2, 4]],
    ["dash", [6, 4]],
    ["solid", undefined],
    ["zigzag", undefined],
  ])("crosshair %s", (t, dash) => expect(crosshairDash(t)).toEqual(dash));
});
