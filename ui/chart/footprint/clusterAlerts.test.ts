import { describe, expect, it } from "vitest";
import type { ClusterRow } from "../chart/types";
import { ClusterAlertState, clusterLevelValue, type ClusterAlertEvent, type ClusterAlertRule } from "./clusterAlerts";

const rule = (over: Partial<ClusterAlertRule>): ClusterAlertRule => ({ id: "r", enabled: true, dataType: "volume", threshold: 5, sound: "default", mode: "repeat", ...over });
const row = (t: number, p: number[], b: number[], s: number[]): ClusterRow => ({ t, p, b, s, pg: 0 });

function run(state: ClusterAlertState, rules: ClusterAlertRule[], rows: ClusterRow[], bars = [{ x: 0, o: 100, h: 110, l: 90, c: 105 }]) {
  const out: ClusterAlertEvent[] = [];
  state.observe("BTC", bars);
  state.evaluate(rules, rows, bars, "BTC", true, (e) => out.push(e));
  return out;
}

describe("cluster alerts", () => {
  it.each([
    ["bid", 10, false], ["ask", 10, true], ["delta+", 7, true], ["delta-", 1, false], ["trades", 13, true], ["volume", 14, false],
  ])("level b=10 s=3: %s >= %d alerts: %s", (type, threshold, fires) => {
    expect(clusterLevelValue(type, 10, 3) >= threshold).toBe(fires);
  });

  it("reads bid from the sold side and ask from the bought side", () => {
    expect(clusterLevelValue("bid", 2, 9)).toBe(9);
    expect(clusterLevelValue("ask", 2, 9)).toBe(2);
  });

  it("a repeat rule alerts once per price and bar, again in the next bar", () => {
    const st = new ClusterAlertState();
    expect(run(st, [rule({})], [row(0, [100], [6], [0])])).toHaveLength(1);
    expect(run(st, [rule({})], [row(0, [100], [9], [0])])).toHaveLength(0);
    const next = run(st, [rule({})], [row(0, [100], [9], [0]), row(60, [100], [9], [0])]);
    expect(next.map((e) => e.candleTime)).toEqual([60]);
  });

  it("a once rule alerts for the first level only and stays silent until the symbol changes", () => {
    const st = new ClusterAlertState();
    const r = rule({ mode: "once" });
    expect(run(st, [r], [row(0, [100, 101], [6, 7], [0, 0])]).map((e) => e.price)).toEqual([100]);
    expect(run(st, [{ ...r, enabled: false }], [row(0, [102], [7], [0])])).toHaveLength(0);
    expect(run(st, [r], [row(0, [102], [7], [0])])).toHaveLength(0);
    st.observe("ETH", [{ x: 0, o: 1, h: 1, l: 1, c: 1 }]);
    const out: ClusterAlertEvent[] = [];
    st.evaluate([r], [row(0, [102], [7], [0])], [], "ETH", true, (e) => out.push(e));
    expect(out).toHaveLength(1);
  });

  it("skips rows older than the last bar at load, zones inside the body, and a disabled cluster flag", () => {
    const st = new ClusterAlertState();
    const bars = [{ x: 0, o: 100, h: 110, l: 90, c: 105 }, { x: 60, o: 100, h: 110, l: 90, c: 105 }];
    expect(run(st, [rule({})], [row(0, [100], [9], [0])], bars)).toHaveLength(0);
    const wick = rule({ id: "w", zone: "wick" });
    expect(run(st, [wick], [row(60, [102, 108], [9, 9], [0, 0])], bars).map((e) => [e.price, e.zone])).toEqual([[108, "wick"]]);
    expect(run(st, [wick], [row(120, [102], [9], [0])], bars).map((e) => e.price)).toEqual([102]); // bar unknown: zone not tested
    const out: ClusterAlertEvent[] = [];
    st.evaluate([rule({ id: "z" })], [row(60, [100], [9], [0])], bars, "BTC", false, (e) => out.push(e));
    expect(out).toHaveLength(0);
  });

  it("drops fired sets of deleted rules", () => {
    const st = new ClusterAlertState();
    run(st, [rule({ id: "a" })], [row(0, [100], [9], [0])]);
    st.prune([]);
    expect(st.fired.size).toBe(0);
  });
});
