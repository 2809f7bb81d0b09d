import { describe, expect, it } from "vitest";
import { gradeColor, shadeToGrey, signedGradeColor, statRows, statText, visibleSlice, type BarStatistics } from "./statsModel";

const data = (x: number[], v: Partial<BarStatistics> = {}): BarStatistics => {
  const z = x.map(() => 0);
  return { x, buyVol: z, sellVol: z, totalVol: z, deltaVol: z, buyTrades: z, sellTrades: z, ...v };
};
const only = (keys: string[]) => Object.fromEntries(["showBuyVol", "showSellVol", "showTotalVol", "showDeltaVol", "showBuyTrades", "showSellTrades"].map((k) => [k, keys.includes(k)]));

describe("colour helpers", () => {
  it.each([
    // colour, value on a 0..1000 scale (k = 1 - value / 1000) -> shade
    ["#22c55e", 1000, "rgb(34,197,94)"],
    ["ef4444", 0, "rgb(128,128,128)"],
    ["#ef4444", 500, "rgb(184,98,98)"],
    ["red", 1000, "rgb(34,197,94)"],
    // 94 + 34 x 0.985 = 127.49: exactly the formula's rounding, not one off
    ["#22c55e", 15, "rgb(127,129,127)"],
  ])("shade %s at %d of 1000", (c, v, out) => {
    expect(shadeToGrey(c as string, 1 - (v as number) / 1000)).toBe(out);
    expect(gradeColor(v as number, 0, 1000, c as string)).toBe(out);
    expect(signedGradeColor(v as number, 1000, c as string, "#000000")).toBe(out);
  });
  it("falls back to the surface colour without a scale or a value", () => {
    expect(gradeColor(5, 3, 3, "#ffffff")).toBe("var(--surface)");
    expect(gradeColor(NaN, 0, 3, "#ffffff")).toBe("var(--surface)");
    expect(signedGradeColor(5, 0, "#00ff00", "#ff0000")).toBe("var(--surface)");
    expect(signedGradeColor(-5, 10, "#00ff00", "#ff0000")).toBe(shadeToGrey("#ff0000", 0.5));
  });
  it("grades exactly as the shade of each value, again from the kept shades", () => {
    // the second pass reads the shades kept by the first
    for (let pass = 0; pass < 2; pass++) {
      for (let v = 0; v <= 1000; v++) {
        expect(gradeColor(v, 0, 1000, "#3b82f6")).toBe(shadeToGrey("#3b82f6", 1 - v / 1000));
        expect(signedGradeColor(-v, 1000, "#22c55e", "#3b82f6")).toBe(shadeToGrey("#3b82f6", 1 - v / 1000));
      }
    }
  });
});

describe("slice and texts", () => {
  it.each([
    [null, 0, 3],
    [{ min: 60, max: 180 }, 1, 3],
    [{ min: 60, max: 120 }, 1, 2],
    [{ min: 0, max: 200 }, 0, 3],
    [{ min: 500, max: 900 }, 3, 3],
    [{ min: -100, max: 0 }, 0, 0],
  ])("range %j", (r, from, to) => expect(visibleSlice([0, 60, 120], r)).toEqual({ from, to }));
  it.each([
    [999, true, "999"],
    [1000, true, "1.0K"],
    [1_260_000, true, "1.3M"],
    [-1500, true, "-1.5K"],
    [-2_500_000, true, "-2.5M"],
    [12.6, false, "13"],
    [1500, false, "1500"],
    [NaN, true, "—"],
  ])("%d", (v, vol, s) => expect(statText(v, vol)).toBe(s));
});

describe("rows", () => {
  it("shows nothing for a range outside the bars and places one bar across the whole strip", () => {
    expect(statRows(data([60, 120]), { min: 300, max: 600 }, {}, 400)).toEqual([]);
    expect(statRows(data([60, 120]), { min: 0, max: 30 }, {}, 400)).toEqual([]);
    const one = statRows(data([60]), { min: 0, max: 120 }, only(["showBuyVol"]), 400);
    expect(one.map((r) => r.label)).toEqual(["Buy Vol"]);
    expect(one[0].cells[0]).toMatchObject({ width: 400, left: 0 });
  });

  it("keeps the labels but draws no cells without a plot width", () => {
    const rows = statRows(data([60, 120]), { min: 0, max: 180 }, {}, 0);
    expect(rows.map((r) => r.label)).toEqual(["Buy Vol", "Sell Vol", "Total Vol", "Delta Vol", "Buy Trades", "Sell Trades"]);
    expect(rows.every((r) => r.cells.length === 0)).toBe(true);
  });

  it("centres cells under their bars, one slot wide", () => {
    const [r] = statRows(data([60, 120, 180]), { min: 0, max: 240 }, only(["showBuyVol"]), 480);
    expect(r.cells.map((c) => [c.left, c.width])).toEqual([
      [60, 120],
      [180, 120],
      [300, 120],
    ]);
  });

  it("shares one scale over the shown rows in visible grading", () => {
    const d = data([60, 120], { buyVol: [100, 300], buyTrades: [2, 5] });
    const [vol, trades] = statRows(d, { min: 0, max: 180 }, { ...only(["showBuyVol", "showBuyTrades"]), grading: "visible" }, 180);
    expect(vol.cells.map((c) => c.background)).toEqual([gradeColor(100, 2, 300, "#22c55e"), "rgb(34,197,94)"]);
    expect(trades.cells[1].background).toBe(gradeColor(5, 2, 300, "#22c55e"));
  });

  it("grades whole history from zero to at least one", () => {
    const d = data([60, 120, 180], { buyVol: [0.2, 0.5, 0.9] });
    const [r] = statRows(d, { min: 100, max: 200 }, { ...only(["showBuyVol"]), grading: "whole" }, 100);
    expect(r.cells.map((c) => c.background)).toEqual([gradeColor(0.5, 0, 1, "#22c55e"), gradeColor(0.9, 0, 1, "#22c55e")]);
  });

  it("grades each UTC day on its own", () => {
    const day = 86_400 * 20_000;
    const d = data([day - 120, day - 60, day, day + 60], { sellVol: [1, 3, 10, 30] });
    const [r] = statRows(d, { min: day - 200, max: day + 100 }, { ...only(["showSellVol"]), grading: "daily" }, 300);
    expect(r.cells.map((c) => c.background)).toEqual(["rgb(128,128,128)", "rgb(239,68,68)", "rgb(128,128,128)", "rgb(239,68,68)"]);
  });

  it("colours delta by sign against the largest magnitude", () => {
    const d = data([60, 120], { deltaVol: [-500, 250] });
    const [r] = statRows(d, { min: 0, max: 180 }, { ...only(["showDeltaVol"]), grading: "individual" }, 180);
    expect(r.cells.map((c) => c.background)).toEqual(["rgb(239,68,68)", shadeToGrey("#22c55e", 0.5)]);
    expect(r.cells.map((c) => c.text)).toEqual(["-500", "250"]);
  });
});
