import { describe, expect, it } from "vitest";
import { ColumnMemo, edgeLine, rowLineSpans, stripOrigin } from "./statColumns";
import { shownStatRows } from "./statsModel";

describe("column memo", () => {
  it.each([
    ["the same values and colours", [1, NaN], ["a", "b"], false],
    ["a changed value", [2, NaN], ["a", "b"], true],
    ["a value that became a number", [1, 0], ["a", "b"], true],
    ["a changed colour", [1, NaN], ["a", "c"], true],
    ["one row fewer", [1], ["a"], true],
  ])("%s", (_name, values, colors, stale) => {
    const m = new ColumnMemo();
    expect(m.stale(60, [1, NaN], ["a", "b"])).toBe(true);
    expect(m.stale(60, values, colors)).toBe(stale);
    // a drawn column stays drawn, another bar is drawn on its own
    expect(m.stale(60, values, colors)).toBe(false);
    expect(m.stale(120, values, colors)).toBe(true);
  });

  it("keeps its own copies of what it was given and forgets all on clear", () => {
    const m = new ColumnMemo();
    const values = [1, 2];
    m.stale(60, values, ["a", "b"]);
    values[0] = 5;
    expect(m.stale(60, [1, 2], ["a", "b"])).toBe(false);
    m.clear();
    expect(m.stale(60, [1, 2], ["a", "b"])).toBe(true);
  });
});

describe("strip origin", () => {
  it.each([
    // current origin, view -> new origin (null: the strip still holds the view)
    [null, 1000, 1100, 900],
    [900, 1000, 1100, null],
    [900, 925, 1025, null],
    [900, 924, 1024, 824],
    [900, 1075, 1175, null],
    [900, 1076, 1176, 976],
  ])("origin %s, view %d..%d", (cur, min, max, out) => {
    expect(stripOrigin(cur, min, max)).toBe(out);
  });
});

describe("row lines", () => {
  it.each([
    // pixel ratio -> each row's bottom line [top, height] from the first row's top
    [1, [[21, 1], [43, 1], [65, 1]]],
    [2, [[42, 2], [86, 2], [130, 2]]],
    [1.5, [[32, 1], [65, 1], [98, 1]]],
  ])("at ratio %d", (dpr, spans) => {
    expect(rowLineSpans(3, dpr)).toEqual(spans);
  });

  it.each([
    // pixel ratio -> the table's top line in device pixels
    [1, 1],
    [2, 2],
    [1.5, 1],
    [0.75, 1],
  ])("top line at ratio %d", (dpr, h) => {
    expect(edgeLine(dpr)).toBe(h);
  });
});

describe("shown rows", () => {
  it("lists the rows not switched off, in table order", () => {
    expect(shownStatRows(undefined).map((r) => r.key)).toEqual(["buyVol", "sellVol", "totalVol", "deltaVol", "buyTrades", "sellTrades"]);
    expect(shownStatRows({ showSellVol: false, showBuyTrades: false }).map((r) => r.label)).toEqual(["Buy Vol", "Total Vol", "Delta Vol", "Sell Trades"]);
  });
});
