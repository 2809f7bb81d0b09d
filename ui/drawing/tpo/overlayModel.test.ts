import { describe, expect, it } from "vitest";
import type { TpoSession } from "./compute";
import { drawTpoFrame, hitProfile, lineDash, prepareTpoProfiles, priceText, resolveTpoColors, tpoCellSize, type Ctx2D } from "./overlayModel";

function profile(rows: [number, number[]][], extra: Partial<TpoSession> = {}): TpoSession {
  return {
    sessionStartX: 0, sessionEndX: 86_400, poc: rows[0][0], vah: rows[0][0], val: rows[0][0], maxCount: Math.max(...rows.map((r) => r[1].length)),
    blockSec: 1800, highPrice: rows[rows.length - 1][0], lowPrice: rows[0][0], openPrice: -1, closePrice: -1, lastBlockIdx: 9,
    initialBalance: { high: 0, low: 0 }, totalBlocks: 0,
    tpoByPrice: rows.map(([price, blockIndices]) => ({ price, count: blockIndices.length, blockIndices, singlePrint: false })), ...extra,
  };
}

const view = { xRange: { min: 0, max: 86_400 }, yRange: { min: 0, max: 100 }, width: 1000, height: 100, plotLeft: 0, plotTop: 0 };

describe("colours and cells", () => {
  it.each([
    ["settings first", { outsideVaColor: "#111111", pocColor: "#222222" }, { profile: "#333333" }, ["#111111", "#222222", "#111111"]],
    ["then the theme", {}, { profile: "#333333", strongAsk: "", imbalance: "#444444", volumeArea: "#555555" }, ["#333333", "#444444", "#555555"]],
    ["then the fixed colours", {}, undefined, ["#9ca3af", "#ef4444", "#9ca3af"]],
  ])("%s", (_n, s, theme, [outside, poc, va]) => {
    const c = resolveTpoColors(s, theme);
    expect([c.outside, c.poc, c.valueArea]).toEqual([outside, poc, va]);
  });

  it("packs a row's blocks from the left and brightens them left to right", () => {
    const [p] = prepareTpoProfiles([profile([[10, [0, 3, 5]], [20, [2]]], { poc: 50, vah: 50, val: 50 })], { highlightStartEnd: false }, resolveTpoColors({}, undefined));
    expect(p.rows[0].cells.map((c) => [c.slot, c.block])).toEqual([[0, 0], [1, 3], [2, 5]]);
    expect(p.rows[0].cells.map((c) => +c.opacity.toFixed(4))).toEqual([0.2475, 0.3488, 0.45]);
    expect(p.rows[1].cells[0].opacity).toBeCloseTo(0.45 * 0.55);
  });

  it("marks the first and last block and the single prints", () => {
    const s = profile([[10, [0, 1]], [20, [1]], [30, [1, 9]]], { openPrice: 10, closePrice: 30, poc: 10, val: 10, vah: 10 });
    s.tpoByPrice[1].singlePrint = true;
    const c = resolveTpoColors({}, undefined);
    const [p] = prepareTpoProfiles([s], { blockColorMode: "fixed" }, c);
    expect([p.rows[0].cells[0].color, p.rows[1].cells[0].color, p.rows[2].cells[1].color]).toEqual([c.start, c.singlePrint, c.end]);
    expect(p.rows[2].cells.map((x) => x.opacity)).toEqual([0.45, 0.45]);
  });
});

describe("sizes and frame", () => {
  it.each([
    ["one-row profiles give 6 px rows", [profile([[50, [0]]])], 6, 6],
    ["gap of 10 over 100 px range", [profile([[10, [0]], [20, [0]]])], 11, 11],
    ["tall rows keep cells at 14 px", [profile([[10, [0]], [40, [0]]])], 31, 14],
  ])("%s", (_n, profiles, rowHeight, cellWidth) => {
    const prepared = prepareTpoProfiles(profiles, {}, resolveTpoColors({}, undefined));
    expect(tpoCellSize(prepared, view)).toEqual({ rowHeight, cellWidth });
  });

  it("draws the visible profiles and reports their boxes for the menu", () => {
    const calls: string[] = [];
    const rec = (k: string) => (...a: unknown[]) => void calls.push(`${k}:${a.join(",")}`);
    const ctx = { globalAlpha: 1, fillStyle: "", strokeStyle: "", lineWidth: 1, font: "", textAlign: "left", textBaseline: "middle" } as unknown as Ctx2D;
    for (const k of ["fillRect", "strokeRect", "fillText", "beginPath", "moveTo", "lineTo", "stroke", "setLineDash"]) (ctx as unknown as Record<string, unknown>)[k] = rec(k);
    const a = profile([[10, [0, 1]], [20, [0]]]);
    const b = profile([[30, [0]]], { sessionStartX: 200_000, sessionEndX: 286_400 });
    const prepared = prepareTpoProfiles([a, b], { showLetters: true, showPocLabel: true }, resolveTpoColors({}, undefined));
    const boxes = drawTpoFrame(ctx, prepared, { showLetters: true }, resolveTpoColors({}, undefined), view);
    expect(boxes).toHaveLength(1);
    expect(boxes[0]).toMatchObject({ left: 0, index: 0 });
    expect(calls.filter((c) => c.startsWith("fillText:")).map((c) => c.split(",")[0])).toEqual(["fillText:A", "fillText:B", "fillText:A", "fillText:POC", "fillText:VAH", "fillText:VAL"]);
    expect(hitProfile(boxes, 5, boxes[0].top + 1)?.index).toBe(0);
    expect(hitProfile(boxes, 500, 50)).toBeUndefined();
  });
});

it.each([
  ["dashed", 2, [8, 6]],
  ["dotted", 1, [1, 2]],
  ["solid", 3, []],
])("line style %s", (style, w, want) => expect(lineDash(style, w as number)).toEqual(want));

it("copies the plain decimal text", () => {
  expect([priceText(67250), priceText(0.1 + 0.2), priceText(1234.5)]).toEqual(["67250", "0.30000000000000004", "1234.5"]);
});
