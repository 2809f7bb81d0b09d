import { describe, expect, it } from "vitest";
import type { ChartBar, HeatmapRow } from "../chart/helpers";
import {
  buildHeatmapMatrix,
  computeBookDepthSums,
  formatHeatmapValue,
  heatmapGradientStops,
  heatmapScaleColor,
  heatmapScaleStops,
  layerSettings,
  matrixRows,
  sampleSize,
  sliderClick,
  sliderPositions,
  sliderProps,
  sliderValueAt,
  tooltipTable,
  touchFraction,
  withSliderChange,
} from "./heatmapModel";

const snap = (t: number, s: number[], extra: Partial<HeatmapRow> = {}): HeatmapRow => ({ t, pg: 10, s, lp: 120, si: 2, minp: 100, maxp: 100 + (s.length - 1) * 10, ...extra });
const bar = (x: number, o: number, h: number, l: number, c: number): ChartBar => ({ x, o, h, l, c });
/** the cells of one price row, four a bar */
const rowOf = (m: NonNullable<ReturnType<typeof buildHeatmapMatrix>>, price: number) => {
  const r = Math.round((price - m.yStart) / m.yStep);
  return Array.from(m.z.subarray(r * m.width, (r + 1) * m.width));
};
const N = NaN;

describe("matrix rows", () => {
  it.each([
    // minP, maxP, step -> step, yStart, rows
    [50_005, 150_055, 10, 80, 50_000, 1300],
    [100, 140, 10, 10, 100, 50],
    [100, 20_100, 10, 10, 100, 2000],
    [100, 20_110, 10, 20, 100, 1050],
  ])("%d..%d step %d", (lo, hi, step, s, y0, rows) => {
    expect(matrixRows(lo, hi, step)).toEqual({ step: s, yStart: y0, rows });
  });

  it("the worked range gives 10,005 levels coarsened to step 80 and 1,300 rows from 50,000", () => {
    const levels = new Array(10_005).fill(1);
    const m = buildHeatmapMatrix([snap(60, levels, { minp: 50_005, maxp: 150_055 })], [bar(60, 1, 1, 1, 1)], "1m")!;
    expect([m.yStep, m.yStart, m.height, m.width, m.xStart, m.xStep]).toEqual([80, 50_000, 1300, 4, 30, 15]);
  });
});

