import { describe, expect, it } from "vitest";
import { bandPlace } from "./sharedCanvas";

describe("bandPlace", () => {
  // four 120-pixel elements under one-pixel borders, as the indicator panes stand
  it.each([1, 1.25, 1.5, 2])("puts each band on whole device pixels, as many as a canvas of its own, clear of the borders (ratio %s)", (dpr) => {
    const bands = [0, 1, 2, 3].map((i) => bandPlace(0, 1 + i * 121, 1600, 120, dpr));
    for (const [i, b] of bands.entries()) {
      for (const v of [b.left, b.top, b.cols, b.rows]) expect(Number.isInteger(v)).toBe(true);
      expect(b.rows).toBe(Math.round(120 * dpr));
      expect(b.cols).toBe(Math.round(1600 * dpr));
      // the border above each band keeps at least one device row
      const above = i === 0 ? 0 : bands[i - 1].top + bands[i - 1].rows;
      expect(b.top - above).toBeGreaterThanOrEqual(1);
    }
  });
});
