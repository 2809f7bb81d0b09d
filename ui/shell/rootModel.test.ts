import { describe, expect, it, vi } from "vitest";
import { PricePublisher } from "./rootModel";

describe("price publication", () => {
  it("publishes a copy of the latest prices at most once per 2 s, only after a change", () => {
    vi.useFakeTimers();
    try {
      const seen: Record<string, number>[] = [];
      const p = new PricePublisher((m) => seen.push(m));
      p.report("BTCUSDT", 1);
      vi.advanceTimersByTime(1000);
      p.report("BTCUSDT", 2);
      p.report("ETHUSDT", 3);
      vi.advanceTimersByTime(1000);
      expect(seen).toEqual([{ BTCUSDT: 2, ETHUSDT: 3 }]);
      p.report("BTCUSDT", 2); // unchanged: nothing scheduled
      vi.advanceTimersByTime(5000);
      expect(seen).toHaveLength(1);
      p.report("BTCUSDT", 4);
      p.stop();
      vi.advanceTimersByTime(5000);
      expect(seen).toHaveLength(1);
      expect(p.latest).toEqual({ BTCUSDT: 4, ETHUSDT: 3 });
    } finally {
      vi.useRealTimers();
    }
  });
});