describe("matrix build", () => {
  const I = "1m";
  it("stops without a usable first record, visible bars or any snapshot of a visible bar", () => {
    const b = [bar(60, 110, 111, 109, 110)];
    expect(buildHeatmapMatrix([], b, I)).toBeNull();
    expect(buildHeatmapMatrix([snap(60, [])], b, I)).toBeNull();
    expect(buildHeatmapMatrix([snap(60, [1], { pg: 0 })], b, I)).toBeNull();
    expect(buildHeatmapMatrix([snap(60, [1])], [], I)).toBeNull();
    expect(buildHeatmapMatrix([snap(600, [1])], b, I)).toBeNull();
  });

  it("keeps the newest snapshot of each bar, leaves a bar without one empty and its flags alone", () => {
    const bars = [bar(60, 200, 201, 199, 200), bar(120, 200, 201, 199, 200), bar(180, 200, 201, 199, 200)];
    const m = buildHeatmapMatrix([snap(61, [5, 5, 5]), snap(65, [7, 7, 7]), snap(185, [9, 9, 9])], bars, I)!;
    expect(m.layout.candleXs).toEqual([60, 120, 180]);
    expect(m.layout.snaps.map((s) => s?.t ?? null)).toEqual([60, null, 180]);
    expect(rowOf(m, 110)).toEqual([7, 7, 7, 7, N, N, N, N, 9, 9, 9, 9]);
    expect(m.observedPeak).toBe(9);
  });

  it("cuts a consumed level after its hit column and keeps it hidden until it refills", () => {
    // a rising bar 100 -> 130 through the level 120: touch 0.3 + 20/30*0.4 = 0.567, hit column 2
    const bars = [bar(60, 100, 130, 100, 130), bar(120, 130, 131, 129, 130), bar(180, 130, 131, 129, 130), bar(240, 130, 131, 129, 130)];
    const book = (v: number) => [0, 0, v, 0];
    const m = buildHeatmapMatrix([snap(60, book(100)), snap(120, book(10)), snap(180, book(40)), snap(240, book(60))], bars, I)!;
    // bar 2 holds 40 (not above half of 100): hidden; bar 3 holds 60: shown again
    expect(rowOf(m, 120)).toEqual([100, 100, 100, N, N, N, N, N, N, N, N, N, 60, 60, 60, 60]);
  });

  it("draws a partly taken level with its remaining size and counts the last bar's levels as consumed", () => {
    const bars = [bar(60, 100, 130, 100, 130), bar(120, 130, 131, 129, 130)];
    const m = buildHeatmapMatrix([snap(60, [0, 0, 100, 50]), snap(120, [0, 0, 50, 50])], bars, I)!;
    expect(rowOf(m, 120)).toEqual([50, 50, 50, 50, 50, 50, 50, 50]);
    // the last bar touches 130 (level 3) and has no next snapshot: cut at its hit column
    const hit = Math.floor(touchFraction(130, bars[1]) * 4);
    expect(rowOf(m, 130).slice(4)).toEqual([0, 1, 2, 3].map((c) => (c > hit ? N : 50)));
  });

  it("applies the low cut and asks 1.5 x low to show a consumed level again", () => {
    const bars = [bar(60, 100, 130, 100, 130), bar(120, 130, 131, 129, 130), bar(180, 130, 131, 129, 130)];
    const m = buildHeatmapMatrix([snap(60, [3, 0, 100]), snap(120, [0, 0, 10]), snap(180, [0, 0, 70])], bars, I, 50)!;
    expect(rowOf(m, 100).every((v) => Number.isNaN(v))).toBe(true);
    expect(rowOf(m, 120).slice(8)).toEqual([N, N, N, N]);
    const m2 = buildHeatmapMatrix([snap(60, [0, 0, 100]), snap(120, [0, 0, 10]), snap(180, [0, 0, 80])], bars, I, 50)!;
    expect(rowOf(m2, 120).slice(8)).toEqual([80, 80, 80, 80]);
  });

  it("puts weekly snapshots into the Monday bars", () => {
    const monday = 345_600 + 604_800 * 2900;
    const m = buildHeatmapMatrix([snap(monday + 3 * 86_400, [4, 4])], [bar(monday, 500, 501, 499, 500)], "1w")!;
    expect(m.layout.snaps[0]?.t).toBe(monday);
  });

  it("samples a snapshot without its own step with the matrix step", () => {
    const m = buildHeatmapMatrix([snap(60, [1, 2, 3]), snap(120, [4, 5, 6], { pg: 0 })], [bar(60, 500, 501, 499, 500), bar(120, 500, 501, 499, 500)], I)!;
    expect(rowOf(m, 110).slice(4)).toEqual([5, 5, 5, 5]);
  });
});

describe("a row's level", () => {
  // one bar far above its book, so that no level counts as taken: every row shows its sampled level
  const levels = [5, NaN, 7, Infinity, 9, null as unknown as number, 11, -Infinity, 13, 0, 15];
  it.each([
    ["rows one level apart from a whole level", { pg: 1, minp: 100 }, 1],
    ["a book starting half a level off the rows", { pg: 1, minp: 100.5 }, 1],
    ["a fractional level step", { pg: 0.1, minp: 29650.1 }, 0.1],
    ["rows coarser than the book", { pg: 1, minp: 100 }, 2],
  ])("%s", (_name, book, step) => {
    const first = snap(0, [1], { pg: step, minp: book.minp, maxp: book.minp });
    const s = snap(60, levels, { ...book, maxp: book.minp + (levels.length - 1) * book.pg });
    const m = buildHeatmapMatrix([first, s], [bar(0, 1e6, 1e6, 1e6, 1e6), bar(60, 1e6, 1e6, 1e6, 1e6)], "1m")!;
    for (let r = 0; r < m.height; r++) {
      const v = sampleSize(s, m.yStart + r * m.yStep, m.yStep);
      expect(m.z[r * m.width + 4], `row ${r}`).toEqual(v > 0 ? v : NaN);
    }
  });
});

