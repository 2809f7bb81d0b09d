import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  IntegrityRegistry,
  LocalCountCheck,
  compareBarVolumes,
  handleFinding,
  integrityIntervalSeconds,
  longWindowBars,
  type IntegrityFinding,
  type IntegrityKind,
  type IntegritySub,
} from "./integrity";

const sub = (symbol: string, tf = "1m"): IntegritySub => ({ exchange: "binancef", symbol, tf, server_url: "http://s" });

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("integrity registry", () => {
  it("sends the union of every registered chart's series, one send after another", async () => {
    const sent: string[][] = [];
    const answers: (() => void)[] = [];
    const r = new IntegrityRegistry((subs) => {
      sent.push(subs.map((s) => `${s.symbol}@${s.tf}`));
      return new Promise<void>((resolve) => answers.push(resolve));
    });
    const a = r.add(sub("BTCUSDT"));
    const b = r.add(sub("ETHUSDT", "5m"));
    const c = r.add(sub("BTCUSDT")); // the same series from another chart counts once
    expect(sent).toEqual([["BTCUSDT@1m"]]); // the second waits for the first answer
    answers[0]();
    await a.sent;
    await vi.waitFor(() => expect(sent).toHaveLength(2));
    expect(sent[1]).toEqual(["BTCUSDT@1m", "ETHUSDT@5m"]);
    answers[1]();
    await Promise.all([b.sent, c.sent]);

    const gone = r.remove(a.id);
    answers[2]();
    await gone;
    expect(sent[2]).toEqual(["ETHUSDT@5m", "BTCUSDT@1m"]); // chart c still shows BTCUSDT
    const gone2 = r.remove(c.id);
    answers[3]();
    await gone2;
    expect(sent[3]).toEqual(["ETHUSDT@5m"]);
  });

  it("a failed send rejects the registrations it carried; the next send goes out", async () => {
    let fail = true;
    const sent: number[] = [];
    const r = new IntegrityRegistry(async (subs) => {
      sent.push(subs.length);
      if (fail) throw "invalid args";
    });
    const a = r.add(sub("BTCUSDT"));
    await expect(a.sent).rejects.toBe("invalid args");
    fail = false;
    await r.flush();
    expect(sent).toEqual([1, 1]);
  });
});

describe("integrity findings", () => {
  const chart = { exchange: "binancef", symbol: "BTCUSDT" };
  const finding = (f: Partial<IntegrityFinding>): Partial<IntegrityFinding> => ({
    exchange: "binancef",
    symbol: "BTCUSDT",
    tf: "1m",
    level: 2,
    should_refetch: true,
    refetch_kind: "volumes",
    ...f,
  });

  it("refetches for the chart's symbol on any interval, at most once per kind and level in 30 s", () => {
    const calls: string[] = [];
    const actions = {
      onRefetchCandles: () => calls.push("candles"),
      onRefetchVolumes: () => calls.push("volumes"),
      onRefetchOi: () => calls.push("oi"),
    };
    const memory = new Map<string, number>();
    expect(handleFinding(finding({ tf: "1h" }), chart, actions, memory, 1000)).toBe(true);
    expect(handleFinding(finding({}), chart, actions, memory, 20_000)).toBe(false);
    expect(handleFinding(finding({ level: 3 }), chart, actions, memory, 20_000)).toBe(true);
    expect(handleFinding(finding({}), chart, actions, memory, 31_000)).toBe(true);
    expect(handleFinding(finding({ symbol: "ETHUSDT" }), chart, actions, memory, 99_000)).toBe(false);
    expect(handleFinding(finding({ exchange: "bybitf" }), chart, actions, memory, 99_000)).toBe(false);
    expect(handleFinding(finding({ should_refetch: false, level: 9 }), chart, actions, memory, 99_000)).toBe(false);
    expect(calls).toEqual(["volumes", "volumes", "volumes"]);
    calls.length = 0;
    handleFinding(finding({ refetch_kind: "all", level: 1 }), chart, actions, memory, 99_000);
    expect(calls).toEqual(["candles", "volumes", "oi"]);
    // a missing action is skipped
    handleFinding(finding({ refetch_kind: "all", level: 7 }), chart, {}, memory, 99_000);
  });
});

