import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ColumnMemo, columnPixels, edgeLine, rowLineSpans, sliceWindow, StatColumnsPainter, STAT_ROW, stripOrigin } from "./statColumns";
import { shownStatRows, statRows, type BarStatistics, type BarStatsSettings } from "./statsModel";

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

describe("the slice's window on the strip", () => {
  it.each([
    // column pixels of the bar, strip pixels a second from t0 and width -> [x0, x1)
    [120, -260, 1, 60, [350, 410]],
    [120, -260, 1.5, 90, [525, 615]],
    [100, 0, 0.5, 3, [49, 52]],
  ])("bar at %d from %d", (x, t0, k, wd, out) => {
    expect(columnPixels(x, t0, k, wd)).toEqual(out);
  });

  it.each([
    // the slice's first left and last right in the strip, the view's offset and width -> [a, b) of the view
    ["inside the view", 350, 590, 330, 330, [20, 260]],
    ["cut by both edges", 300, 700, 330, 330, [0, 330]],
    ["from the view's left edge", 330, 500, 330, 330, [0, 170]],
    ["left of the view", 100, 300, 330, 330, [0, 0]],
    ["right of the view", 700, 800, 330, 330, [330, 330]],
  ])("%s", (_name, x0, x1, offset, cw, out) => {
    expect(sliceWindow(x0, x1, offset, cw)).toEqual(out);
  });
});

/**
 * A canvas as a raster of fill colours, enough for the painter: fills under a scale and shift,
 * and copies between canvases. Texts are not drawn.
 */
class FakeCanvas {
  px: string[][] = [];
  private w = 0;
  private h = 0;
  style: Record<string, string> = {};
  get width() {
    return this.w;
  }
  set width(v: number) {
    this.w = v;
    this.reset();
  }
  get height() {
    return this.h;
  }
  set height(v: number) {
    this.h = v;
    this.reset();
  }
  private reset() {
    this.px = Array.from({ length: this.h }, () => Array.from({ length: this.w }, () => "empty"));
  }
  private ctx = new FakeContext(this);
  getContext() {
    return this.ctx;
  }
}

class FakeContext {
  fillStyle = "";
  font = "";
  textAlign = "";
  textBaseline = "";
  private t = [1, 0, 0, 1, 0, 0];
  constructor(private c: FakeCanvas) {}
  setTransform(...t: number[]) {
    this.t = t;
  }
  fillRect(x: number, y: number, w: number, h: number) {
    const [a, , , d, e, f] = this.t;
    this.paint(e + a * x, f + d * y, e + a * (x + w), f + d * (y + h), () => this.fillStyle);
  }
  drawImage(src: FakeCanvas, sx: number, sy: number, sw: number, sh: number, dx: number, dy: number) {
    this.paint(dx, dy, dx + sw, dy + sh, (X, Y) => src.px[Y - dy + sy]?.[X - dx + sx] ?? "outside");
  }
  private paint(x0: number, y0: number, x1: number, y1: number, color: (x: number, y: number) => string) {
    for (let Y = Math.max(0, Math.round(y0)); Y < Math.min(this.c.height, Math.round(y1)); Y++)
      for (let X = Math.max(0, Math.round(x0)); X < Math.min(this.c.width, Math.round(x1)); X++) this.c.px[Y][X] = color(X, Y);
  }
  measureText(text: string) {
    return { width: text.length * 7 };
  }
  fillText() {}
  save() {}
  restore() {}
  beginPath() {}
  rect() {}
  clip() {}
}