describe("matrix builds in a reused buffer", () => {
  const I = "1m";
  // books of varied reach and values over a run of bars, some bars without one
  const bars = Array.from({ length: 12 }, (_, i) => bar(60 * (i + 1), 200 + i, 215 + i, 195 + i, 205 + i));
  const books = bars.map((b, i) => (i % 5 === 3 ? null : snap(b.x, Array.from({ length: 4 + ((i * 7) % 9) }, (_, j) => ((i * 13 + j * 29) % 11) * 10), { minp: 150 + i * 10 })));
  const snaps = books.filter((s): s is HeatmapRow => s !== null);
  const same = (a: ReturnType<typeof buildHeatmapMatrix>, b: ReturnType<typeof buildHeatmapMatrix>) => {
    expect(a && { ...a, z: Array.from(a.z) }).toEqual(b && { ...b, z: Array.from(b.z) });
  };
  it.each([
    ["the same bars again", [0, 12], [0, 12]],
    ["a wider view after a narrow one", [4, 7], [0, 12]],
    ["a narrower view after a wide one", [0, 12], [5, 9]],
    ["the view moved by some bars", [0, 8], [3, 11]],
    ["a view whose first bar has no book", [0, 12], [3, 5]],
    ["one bar more at the end", [2, 8], [2, 9]],
    ["one bar less at the end", [0, 12], [0, 11]],
  ])("%s gives the cells of a fresh build", (_name, [a0, a1], [b0, b1]) => {
    const scratch = new Float64Array(12 * 4 * 200);
    buildHeatmapMatrix(snaps, bars.slice(a0, a1), I, 0, scratch);
    const again = buildHeatmapMatrix(snaps, bars.slice(b0, b1), I, 0, scratch);
    same(again, buildHeatmapMatrix(snaps, bars.slice(b0, b1), I, 0));
    expect(again?.z.buffer).toBe(scratch.buffer);
  });

  it("takes bars out of order as they would be in order", () => {
    same(buildHeatmapMatrix(snaps, [...bars].reverse(), I), buildHeatmapMatrix(snaps, bars, I));
  });
});

describe("matrix build against a plain walk of every row of every bar", () => {
  type Matrix = NonNullable<ReturnType<typeof buildHeatmapMatrix>>;
  /** The cells of the build's grid and kept snapshots, bar by bar over all rows, as the rules read. */
  const reference = (m: Matrix, bars: readonly ChartBar[], lowSize: number) => {
    const { width, height, yStart, yStep } = m;
    const snaps = m.layout.snaps;
    const z = new Array<number>(width * height).fill(NaN);
    const held = new Array<boolean>(height).fill(false);
    const heldSize = new Array<number>(height).fill(0);
    const level = (s: HeatmapRow, p: number) => {
      const j = Math.round((p - s.minp) * (1 / (s.pg > 0 ? s.pg : yStep)));
      const x = j >= 0 && j < s.s.length ? s.s[j] : 0;
      return typeof x === "number" && Number.isFinite(x) ? x : 0;
    };
    let peak = 0;
    const sorted = [...bars].sort((a, b) => a.x - b.x);
    snaps.forEach((s, k) => {
      if (!s) return;
      const next = snaps.slice(k + 1).find((n) => n) ?? null;
      for (let r = 0; r < height; r++) {
        const p = yStart + r * yStep;
        let v = level(s, p);
        if (lowSize > 0 && v < lowSize) v = 0;
        if (held[r]) {
          if (!(v > Math.max(lowSize > 0 ? 1.5 * lowSize : 0, 0.5 * heldSize[r]))) continue;
          held[r] = false;
          heldSize[r] = 0;
        }
        let cols = 4;
        const bar = sorted[k];
        if (v > 0 && p - yStep / 2 < bar.h && p + yStep / 2 > bar.l) {
          const later = next ? level(next, p) : 0;
          if (later / v < 0.2) {
            held[r] = true;
            heldSize[r] = v;
            cols = Math.max(0, Math.floor(touchFraction(p, bar) * 4)) + 1;
          } else if (later / v < 0.8) v = later;
        }
        if (!(v > 0)) continue;
        for (let c = 0; c < Math.min(4, cols); c++) z[r * width + k * 4 + c] = v;
        peak = Math.max(peak, v);
      }
    });
    return { z, peak: peak > 0 ? peak : 1 };
  };
  // a seeded walk of bars over books of random sizes (many small ones, so that levels get taken)
  const market = (seed: number, n: number, make: (i: number, rnd: () => number, mid: number) => Partial<HeatmapRow> & { s: number[] }) => {
    let a = seed;
    const rnd = () => ((a = (a * 1103515245 + 12345) % 2147483648) / 2147483648);
    const bars: ChartBar[] = [];
    const snaps: HeatmapRow[] = [];
    let price = 1000;
    for (let i = 0; i < n; i++) {
      const o = price;
      const c = o + (rnd() - 0.5) * 12;
      bars.push(bar(60 * (i + 1), o, Math.max(o, c) + rnd() * 4, Math.min(o, c) - rnd() * 4, c));
      price = c;
      if (rnd() < 0.1) continue;
      const { s, ...rest } = make(i, rnd, c);
      const pg = rest.pg ?? 1;
      const minp = rest.minp ?? Math.round(c) - 20;
      snaps.push({ t: 60 * (i + 1) + 5, pg, s, lp: c, si: 20, minp, maxp: minp + (s.length - 1) * (pg > 0 ? pg : 1) });
    }
    return { bars, snaps };
  };
  const sizes = (rnd: () => number, n: number) => Array.from({ length: n }, () => (rnd() < 0.3 ? Math.round(rnd() * 5) : Math.round(rnd() * 200)));
  it.each([
    ["whole levels one a row", 1, 0, () => (_i: number, rnd: () => number) => ({ s: sizes(rnd, 40 + Math.floor(rnd() * 10)) })],
    ["a fractional level step", 2, 0, () => (_i: number, rnd: () => number, mid: number) => ({ pg: 0.1, minp: Math.round(mid * 10) / 10 - 4.1, s: sizes(rnd, 80) })],
    ["books of two steps under rows of the coarser", 3, 0, () => (i: number, rnd: () => number) => ({ pg: i % 3 === 0 ? 2 : 1, s: sizes(rnd, 30) })],
    ["a low cut", 4, 40, () => (_i: number, rnd: () => number) => ({ s: sizes(rnd, 45) })],
    ["broken values, books off the whole levels and one without a step", 5, 0, () => (i: number, rnd: () => number, mid: number) => ({
      pg: i === 7 ? 0 : 1,
      minp: i % 4 === 1 ? Math.round(mid) - 20.5 : Math.round(mid) - 20,
      s: sizes(rnd, 40).map((v, j) => (j % 11 === 3 ? [NaN, Infinity, -5, null as unknown as number][i % 4] : v)),
    })],
  ])("%s", (_name, seed, lowSize, maker) => {
    const { bars, snaps } = market(seed, 40, maker());
    const m = buildHeatmapMatrix(snaps, bars, "1m", lowSize)!;
    const want = reference(m, bars, lowSize);
    expect(Array.from(m.z)).toEqual(want.z);
    expect(m.observedPeak).toBe(want.peak);
    // the same cells in a buffer an other view was built in
    const scratch = new Float64Array(bars.length * 4 * 3000);
    buildHeatmapMatrix(snaps, bars.slice(5, 30), "1m", lowSize, scratch);
    expect(Array.from(buildHeatmapMatrix(snaps, bars, "1m", lowSize, scratch)!.z)).toEqual(want.z);
  });
});

