import { describe, expect, it } from "vitest";
import { EDataChangeType as T } from "./core";
import { RepaintLevel as L, RepaintScheduler, SharedFrame, levelForDataChange, lightFrameLevel, mergeLevels } from "./repaint";

describe("mergeLevels", () => {
  it.each([
    [L.None, L.Cursor, L.Cursor],
    [L.Cursor, L.Light, L.Light],
    [L.Full, L.Cursor, L.Full],
    [L.Light, L.Light, L.Light],
  ])("%s with %s gives %s", (a, b, want) => {
    expect(mergeLevels(a, b)).toBe(want);
    expect(mergeLevels(b, a)).toBe(want);
  });
});

describe("levelForDataChange", () => {
  it.each([
    ["the last point updated, with a live layer", T.Update, 99, 100, true, L.Light],
    ["the last point updated, without a live layer", T.Update, 99, 100, false, L.Full],
    ["a point before the last updated", T.Update, 98, 100, true, L.Full],
    ["an unknown update (everything)", T.Update, 0, 100, true, L.Full],
    ["a point appended", T.Append, 99, 100, true, L.Full],
    ["cleared", T.Clear, 0, 0, true, L.Full],
    ["a property changed", T.Property, 99, 100, true, L.Full],
    ["the only point updated", T.Update, 0, 1, true, L.Light],
    ["an update past the end", T.Update, 100, 100, true, L.Full],
  ])("%s", (_name, type, from, count, live, want) => {
    expect(levelForDataChange(type, from, count, live)).toBe(want);
  });
});

describe("lightFrameLevel", () => {
  it.each([
    ["nothing moved", false, L.None, false, L.Light],
    ["only the cursor layer was asked for on the way", false, L.Cursor, false, L.Light],
    ["nothing painted in full yet, or the canvas resized", true, L.None, false, L.Full],
    ["an automatic range moved", false, L.Full, false, L.Full],
    ["the visible series changed", false, L.None, true, L.Full],
  ])("%s", (_name, stale, rangeLevel, seriesChanged, want) => {
    expect(lightFrameLevel({ stale, rangeLevel, seriesChanged })).toBe(want);
  });
});

/** A scheduler on a hand-driven frame clock. */
function clock() {
  const frames = new Map<number, () => void>();
  let next = 1;
  const painted: L[] = [];
  let onPaint = (_l: L) => {};
  const s = new RepaintScheduler(
    (l) => {
      painted.push(l);
      onPaint(l);
    },
    (cb) => {
      frames.set(next, cb);
      return next++;
    },
    (h) => frames.delete(h),
  );
  const tick = () => {
    const due = [...frames.values()];
    frames.clear();
    for (const f of due) f();
  };
  return { s, frames, painted, tick, setOnPaint: (f: (l: L) => void) => (onPaint = f) };
}

describe("RepaintScheduler", () => {
  it("asks for one frame per change and paints once at the highest level asked for", () => {
    const c = clock();
    c.s.invalidate(L.Cursor);
    c.s.invalidate(L.Full);
    c.s.invalidate(L.Light);
    expect(c.frames.size).toBe(1);
    expect(c.s.pending).toBe(L.Full);
    c.tick();
    expect(c.painted).toEqual([L.Full]);
    expect(c.s.pending).toBe(L.None);
    c.s.invalidate(L.Light);
    c.tick();
    expect(c.painted).toEqual([L.Full, L.Light]);
  });

  it("asks for no frame when nothing is to be painted, and paints nothing once cancelled", () => {
    const c = clock();
    c.s.invalidate(L.None);
    expect(c.frames.size).toBe(0);
    c.s.invalidate(L.Light);
    c.s.cancel();
    expect(c.frames.size).toBe(0);
    c.tick();
    expect(c.painted).toEqual([]);
  });

  it("leaves a frame with nothing to do after the level was taken for a paint made now", () => {
    const c = clock();
    c.s.invalidate(L.Full);
    expect(c.s.take()).toBe(L.Full);
    c.tick();
    expect(c.painted).toEqual([]);
  });

  it("gives a change made during a paint the next frame", () => {
    const c = clock();
    c.setOnPaint((l) => {
      if (l === L.Full) c.s.invalidate(L.Cursor);
    });
    c.s.invalidate(L.Full);
    c.tick();
    expect(c.frames.size).toBe(1);
    c.tick();
    expect(c.painted).toEqual([L.Full, L.Cursor]);
  });
});

/** Two schedulers repainting in one shared frame on a hand-driven window clock. */
function sharedClock() {
  const frames = new Map<number, () => void>();
  let next = 1;
  const shared = new SharedFrame(
    (cb) => {
      frames.set(next, cb);
      return next++;
    },
    (h) => frames.delete(h),
  );
  const painted: string[] = [];
  const make = (name: string, onPaint: (l: L) => void = () => {}) =>
    new RepaintScheduler(
      (l) => {
        painted.push(`${name} ${l}`);
        onPaint(l);
      },
      (cb) => shared.requestFrame(cb),
      (h) => shared.cancelFrame(h),
    );
  const tick = () => {
    const due = [...frames.values()];
    frames.clear();
    for (const f of due) f();
  };
  return { shared, frames, painted, make, tick };
}

describe("SharedFrame", () => {
  it("paints every scheduler that asked in one window frame, in the order they asked", () => {
    const c = sharedClock();
    const price = c.make("price");
    const pane = c.make("pane");
    pane.invalidate(L.Cursor);
    price.invalidate(L.Full);
    pane.invalidate(L.Full);
    expect(c.frames.size).toBe(1);
    c.tick();
    expect(c.painted).toEqual([`pane ${L.Full}`, `price ${L.Full}`]);
    expect(c.frames.size).toBe(0);
  });

  it("gives what a paint asks for the next frame, and gives the window frame back when every scheduler cancelled", () => {
    const c = sharedClock();
    const pane = c.make("pane");
    const price = c.make("price", (l) => l === L.Full && pane.invalidate(L.Full));
    price.invalidate(L.Full);
    c.tick();
    expect(c.painted).toEqual([`price ${L.Full}`]);
    expect(c.frames.size).toBe(1);
    c.tick();
    expect(c.painted).toEqual([`price ${L.Full}`, `pane ${L.Full}`]);
    price.invalidate(L.Light);
    pane.invalidate(L.Light);
    price.cancel();
    expect(c.frames.size).toBe(1);
    pane.cancel();
    expect(c.frames.size).toBe(0);
  });

  it("runs every callback when one throws, and throws the first error after them", () => {
    const c = sharedClock();
    const ran: number[] = [];
    c.shared.requestFrame(() => {
      ran.push(1);
      throw new Error("first");
    });
    c.shared.requestFrame(() => {
      ran.push(2);
      throw new Error("second");
    });
    c.shared.requestFrame(() => ran.push(3));
    expect(() => c.tick()).toThrow("first");
    expect(ran).toEqual([1, 2, 3]);
  });
});