describe("painter", () => {
  const vars: Record<string, string> = { "--bg": "bg", "--text": "text", "--surface": "surface" };
  beforeEach(() => {
    vi.stubGlobal("window", { devicePixelRatio: 1 });
    vi.stubGlobal("document", { createElement: () => new FakeCanvas() });
    vi.stubGlobal("getComputedStyle", () => ({ fontFamily: "", borderTopColor: "edge", borderBottomColor: "line", getPropertyValue: (n: string) => vars[n] ?? "" }));
  });
  afterEach(() => vi.unstubAllGlobals());

  // bars a minute apart; a view of 330 s on 330 px makes every cell 60 px wide
  const xs = Array.from({ length: 11 }, (_, i) => i * 60);
  const data: BarStatistics = {
    x: xs,
    buyVol: [5, 80, 20, 60, 40, 100, 10, 70, 30, 90, 50],
    sellVol: [50, 8, 2, 6, 4, 10, 1, 7, 3, 9, 5],
    totalVol: xs.map((_, i) => 55 + i),
    deltaVol: [-45, 72, 18, -54, 36, 90, -9, 63, 27, -81, 45],
    buyTrades: xs.map((_, i) => i),
    sellTrades: xs.map((_, i) => 10 - i),
  };

  /** What the page's cells show at each of the plot's pixels, the middle of each row: the last cell over it, else the background. */
  const expected = (range: { min: number; max: number }, settings: BarStatsSettings, width: number) =>
    statRows(data, range, settings, width).map((r) =>
      Array.from({ length: width }, (_, x) => {
        const cell = r.cells.filter((c) => x + 0.5 >= c.left && x + 0.5 < c.left + c.width).pop();
        return cell ? (cell.background.startsWith("var(") ? vars[cell.background.slice(4, -1)] : cell.background) : "bg";
      }),
    );

  it.each([
    // grading, the views painted one after the other: the bar before min and the bar at or after max peek in at the last one
    ["visible", [{ min: 70, max: 400 }]],
    ["visible", [{ min: 50, max: 380 }, { min: 70, max: 400 }]],
    ["visible", [{ min: 90, max: 420 }, { min: 70, max: 400 }]],
    ["whole", [{ min: 50, max: 380 }, { min: 70, max: 400 }]],
    ["individual", [{ min: 90, max: 420 }, { min: 70, max: 400 }]],
    ["daily", [{ min: 50, max: 380 }, { min: 90, max: 420 }, { min: 70, max: 400 }]],
  ])("%s grading shows the slice's cells only, views %j", (grading, views) => {
    const canvas = new FakeCanvas();
    const painter = new StatColumnsPainter();
    const settings: BarStatsSettings = { grading };
    const plotLeft = 10;
    const width = 330;
    for (const range of views) painter.paint(canvas as unknown as HTMLCanvasElement, { data, range, settings, plotWidth: width, plotLeft });
    const range = views[views.length - 1];
    const want = expected(range, settings, width);
    // the rows start under the 1px top line
    const got = want.map((_, r) => canvas.px[1 + r * STAT_ROW + 5].slice(plotLeft, plotLeft + width));
    expect(got).toEqual(want);
    // the view's first 20 px and last 10 px lie beside the slice's cells
    expect(got.every((row) => row.slice(0, 20).every((c) => c === "bg") && row.slice(320).every((c) => c === "bg") && row[20] !== "bg")).toBe(true);
  });

  it("leaves the canvas as it is for a move of less than a pixel that keeps the slice", () => {
    const canvas = new FakeCanvas();
    const painter = new StatColumnsPainter();
    const p = { data, settings: { grading: "visible" }, plotWidth: 330, plotLeft: 10 };
    painter.paint(canvas as unknown as HTMLCanvasElement, { ...p, range: { min: 70, max: 400 } });
    const drawImage = vi.spyOn(canvas.getContext(), "drawImage");
    painter.paint(canvas as unknown as HTMLCanvasElement, { ...p, range: { min: 70.2, max: 400.2 } });
    expect(drawImage).not.toHaveBeenCalled();
    painter.paint(canvas as unknown as HTMLCanvasElement, { ...p, range: { min: 71, max: 401 } });
    expect(drawImage).toHaveBeenCalledTimes(1);
  });
});