describe("touch fraction", () => {
  it.each([
    [105, bar(0, 100, 100, 100, 100), 0.5],
    [95, bar(0, 100, 110, 90, 105), 0.15],
    [100, bar(0, 100, 110, 100, 105), 0],
    [110, bar(0, 100, 110, 90, 105), 0.7],
    [105, bar(0, 100, 110, 90, 95), 0.15],
    [90, bar(0, 100, 110, 90, 95), 0.7],
    [100, bar(0, 100, 100, 90, 95), 0],
  ])("price %d", (p, b, f) => expect(touchFraction(p, b)).toBeCloseTo(f, 9));
});

describe("colours", () => {
  it("gives the viridis colour-map stops", () => {
    expect(heatmapGradientStops("viridis")).toEqual([
      { offset: 0, color: "transparent" },
      { offset: 0.06, color: "transparent" },
      { offset: 0.1, color: "rgba(68,1,84,0.4)" },
      { offset: 0.18, color: "#440154" },
      { offset: 0.2, color: "#31688E" },
      { offset: 0.4, color: "#26828E" },
      { offset: 0.55, color: "#1F9E89" },
      { offset: 0.7, color: "#35B779" },
      { offset: 0.85, color: "#6DCC73" },
      { offset: 1, color: "#FDE725" },
    ]);
    expect(heatmapGradientStops("plasma")[2].color).toBe("rgba(13,8,135,0.4)");
    expect(heatmapScaleStops("nope")).toEqual(heatmapScaleStops("viridis"));
  });

  it.each([
    [0, 10, "viridis", "rgba(255,255,255,0.6)"],
    [5, 0, "viridis", "rgba(255,255,255,0.6)"],
    [10, 10, "viridis", "#fde725"],
    [50, 10, "magma", "#fcfdbf"],
    [0.1, 1, "viridis", "#3b3571"],
    [1, 1000, "viridis", "#440254"],
    [0.5, 1, "other", "#21958b"],
  ])("scale colour of %d / %d in %s", (v, m, s, c) => expect(heatmapScaleColor(v, m, s)).toBe(c));

  it("reads the layer's settings with fallbacks", () => {
    expect(layerSettings(undefined)).toEqual({ enabled: false, opacity: 0.5, colorScheme: "viridis", lowSize: 0, peakSize: 0 });
    expect(layerSettings({ enabled: true, opacity: 0.3, colorScheme: "bogus", lowSize: 5, peakSize: 9 })).toEqual({ enabled: true, opacity: 0.3, colorScheme: "viridis", lowSize: 5, peakSize: 9 });
  });
});

