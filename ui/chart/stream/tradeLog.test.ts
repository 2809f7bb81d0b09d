import { describe, expect, it } from "vitest";
import type { StreamTrade } from "./records";
import { TradeLog } from "./tradeLog";

const trade = (t: number, p = t): StreamTrade => ({ t, p, q: 1, m: false });

/** The plain rule a log must equal: stored then taken, later than the cutoff, the last `cap`. */
const reference = (stored: StreamTrade[], taken: StreamTrade[], cutoff: number, cap: number) =>
  [...stored, ...taken].filter((x) => x.t > cutoff).slice(-cap);

function rng(seed: number) {
  return () => {
    seed = (seed * 1_103_515_245 + 12_345) % 2 ** 31;
    return seed / 2 ** 31;
  };
}

describe("trade log", () => {
  it("equals the plain rule over many flushes of out-of-order trades, windows and caps", () => {
    const rand = rng(7);
    let log = TradeLog.EMPTY;
    let plain: StreamTrade[] = [];
    let clock = 0;
    for (let flush = 0; flush < 400; flush++) {
      clock += 1 + Math.floor(rand() * 40);
      const n = Math.floor(rand() * 300);
      // mostly in time order, some trades late by up to 200
      const taken = Array.from({ length: n }, (_, i) => trade(clock - (rand() < 0.1 ? Math.floor(rand() * 200) : 0), flush * 1000 + i));
      const cutoff = clock - 3000;
      const cap = flush < 200 ? 9000 : 2500;
      log = log.append(taken, cutoff, cap);
      plain = reference(plain, taken, cutoff, cap);
      if (flush % 50 === 0 || flush === 399) expect(log.toArray()).toEqual(plain);
    }
    expect(log.length).toBe(plain.length);
    expect([...log]).toEqual(plain);
    expect(log.at(0)).toBe(plain[0]);
    expect(log.at(-1)).toBe(plain[plain.length - 1]);
    expect(log.at(plain.length)).toBeUndefined();
    expect(log.slice(-10)).toEqual(plain.slice(-10));
    expect(log.slice(5000, 5100)).toEqual(plain.slice(5000, 5100));
    const from: StreamTrade[] = [];
    log.forEachFrom(plain.length - 7, (t) => from.push(t));
    expect(from).toEqual(plain.slice(-7));
  });

  it("an older version keeps its trades when newer ones grow from it, also twice from the same base", () => {
    const base = TradeLog.from([trade(1), trade(2), trade(3)]);
    const a = base.append([trade(4)], 0, 100);
    const b = base.append([trade(5), trade(6)], 0, 100);
    const c = a.append([trade(7)], 0, 100);
    expect(base.toArray().map((x) => x.t)).toEqual([1, 2, 3]);
    expect(a.toArray().map((x) => x.t)).toEqual([1, 2, 3, 4]);
    expect(b.toArray().map((x) => x.t)).toEqual([1, 2, 3, 5, 6]);
    expect(c.toArray().map((x) => x.t)).toEqual([1, 2, 3, 4, 7]);
    expect(a).not.toBe(base);
  });

  it("keeps arrival order, drops only trades at or before the cutoff and then the oldest over the cap", () => {
    const log = TradeLog.from([trade(50), trade(10), trade(60), trade(20)]).append([trade(5), trade(70)], 10, 3);
    expect(log.toArray().map((x) => x.t)).toEqual([60, 20, 70]);
    expect(TradeLog.from([trade(1)]).append([trade(2)], 5, 10).length).toBe(0);
  });
});