describe("level-4 count check", () => {
  it.each([
    ["15m", 900, 60],
    ["30s", 30, 120],
    ["1H", 3600, 60],
    ["1w", 604_800, 60],
    ["weird", 60, 60],
    ["0m", 60, 60],
    ["", 60, 60],
  ])("interval %j is %d s, its long window %d bars", (tf, seconds, bars) => {
    expect(integrityIntervalSeconds(tf)).toBe(seconds);
    expect(longWindowBars(integrityIntervalSeconds(tf))).toBe(bars);
  });

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_700_000_030_000); // 30 s into a minute
  });

  function check(local: Record<IntegrityKind, number>, server: Record<IntegrityKind, number | Error>) {
    const requests: string[] = [];
    const findings: IntegrityFinding[] = [];
    const c = new LocalCountCheck({
      exchange: "binancef",
      symbol: "BTCUSDT",
      tf: "1m",
      getLocalBarCount: (kind) => local[kind],
      fetchDigestCount: async (kind, from, to) => {
        requests.push(`${kind} ${from} ${to}`);
        const v = server[kind];
        if (v instanceof Error) throw v;
        return v;
      },
      onFinding: (f) => findings.push(f),
    });
    return { c, requests, findings };
  }

  it("runs at 45 s, 60 s and every 45 s; every third run also checks the long window", async () => {
    const { c, requests } = check({ candles: 10, volumes: 10 }, { candles: 10, volumes: 10 });
    vi.spyOn(console, "debug").mockImplementation(() => {});
    c.start();
    await vi.advanceTimersByTimeAsync(44_999);
    expect(requests).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    const n = 1_700_000_040 - (1_700_000_040 % 60) + 0; // start of the forming bar at 45 s
    expect(requests).toEqual([`candles ${n - 600} ${n - 1}`, `volumes ${n - 600} ${n - 1}`]);
    await vi.advanceTimersByTimeAsync(15_000); // the 60 s run
    await vi.advanceTimersByTimeAsync(30_000); // the 90 s run is the third
    expect(requests).toHaveLength(8);
    const m = Math.floor((1_700_000_030 + 90) / 60) * 60;
    expect(requests.slice(6)).toEqual([`candles ${m - 3600} ${m - 1}`, `volumes ${m - 3600} ${m - 1}`]);
    c.stop();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(requests).toHaveLength(8);
  });

  it("tolerates 2 missing bars; 3 behind raises one finding per 60 s over both kinds", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const debug = vi.spyOn(console, "debug").mockImplementation(() => {});
    const drift = check({ candles: 8, volumes: 8 }, { candles: 10, volumes: 10 });
    for (let i = 0; i < 5; i++) await drift.c.run();
    expect(drift.findings).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
    expect(debug.mock.calls.filter((c) => String(c[0]).includes("L4 DRIFT (ok)"))).toHaveLength(2); // run 5 only, both kinds
    expect(debug).toHaveBeenCalledWith(
      "[integrity] L4 DRIFT (ok): binancef BTCUSDT — candles recent-10bars: local=8 server=10 (within tolerance)",
    );

    const behind = check({ candles: 7, volumes: 7 }, { candles: 10, volumes: 10 });
    await behind.c.run();
    expect(warn).toHaveBeenCalledWith("[integrity] L4 LOCAL_BEHIND: binancef BTCUSDT — volumes recent-10bars: local=7 server=10 (missing 3)");
    expect(behind.findings).toHaveLength(1);
    const n = Math.floor(1_700_000_030 / 60) * 60;
    expect(behind.findings[0]).toEqual({
      exchange: "binancef",
      symbol: "BTCUSDT",
      tf: "1m",
      level: 4,
      kind: "local_behind",
      detail: "Local candles behind server by 3 bars (recent-10bars)",
      should_refetch: true,
      refetch_kind: "candles",
      refetch_from: n - 600,
      refetch_to: n - 1,
    });
    vi.setSystemTime(Date.now() + 60_000);
    await behind.c.run();
    expect(behind.findings).toHaveLength(2);
  });

  it("skips windows the chart cannot count yet, server counts of 0 and failed requests; an ended check raises nothing", async () => {
    const loading = check({ candles: -1, volumes: 0 }, { candles: 10, volumes: 10 });
    await loading.c.run();
    expect(loading.requests).toEqual([]);
    const empty = check({ candles: 5, volumes: 5 }, { candles: 0, volumes: new Error("HTTP 500") });
    await empty.c.run();
    expect(empty.requests).toHaveLength(2);
    expect(empty.findings).toEqual([]);

    vi.spyOn(console, "warn").mockImplementation(() => {});
    const late = check({ candles: 1, volumes: 1 }, { candles: 10, volumes: 10 });
    const running = late.c.run();
    late.c.stop();
    await running;
    expect(late.findings).toEqual([]);
  });
});

describe("candle volumes against cluster rows", () => {
  it("counts ok, bad and missing bars within 2 % (at least 0.01) and keeps up to 5 samples", () => {
    const candles = [
      { open_time: 60, volume: 100 },
      { open_time: 120_000_000_000_000, volume: 100 }, // milliseconds
      { open_time: 180, volume: 0 },
      { open_time: 240, volume: 50 },
    ];
    const rows = [
      { t: 60, b: [50], s: [51.5] },
      { t: 120_000_000_000, b: [100], s: [3] },
      { t: 180, b: [0.005], s: [] },
    ];
    expect(compareBarVolumes(candles, rows)).toEqual({
      ok: 2,
      bad: 1,
      missing: 1,
      total: 4,
      integrityPercent: 50,
      sampleErrors: [{ t: 120_000_000_000, ohlcVol: 100, clusterVol: 103, diffPct: 3 }],
    });
    expect(compareBarVolumes([], rows)).toEqual({ ok: 0, bad: 0, missing: 0, total: 0, integrityPercent: 100 });
    const many = Array.from({ length: 8 }, (_, i) => ({ open_time: i, volume: 10 }));
    expect(compareBarVolumes(many, many.map((c) => ({ t: c.open_time, b: [20], s: [] }))).sampleErrors).toHaveLength(5);
  });
});
