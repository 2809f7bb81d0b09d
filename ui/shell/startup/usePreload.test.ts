import { afterEach, describe, expect, it, vi } from "vitest";
import type { PreloadItem } from "./startupModel";
import { isPreloadingOf, preloadAll, progressOf, type PreloadStatus } from "./usePreload";

const item = (symbol: string): PreloadItem => ({ serverUrl: "http://127.0.0.1:1", exchange: "binance", symbol, tf: "15m", days: 3 });

afterEach(() => vi.restoreAllMocks());

describe("preload run", () => {
  it("marks every pair pending, then sends one item after another and marks a failure", async () => {
    const log: string[] = [];
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const send = async (i: PreloadItem) => {
      log.push(`send ${i.symbol}`);
      await Promise.resolve();
      log.push(`answer ${i.symbol}`);
      if (i.symbol === "ETHUSDT") throw new Error("no history");
    };
    const mark = (key: string, status: PreloadStatus) => log.push(`${key} ${status}`);
    await preloadAll([item("BTCUSDT"), item("ETHUSDT"), item("SOLUSDT")], send, mark);
    expect(log).toEqual([
      "binance:BTCUSDT pending",
      "binance:ETHUSDT pending",
      "binance:SOLUSDT pending",
      "send BTCUSDT",
      "answer BTCUSDT",
      "send ETHUSDT",
      "answer ETHUSDT",
      "binance:ETHUSDT error",
      "send SOLUSDT",
      "answer SOLUSDT",
    ]);
    expect(warn).toHaveBeenCalledWith("Preload failed for ETHUSDT:", expect.any(Error));
  });

  it.each([
    [{ exchange: "binance", symbol: "BTCUSDT", status: "done" }, ["binance:BTCUSDT", "done"]],
    [{ exchange: "binance", symbol: "BTCUSDT", status: "weird" }, null],
    [{ symbol: "BTCUSDT", status: "done" }, null],
    ["text", null],
  ])("progress event %j reads %j", (payload, hit) => {
    expect(progressOf(payload)).toEqual(hit);
  });

  it.each([
    [{}, false],
    [{ a: "done", b: "error" }, false],
    [{ a: "done", b: "loading" }, true],
    [{ a: "pending" }, true],
  ])("state %j preloading %j", (state, busy) => {
    expect(isPreloadingOf(state as Record<string, PreloadStatus>)).toBe(busy);
  });
});