describe("hover table", () => {
  const layout = {
    snaps: [snap(60, [1, 2, 3, 4, 5, 6]), null, snap(180, [10, 20, 30, 40, 50, 1500]), snap(240, [0, 0, 0, 0, 0, 999.6])],
    candleXs: [60, 120, 180, 240],
    pg: 10,
  };
  it("shows five levels around the price over three bars, highest price first, raw sizes", () => {
    const t = tooltipTable(layout, 121, 131, 60)!;
    expect(t.rows.map((r) => r.price)).toEqual([150, 140, 130, 120, 110]);
    expect(t.rows.map((r) => r.values)).toEqual([
      [6, 0, 1500],
      [5, 0, 50],
      [4, 0, 40],
      [3, 0, 30],
      [2, 0, 20],
    ]);
    expect(t.timeLabels).toHaveLength(3);
  });
  it("takes the last three at the right edge and hides beyond one interval", () => {
    expect(tooltipTable(layout, 240, 130, 60)!.rows[0].values).toEqual([0, 1500, 999.6]);
    expect(tooltipTable(layout, 301, 150, 60)).toBeNull();
    expect(tooltipTable(null, 60, 100, 60)).toBeNull();
  });
  it.each([
    [999.6, "1000"],
    [1500, "2K"],
    [12.4, "12"],
    [0, "0"],
  ])("formats %d as %s", (v, s) => expect(formatHeatmapValue(v)).toBe(s));
});

describe("scale slider", () => {
  it("reads the tab's record with the observed peak", () => {
    expect(sliderProps(undefined, 0)).toEqual({ low: 0, peak: 1, max: 1, colorScheme: "viridis" });
    expect(sliderProps({ lowSize: 10, peakSize: 40, sliderMax: 30, colorScheme: "magma" }, 20)).toEqual({ low: 10, peak: 40, max: 40, colorScheme: "magma" });
    expect(sliderProps({}, 250)).toMatchObject({ peak: 250, max: 250 });
    expect(sliderProps({ sliderMax: 900 }, 250).max).toBe(900);
  });
  it("writes low, peak and a scale end that only grows", () => {
    const s = withSliderChange({ heatmap: { enabled: true, sliderMax: 500 }, other: { a: 1 } }, 10, 80, 100);
    expect(s).toEqual({ heatmap: { enabled: true, lowSize: 10, peakSize: 80, sliderMax: 500 }, other: { a: 1 } });
    expect(withSliderChange<Record<string, unknown>>({}, 10, 800, 100).heatmap).toEqual({ lowSize: 10, peakSize: 800, sliderMax: 800 });
  });
  it("places thumbs, reads pointer values and moves the nearer thumb on a click", () => {
    expect(sliderPositions(50, 20, 100)).toEqual({ E: 100, lowPos: 50, peakPos: 50 });
    expect(sliderPositions(10, 500, 0.5)).toEqual({ E: 1, lowPos: 100, peakPos: 100 });
    expect(sliderValueAt(150, 100, 200, 1000)).toBe(250);
    expect(sliderValueAt(50, 100, 200, 1000)).toBe(0);
    expect(sliderClick(10, 20, 80)).toEqual({ low: 10, peak: 80 });
    expect(sliderClick(90, 20, 80)).toEqual({ low: 20, peak: 90 });
    expect(sliderClick(79, 0, 80)).toEqual({ low: 0, peak: 79 });
    expect(sliderClick(30, 20, 21)).toEqual({ low: 20, peak: 30 });
  });
});

describe("book depth sums", () => {
  it("sums bids and asks inside each band, one record a bar, the later snapshot winning", () => {
    const levels = Array.from({ length: 41 }, () => 1);
    const s = (t: number) => snap(t, levels, { minp: 80, lp: 100, si: 20, pg: 1 });
    const out = computeBookDepthSums([snap(70, []), s(61), s(125), snap(130, [1], { pg: 0 })], "1m");
    expect(out.map((o) => o.t)).toEqual([60]);
    // 0.5 % of 100 = 0.5: levels 100 only on the ask side; 1 %: 99 and 100..101
    expect(out[0].bs).toEqual([0, 1, 2, 3, 5, 10, 20]);
    expect(out[0].as).toEqual([1, 2, 3, 4, 6, 11, 21]);
  });
});
