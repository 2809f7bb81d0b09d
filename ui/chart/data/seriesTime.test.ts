import { describe, expect, it } from "vitest";
import { chunkIntervalSeconds, toSeconds, volumeChunkDays, volumeChunkMs } from "./seriesTime";

describe("the cache's interval length", () => {
  it.each([
    ["30s", 30],
    ["1m", 60],
    ["1M", 60],
    ["15m", 900],
    ["4H", 14_400],
    ["1d", 86_400],
    ["2w", 1_209_600],
    ["xm", 900],
    ["", 900],
    ["1.5h", 900],
    ["h", 900],
  ])("%j lasts %d s", (interval, want) => expect(chunkIntervalSeconds(interval)).toBe(want));

  it.each([
    ["1m", 2],
    ["2m", 3],
    ["3m", 3],
    ["5m", 5],
    ["6m", 7],
    ["15m", 7],
    ["30m", 14],
    ["1h", 30],
    ["2h", 60],
    ["4h", 90],
    ["1d", 180],
    ["1w", 180],
    ["?", 7],
  ])("%j takes %d days per request", (interval, days) => {
    expect(volumeChunkDays(interval)).toBe(days);
    expect(volumeChunkMs(interval)).toBe((days - 1) * 86_400_000);
  });

  it("reads a time of 1e12 or more as milliseconds", () => {
    expect([toSeconds(1_700_000_000), toSeconds(999_999_999_999), toSeconds(1e12), toSeconds(1_700_000_000_999)]).toEqual([
      1_700_000_000, 999_999_999_999, 1e9, 1_700_000_000,
    ]);
  });
});
