import { describe, expect, it } from "vitest";
import { initialHighlight, selectDisplayText, selectKey, selectMenuPlacement } from "./selectModel";

const options = [
  { value: "1m", label: "1 minute" },
  { value: "5m", label: "5 minutes" },
  { value: "1h", label: "1 hour" },
];

describe("select display", () => {
  it.each([
    ["5m", "pick", "5 minutes"],
    ["15m", "pick", "15m"],
    ["", "pick", "pick"],
    ["", undefined, ""],
  ])("value %j with placeholder %j shows %j", (value, placeholder, expected) => {
    expect(selectDisplayText(value, options, placeholder)).toBe(expected);
  });
});

describe("select menu placement", () => {
  const W = 1000;
  it("opens upwards near the bottom: 150 px below, 400 px above, height limit 220", () => {
    // button 28 px high with its top at 408: above = 400, below = H - 436 - 8 = 150
    const p = selectMenuPlacement({ top: 408, bottom: 436, left: 100, width: 160 }, W, 594);
    expect(p).toEqual({ left: 100, width: 160, maxHeight: 220, openUp: true, bottom: 594 - 406 });
  });

  it.each([
    ["plenty of room below", { top: 100, bottom: 128, left: 50, width: 120 }, 800, undefined, undefined, { openUp: false, top: 130, maxHeight: 220, width: 120, left: 50 }],
    ["little room either way keeps the 140 px floor", { top: 60, bottom: 88, left: 50, width: 120 }, 180, undefined, undefined, { openUp: false, top: 90, maxHeight: 140 }],
    ["menuMinWidth widens the menu", { top: 100, bottom: 128, left: 50, width: 120 }, 800, undefined, 300, { width: 300 }],
    ["near the right edge keeps 8 px", { top: 100, bottom: 128, left: 900, width: 200 }, 800, undefined, undefined, { left: 792 }],
    ["near the left edge keeps 8 px", { top: 100, bottom: 128, left: 2, width: 200 }, 800, undefined, undefined, { left: 8 }],
    ["less than 180 below but more below than above stays down", { top: 50, bottom: 78, left: 10, width: 100 }, 200, 400, undefined, { openUp: false, maxHeight: 140 }],
  ])("%s", (_n, rect, H, maxHeight, minW, expected) => {
    expect(selectMenuPlacement(rect, W, H, maxHeight, minW)).toMatchObject(expected);
  });
});

describe("select keys", () => {
  it.each([
    [false, "ArrowDown", 0, { kind: "open" }],
    [false, "Enter", 0, { kind: "open" }],
    [false, " ", 0, { kind: "open" }],
    [false, "ArrowUp", 0, { kind: "none" }],
    [true, "ArrowDown", 1, { kind: "move", index: 2 }],
    [true, "ArrowDown", 2, { kind: "move", index: 2 }],
    [true, "ArrowUp", 0, { kind: "move", index: 0 }],
    [true, "ArrowUp", 2, { kind: "move", index: 1 }],
    [true, "Enter", 1, { kind: "choose", index: 1 }],
    [true, " ", 2, { kind: "choose", index: 2 }],
    [true, "Escape", 1, { kind: "close" }],
    [true, "a", 1, { kind: "none" }],
  ])("open=%s key %j at %i", (open, key, hl, expected) => {
    expect(selectKey(key, open, hl, options.length)).toEqual(expected);
  });

  it("the highlight starts on the selected option, else the first", () => {
    expect(initialHighlight("1h", options)).toBe(2);
    expect(initialHighlight("none", options)).toBe(0);
  });
});
