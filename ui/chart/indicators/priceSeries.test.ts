import { describe, expect, it } from "vitest";
import type { ChartSurface } from "../../chartkit";
import {
  bollingerSpecs, dashPattern, divergenceSpecs, movingAverageSpecs, SeriesRegistry, stackedImbalanceSpecs, stackedLineWidth, withAlpha, type SeriesSpec,
} from "./priceSeries";

const pts = (...ys: number[]) => ({ x: ys.map((_, i) => 60 * (i + 1)), y: ys });

describe("withAlpha", () => {
  it.each([
    ["#22c55e", 0.5, "rgba(34,197,94,0.5)"],
    ["22c55e", 0.25, "rgba(34,197,94,0.25)"],
    ["rgb(1, 2, 3)", 0.4, "rgba(1,2,3,0.4)"],
    ["rgba(1,2,3,0.9)", 0.1, "rgba(1,2,3,0.1)"],
    ["#22c55e80", 0.5, "#22c55e80"],
    ["red", 0.5, "red"],
  ])("%s at %d", (c, a, want) => expect(withAlpha(c, a)).toBe(want));
  it.each([["dot", [2, 4]], ["dash", [6, 4]], ["solid", []], [undefined, []]])("dash %s", (d, p) => expect(dashPattern(d)).toEqual(p));
});

describe("series specs", () => {
  it("VWAP bands only with showBands, each band only when computed", () => {
    const s = { vwap: { enabled: true, color: "#aa00aa", lineWidth: 2, showBands: true, bandColor: "#111111" } };
    const specs = movingAverageSpecs(s, { vwap: pts(1, 2), vwapLower: pts(0, 1) });
    expect(specs.map((p) => [p.key, p.color, p.width])).toEqual([["vwap", "#aa00aa", 2], ["vwapLower", "#111111", 1]]);
    expect(movingAverageSpecs({ vwap: { ...s.vwap, showBands: false } }, { vwap: pts(1), vwapUpper: pts(2) }).map((p) => p.key)).toEqual(["vwap"]);
    expect(movingAverageSpecs({ sma: { enabled: false } }, { sma: pts(1) })).toEqual([]);
  });

  it("Bollinger Bands need all three results", () => {
    const s = { bb: { enabled: true } };
    expect(bollingerSpecs(s, { bbMiddle: pts(1), bbUpper: pts(2) })).toEqual([]);
    expect(bollingerSpecs(s, { bbMiddle: pts(1), bbUpper: pts(2), bbLower: pts(0) }).map((p) => p.key)).toEqual(["bb-middle", "bb-upper", "bb-lower"]);
  });

  it("divergence lines follow showLines while the points stay", () => {
    const r = { cvdBullish: pts(5), cvdBearish: { x: [], y: [] }, cvdBullishLines: [pts(1, 2), pts(3, 4)], cvdBearishLines: [pts(5, 6)] };
    const keys = (showLines: boolean) => divergenceSpecs({ cvdDivergence: { enabled: true, showLines, dotSize: 6 } }, r).get("cvd-div")!.map((p) => p.key);
    expect(keys(true)).toEqual(["cvd-div-bull", "cvd-div-bull-line-0", "cvd-div-bull-line-1", "cvd-div-bear-line-0"]);
    expect(keys(false)).toEqual(["cvd-div-bull"]);
  });

  it.each([[2500, 3], [9000, 5], [999, 1], [undefined, 1]])("a stacked-imbalance line of volume %s is %d wide", (v, w) => {
    expect(stackedLineWidth(v, { volumeStep: 1000, minVolume: 0, minLineWidth: 1, maxLineWidth: 5 })).toBe(w);
  });
  it("a stacked-imbalance line below the least volume keeps the least width", () => {
    expect(stackedLineWidth(4000, { minVolume: 5000, minLineWidth: 2 })).toBe(2);
  });

  it("stacked-imbalance lines are drawn here only in the flat visual, with glow up to 350 lines", () => {
    const line = { price: 100, startX: 1, endX: 2, isBuy: true, volume: 3000, isActive: true };
    const r = { stackedImbalanceLines: [line, { ...line, isBuy: false, isActive: false }] };
    const base = { enabled: true, buyColor: "#00ff00", sellColor: "#ff0000", lineOpacity: 50 };
    expect(stackedImbalanceSpecs({ stackedImbalance: base }, r)).toEqual([]);
    const flat = stackedImbalanceSpecs({ stackedImbalance: { ...base, lineVisual: "flat", hideCrossedLines: true } }, r);
    expect(flat.map((p) => [p.key, p.color, p.width])).toEqual([["stacked-0", "rgba(0,255,0,0.5)", 4]]);
    const glow = (n: number) => stackedImbalanceSpecs({ stackedImbalance: { ...base, lineVisual: "flat", enableGlow: true } }, { stackedImbalanceLines: Array(n).fill(line) });
    expect(glow(2).map((p) => p.key).slice(0, 3)).toEqual(["stacked-glow-0-2", "stacked-glow-0-1", "stacked-0"]);
    expect(glow(351).some((p) => p.key.startsWith("stacked-glow"))).toBe(false);
  });
});

describe("series registry", () => {
  const fakeSurface = () => {
    const list: unknown[] = [];
    return { list, surface: { renderableSeries: { add: (...r: unknown[]) => list.push(...r), remove: (r: unknown) => list.splice(list.indexOf(r), 1) } } as unknown as ChartSurface };
  };
  const spec = (key: string, extra: Partial<SeriesSpec> = {}): SeriesSpec => ({ key, x: [1, 2], y: [3, 4], color: "#ffffff", width: 1, kind: "line", ...extra });

  it("holds exactly a group's listed series, reusing them and recreating on a change of kind or marker", () => {
    const { list, surface } = fakeSurface();
    const reg = new SeriesRegistry();
    reg.sync(surface, undefined as never, "ma", [spec("sma"), spec("ema")]);
    reg.sync(surface, undefined as never, "bb", [spec("bb-middle")]);
    const sma = reg.entries.get("sma")!.rs;
    reg.sync(surface, undefined as never, "ma", [spec("sma", { color: "#123456", width: 3, dash: "dot" })]);
    expect(reg.entries.get("sma")!.rs).toBe(sma);
    expect([sma.stroke, sma.strokeThickness, sma.strokeDashArray]).toEqual(["#123456", 3, [2, 4]]);
    expect([...reg.entries.keys()].sort()).toEqual(["bb-middle", "sma"]);
    expect(list).toHaveLength(2);
    reg.sync(surface, undefined as never, "ma", [spec("sma", { kind: "scatter" })]);
    const dot = reg.entries.get("sma")!.rs;
    expect(dot).not.toBe(sma);
    reg.sync(surface, undefined as never, "ma", [spec("sma", { kind: "scatter", markerShape: "diamond" })]);
    expect(reg.entries.get("sma")!.rs).not.toBe(dot);
    expect(list[list.length - 1]).toBe(reg.entries.get("sma")!.rs);
    expect(reg.entries.get("sma")!.ds.count()).toBe(2);
    reg.clear(surface);
    expect(list).toHaveLength(0);
    expect(reg.entries.size).toBe(0);
  });
});
