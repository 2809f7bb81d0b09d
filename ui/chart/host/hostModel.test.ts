import { describe, expect, it } from "vitest";
import { crosshairProps, IntervalSwitchGate, isLightChart, newAlert, normalizeChartVisualConfig, presetProps, remountKey, withAlertPrice, withoutAlert } from "./hostModel";

const tab = { id: "tab-1", symbol: "BTCUSDT", connectorId: "zuv", exchange: "binancef", interval: "1m" };

describe("remount key", () => {
  it("joins tab id, symbol, connector, exchange, interval, display mode and refresh", () => {
    expect(remountKey(tab, "candles", 0)).toBe("tab-1-BTCUSDT-zuv-binancef-1m-candles-0");
    expect(remountKey({ ...tab, connectorId: undefined, exchange: undefined }, "clusters", 2)).toBe("tab-1-BTCUSDT-streaming--1m-clusters-2");
  });

  it.each([
    ["bid-ask", "delta", false],
    ["bid-ask", "candles", true],
    ["bid-ask", "heatmap", true],
    ["candles", "heatmap", true],
    ["volume", "volume-profile", false],
  ])("switching the preset from %s to %s remounts: %s", (a, b, remounts) => {
    const ka = remountKey(tab, presetProps(a).mode, 0);
    const kb = remountKey(tab, presetProps(b).mode, 0);
    expect(ka !== kb).toBe(remounts);
  });

  it.each([
    ["symbol", { symbol: "ETHUSDT" }],
    ["connector", { connectorId: "streaming" }],
    ["exchange", { exchange: "bybitf" }],
    ["interval", { interval: "5m" }],
  ])("a new %s remounts", (_n, over) => expect(remountKey({ ...tab, ...over }, "candles", 0)).not.toBe(remountKey(tab, "candles", 0)));
});

describe("presets and themes", () => {
  it.each([
    [undefined, "candles", false, "volume"],
    ["bid-ask-ladder", "bid-ask", true, "delta"],
    ["liquidation-heatmap", "heatmap", false, "volume"],
    ["volume-delta", "volume-delta", true, "both"],
  ])("preset %s resolves to %s", (stored, id, clusters, mode) => {
    const p = presetProps(stored);
    expect([p.presetId, p.clusterEnabled, p.clusterMode]).toEqual([id, clusters, mode]);
  });

  it.each([
    ["#ffffff", "dark", true],
    ["#0d0d0f", "light", false],
    ["#ffffffcc", "dark", false],
    ["#ffffffcc", "light", true],
    [undefined, "solarized-light", true],
  ])("background %s on app theme %s is light: %s", (bg, app, light) => expect(isLightChart(bg, app)).toBe(light));

  it("passes crosshair colours only when not blank, and dots a light chart's default line", () => {
    const v = normalizeChartVisualConfig({ crosshair: { color: "   ", markerColor: "#ff0000", lineType: "" } });
    expect(crosshairProps(v, true)).toEqual({
      showCrosshair: true,
      crosshairStroke: undefined,
      crosshairScaleMarkerColor: "#ff0000",
      crosshairScaleMarkerTextColor: undefined,
      crosshairStrokeThickness: 1,
      crosshairLineType: "dot",
    });
    expect(crosshairProps(normalizeChartVisualConfig({ crosshair: { lineType: "" } }), false).crosshairLineType).toBe("solid");
  });
});

describe("alerts and ranges written back", () => {
  it("makes an alert with its defaults", () => {
    expect(newAlert("BTCUSDT", 100, "above", undefined, 1700, 0.5)).toEqual({ id: "a-1700-8", symbol: "BTCUSDT", condition: "above", price: 100, enabled: true, sound: "default", mode: "once" });
    const a = newAlert("BTCUSDT", 100, "below", { message: "  hi ", sound: "bell", mode: "" }, 1, 0.25);
    expect([a.message, a.sound, a.mode]).toEqual(["hi", "bell", "once"]);
  });

  it("changes or removes only the named alert", () => {
    const list = [newAlert("A", 1, "above", undefined, 1, 0.1), newAlert("A", 2, "above", undefined, 2, 0.2)];
    expect(withAlertPrice(list, list[1].id, 5).map((a) => a.price)).toEqual([1, 5]);
    expect(withoutAlert(list, list[0].id)).toEqual([list[1]]);
  });

  it("drops the first range report after an interval switch and keeps the next", () => {
    const g = new IntervalSwitchGate();
    const r = { x: { min: 0, max: 1 }, y: { min: 0, max: 1 } };
    g.see("1m");
    expect(g.accept(r)).toBe(true);
    g.see("1m");
    g.see("5m");
    expect(g.accept(r)).toBe(false);
    expect(g.accept(r)).toBe(true);
  });
});
