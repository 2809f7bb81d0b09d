import { describe, expect, it } from "vitest";
import {
  chooseScreen,
  crosshairLabelAt,
  dataSourceNotice,
  hasRealFlowData,
  progressPercent,
  progressRunning,
  scrollToPriceRange,
  showsErrorBanner,
  showsScrollToPrice,
  watermarkLine,
  watermarkPlacement,
} from "./viewModel";

describe("screen choice", () => {
  const s = { bars: 0, loading: false, isTfSwitching: false, hasCandleAnswer: true, error: null as string | null };
  it.each([
    ["loading without bars", { loading: true }, "loading"],
    ["switching without bars", { isTfSwitching: true }, "loading"],
    ["no answer yet", { hasCandleAnswer: false }, "loading"],
    ["an error without bars", { error: "Rate limited" }, "error"],
    ["an empty answer", {}, "waiting"],
    ["bars", { bars: 5 }, "chart"],
    // a failed refetch while bars are shown keeps the chart; the error shows as a banner
    ["bars and an error", { bars: 5, error: "timeout" }, "chart"],
    ["bars while loading", { bars: 5, loading: true }, "chart"],
  ])("%s", (_n, over, screen) => expect(chooseScreen({ ...s, ...over })).toBe(screen));

  it("shows the error banner only over bars", () => {
    expect(showsErrorBanner({ ...s, bars: 5, error: "timeout" })).toBe(true);
    expect(showsErrorBanner({ ...s, bars: 0, error: "timeout" })).toBe(false);
    expect(showsErrorBanner({ ...s, bars: 5 })).toBe(false);
  });
});

describe("notice of unavailable sources", () => {
  it.each([
    [{ openInterest: { enabled: true } }, "zuv", "x", null, "ZUV endpoint unavailable: Open Interest"],
    [{ liqLevels: { enabled: true }, fundingRate: { enabled: true } }, "streaming", "x", "y", "Streaming endpoint unavailable: Open Interest, Stats"],
    [{ liquidations: { enabled: true } }, "binancef", null, "y", "Binance endpoint unavailable: Stats"],
    [{ openInterest: { enabled: false } }, "zuv", "x", "y", ""],
  ])("%j on %s", (s, connector, oi, stats, text) => expect(dataSourceNotice(s, connector, oi, stats)).toBe(text));
});

describe("small view rules", () => {
  it("tells real flow data from none", () => {
    expect(hasRealFlowData([{ open_time: 0, open: 1, high: 1, low: 1, close: 1, vb: 0, vs: 0 }], [])).toBe(false);
    expect(hasRealFlowData([{ open_time: 0, open: 1, high: 1, low: 1, close: 1, vb: 0, vs: 2 }], [])).toBe(true);
    expect(hasRealFlowData([], [{ t: 0, p: [1], b: [NaN], s: [0.5], pg: 0 }])).toBe(true);
  });

  it("places the crosshair label inside the plot only", () => {
    const plot = { left: 10, top: 5, width: 100, height: 50 };
    expect(crosshairLabelAt(50, 25, plot, { min: 0, max: 1000 }, { min: 10, max: 20 })).toEqual({ x: 60, y: 30, price: 15, timeSec: 500 });
    expect(crosshairLabelAt(101, 25, plot, { min: 0, max: 1000 }, { min: 10, max: 20 })).toBeNull();
    expect(crosshairLabelAt(50, 25, plot, { min: 0, max: 1000 }, { min: 20, max: 20 })).toBeNull();
  });

  it("shows scroll-to-price once the last bar is 1.5 intervals past the view and puts it 3 intervals inside", () => {
    expect(showsScrollToPrice({ min: 0, max: 1000 }, 1090, 60)).toBe(false);
    expect(showsScrollToPrice({ min: 0, max: 1000 }, 1091, 60)).toBe(true);
    expect(scrollToPriceRange({ min: 0, max: 1000 }, 5000, 60)).toEqual({ min: 4180, max: 5180 });
  });

  it("joins the watermark parts that are on and places it", () => {
    expect(watermarkLine({ showSymbol: true, showInterval: true, showExchange: true }, "BTCUSDT", "1m", "Binance Futures", "d")).toBe("BTCUSDT · 1m · Binance Futures");
    expect(watermarkLine({ showSymbol: true, showDate: true }, "", "1m", "x", "5/1/2024")).toBe("5/1/2024");
    expect(watermarkPlacement("top-left")).toEqual({ alignItems: "flex-start", justifyContent: "flex-start", padding: 16 });
    expect(watermarkPlacement("bottom-right")).toEqual({ alignItems: "flex-end", justifyContent: "flex-end", padding: 16 });
    expect(watermarkPlacement(undefined).padding).toBe(0);
  });

  it("shows progress only for a load of more than one chunk", () => {
    expect(progressRunning({ loaded: 0, total: 1 })).toBe(false);
    expect(progressRunning({ loaded: 1, total: 4 })).toBe(true);
    expect(progressRunning({ loaded: 4, total: 4 })).toBe(false);
    expect(progressPercent({ loaded: 0, total: 30 })).toBe(5);
    expect(progressPercent({ loaded: 2, total: 3 })).toBe(67);
  });
});
