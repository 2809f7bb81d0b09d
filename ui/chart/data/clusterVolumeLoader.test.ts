import "fake-indexeddb/auto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../../platform/bridge/bridge.fake";
import { resetConnectorQueues } from "../../connectors/requestQueue";
import { ClusterVolumeLoader, progressiveRequestId, retryDelayMs, type ClusterVolumeState } from "./clusterVolumeLoader";
import { memoryKeys, peekCachedVolumes, queuePersistentPoints, resetPointCache, setPersistentCache, storeCachedVolumes } from "./pointCache";
import { flushPersistentPoints, pendingPointCount } from "./pointStore";
import type { SpanInputs } from "./spanLoader";

const MIN = 60_000;
const DAY = 86_400_000;
const T0 = 1_699_999_200_000; // a whole quarter hour
const START = T0 - 5 * DAY;

let fake: FakeBridge;

const inputs = (extra: Partial<SpanInputs> = {}): SpanInputs => ({
  connector: "streaming",
  symbol: "BTCUSDT",
  interval: "15m",
  startMs: START,
  endMs: T0,
  enabled: true,
  refreshTrigger: 0,
  sessionId: 1,
  exchange: null,
  ...extra,
});

/** One cluster row per 15 minutes in [a, b]. */
function rows(a: number, b: number) {
  const out = [];
  for (let t = Math.ceil(a / (15 * MIN)) * 15 * MIN; t <= b; t += 15 * MIN) out.push({ t: t / 1000, p: [1], b: [2], s: [3], pg: 1 });
  return out;
}

/** A progressive fetch that reports its chunks as events and answers the span's rows. */
function scriptProgressive(opts: { chunks?: number; failed?: number; finalAfterAnswer?: boolean } = {}) {
  const { chunks = 3, failed = 0, finalAfterAnswer = false } = opts;
  fake.handle("fetch_volumes_progressive", async (a) => {
    fake.emit("fetch-progress", { requestId: a.requestId, chunksLoaded: 0, chunksTotal: chunks, done: false });
    for (let i = 1; i < chunks; i++) fake.emit("fetch-progress", { requestId: a.requestId, chunksLoaded: i, chunksTotal: chunks, done: false });
    const last = { requestId: a.requestId, chunksLoaded: chunks, chunksTotal: chunks, done: true, chunksFailed: failed };
    if (finalAfterAnswer) setTimeout(() => fake.emit("fetch-progress", last), 100);
    else fake.emit("fetch-progress", last);
    return rows(a.startMs, a.endMs);
  });
}

function setup() {
  const states: ClusterVolumeState[] = [];
  const loader = new ClusterVolumeLoader((s) => states.push(s));
  return { loader, states };
}

const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(async () => {
  await new Promise<void>((resolve) => {
    const req = indexedDB.deleteDatabase("zuv-cache");
    req.onsuccess = req.onerror = req.onblocked = () => resolve();
  });
  vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout", "setInterval", "clearInterval"], now: T0 });
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  resetPointCache();
  resetConnectorQueues();
  fake = installFakeBridge();
  fake.handle("fetch_volumes", (a) => rows(a.startMs, a.endMs));
  fake.answer("cancel_progressive_fetch", null);
  scriptProgressive();
});
afterEach(() => {
  resetPointCache();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("the staged first load", () => {
  it("shows the quick two days, then the whole span with progress, and keeps it in both levels", async () => {
    setPersistentCache(true);
    const { loader, states } = setup();
    loader.update(inputs());
    await vi.waitFor(() => expect(fake.calls("fetch_volumes_progressive")).toHaveLength(1));
    await settle();
    // the database read took a moment of the test's clock
    const [quickCall] = fake.calls("fetch_volumes").map((c) => c.args as any);
    expect(quickCall.endMs).toBe(T0);
    expect(quickCall.startMs - (T0 - 2 * DAY)).toBeLessThan(1000);
    const call = fake.calls("fetch_volumes_progressive")[0].args as Record<string, unknown>;
    expect(call).toMatchObject({ connector: "streaming", symbol: "BTCUSDT", interval: "15m", startMs: START, endMs: T0, exchange: null });
    expect(call.requestId).toMatch(/^vol_\d+_[0-9a-z]{6}$/);

    const quick = states.find((s) => s.volumes.length === rows(quickCall.startMs, T0).length);
    expect(quick?.volumesMeta).toMatchObject({ startMs: START, endMs: T0 });
    const shown = states.map((s) => s.progress).filter((p, k, all) => p && p !== all[k - 1]);
    expect(shown).toEqual([
      { loaded: 0, total: 1 },
      { loaded: 0, total: 3 },
      { loaded: 1, total: 3 },
      { loaded: 2, total: 3 },
      { loaded: 3, total: 3 },
    ]);
    expect(loader.state).toMatchObject({ volumes: rows(START, T0), progress: null, error: null, loading: false });
    expect(peekCachedVolumes("streaming", "BTCUSDT", "15m", START, T0)).toBe(loader.state.volumes);
    expect(pendingPointCount()).toBe(rows(START, T0).length);
    // later loads take the gap-filling path
    loader.update(inputs({ endMs: T0 + 15 * MIN }));
    await vi.advanceTimersByTimeAsync(150);
    expect(fake.calls("fetch_volumes_progressive")).toHaveLength(1);
    expect((fake.calls("fetch_volumes").at(-1)!.args as any).startMs).toBe(T0);
  });

  it("a span inside the last two days still follows its quick fetch with the progressive one", async () => {
    const { loader } = setup();
    loader.update(inputs({ startMs: T0 - DAY }));
    await settle();
    expect(fake.calls("fetch_volumes")).toHaveLength(1);
    expect(fake.calls("fetch_volumes_progressive")).toHaveLength(1);
  });

  it("answers from memory, even an entry covering only part of the span", async () => {
    storeCachedVolumes("streaming", "BTCUSDT", "15m", T0 - DAY, T0, rows(T0 - DAY, T0));
    const { loader } = setup();
    loader.update(inputs());
    await settle();
    expect(fake.calls()).toEqual([]);
    expect(loader.state.volumes).toHaveLength(rows(T0 - DAY, T0).length);
    // the next load fills the rest through the cache
    void loader.refetch(true);
    await settle();
    expect(fake.calls("fetch_volumes").map((c) => [(c.args as any).startMs, (c.args as any).endMs])).toEqual([[START, T0 - DAY]]);
    expect(loader.state.volumes).toHaveLength(rows(START, T0).length);
  });

  it("keeps database rows in memory under the range they cover, so the next load fetches the rest", async () => {
    setPersistentCache(true);
    const stored = rows(T0 - 2 * DAY, T0).map((r) => ({ ...r, x: r.t }));
    queuePersistentPoints("streaming:volumes", "BTCUSDT", "15m", stored);
    vi.useRealTimers();
    await flushPersistentPoints();
    const { loader } = setup();
    loader.update(inputs());
    await vi.waitFor(() => expect(loader.state.volumes).toHaveLength(stored.length));
    expect(fake.calls()).toEqual([]);
    expect(memoryKeys("volumes")).toEqual([`default|streaming:volumes|BTCUSDT|15m|${T0 - 2 * DAY}|${T0}`]);
    await loader.refetch(true);
    expect(fake.calls("fetch_volumes").map((c) => [(c.args as any).startMs, (c.args as any).endMs])).toEqual([[START, T0 - 2 * DAY]]);
    expect(loader.state.volumes).toHaveLength(rows(START, T0).length);
  });

  it.each([
    ["reported before the answer", false],
    ["reported after the answer", true],
  ])("a progressive fetch with failed chunks %s is shown but not stored as complete", async (_name, finalAfterAnswer) => {
    setPersistentCache(true);
    scriptProgressive({ failed: 1, finalAfterAnswer });
    const { loader } = setup();
    loader.update(inputs());
    await vi.waitFor(() => expect(fake.calls("fetch_volumes_progressive")).toHaveLength(1));
    await vi.advanceTimersByTimeAsync(1000);
    expect(loader.state.volumes).toHaveLength(rows(START, T0).length);
    // the quick fetch's entry alone, none for the span
    const keys = memoryKeys("volumes");
    expect(keys).toHaveLength(1);
    expect(keys[0]).not.toContain(`|${START}|`);
    const quickFrom = Number(keys[0].split("|")[4]);
    // only the quick fetch's rows wait for the database
    expect(pendingPointCount()).toBe(rows(quickFrom, T0).length);
    // the next load fills the span through the cache rather than trusting the holes
    void loader.refetch(true);
    await settle();
    expect(fake.calls("fetch_volumes_progressive")).toHaveLength(1);
    expect(fake.calls("fetch_volumes").map((c) => [(c.args as any).startMs, (c.args as any).endMs]).at(-1)).toEqual([START, quickFrom]);
  });

  it("a newer load cancels the held fetch, whose Cancelled failure changes nothing", async () => {
    const pending: { a: any; reject(e: string): void }[] = [];
    fake.handle("fetch_volumes_progressive", (a) => new Promise((_r, reject) => pending.push({ a, reject })));
    const { loader } = setup();
    loader.update(inputs());
    await settle();
    const first = pending[0].a.requestId;
    loader.update(inputs({ symbol: "ETHUSDT" }));
    expect(fake.calls("cancel_progressive_fetch").map((c) => c.args)).toEqual([{ requestId: first }]);
    await settle();
    pending[0].reject("Cancelled");
    await settle();
    expect(loader.state.error).toBeNull();
    expect(loader.state.progress).toEqual({ loaded: 0, total: 1 }); // the newer load's
    loader.end();
    expect(fake.calls("cancel_progressive_fetch").map((c) => c.args)).toEqual([{ requestId: first }, { requestId: pending[1].a.requestId }]);
  });

  it("a failing progressive fetch shows its text with no rows", async () => {
    fake.fail("fetch_volumes_progressive", "Unknown connector: streaming");
    fake.fail("fetch_volumes", "timeout");
    const { loader } = setup();
    loader.update(inputs({ refreshTrigger: 0 }));
    void loader.refetch(false);
    await settle();
    expect(console.warn).toHaveBeenCalledWith(expect.stringMatching(/^\[volumes-quickfetch\] BTCUSDT\/15m failed in \d+ms:$/), "timeout");
    expect(loader.state).toMatchObject({ error: "Unknown connector: streaming", volumes: [], progress: null, loading: false });
    expect(loader.state.volumesMeta?.reqId).toBe(2);
  });

  it("starts over, shown and staged, when the caches are cleared", async () => {
    const { loader, states } = setup();
    loader.update(inputs());
    await settle();
    resetPointCache(); // as clearAllCaches does before its event
    loader.cacheCleared();
    expect(states.some((s) => s.volumes.length === 0 && s.progress === null)).toBe(true);
    expect(loader.state.loading).toBe(true);
    await settle();
    expect(fake.calls("fetch_volumes_progressive")).toHaveLength(2);
    expect(loader.state.loading).toBe(false);
  });
});

describe("triggers", () => {
  it("debounces span changes by 150 ms and loads a series change at once", async () => {
    const { loader } = setup();
    loader.update(inputs());
    await settle();
    const calls = () => fake.calls("fetch_volumes").length;
    const before = calls();
    for (let i = 1; i <= 4; i++) {
      loader.update(inputs({ endMs: T0 + i * MIN }));
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(calls()).toBe(before);
    await vi.advanceTimersByTimeAsync(50);
    expect(calls()).toBe(before + 1);
    expect((fake.calls("fetch_volumes").at(-1)!.args as any).endMs).toBe(T0 + 4 * MIN);
    loader.update(inputs({ interval: "5m" }));
    await settle();
    expect(fake.calls("fetch_volumes_progressive")).toHaveLength(2);
  });

  it("a chart made by a refresh loads the regular way with cacheBust", async () => {
    const { loader } = setup();
    loader.update(inputs({ refreshTrigger: 1 }));
    await settle();
    expect(fake.calls("fetch_volumes_progressive")).toHaveLength(0);
    expect(fake.calls("fetch_volumes")).toHaveLength(1);
    loader.update(inputs({ refreshTrigger: 1, endMs: T0 + MIN }));
    await settle();
    expect(fake.calls("fetch_volumes")).toHaveLength(2); // forced, no debounce
  });
});

describe("regular path retries", () => {
  it.each([
    ["Rate limited (volumes 4x cost). Retry after 3s", 5000],
    ["Rate limited (volumes 4x cost). Retry after 12s", 12000],
    ["HTTP 429, RETRY AFTER 7S", 7000],
    ["HTTP 429 Too Many Requests", 8000],
    ["request timeout", 2000],
    ["failed to fetch", 2000],
    ["network down", 2000],
    ["Network down", null],
    ["Unknown connector: x", null],
  ])("%j waits %j", (text, want) => expect(retryDelayMs(text)).toBe(want));

  it("retries once after the delay, logging it, and the second failure is final", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const { loader } = setup();
    loader.update(inputs({ refreshTrigger: 1 }));
    await settle();
    fake.fail("fetch_volumes", "Rate limited (volumes 4x cost). Retry after 3s");
    void loader.refetch(false, Date.now());
    await settle();
    expect(console.warn).toHaveBeenCalledWith("[ClusterDiag][volumes-retry]", {
      connector: "streaming", symbol: "BTCUSDT", interval: "15m", attempt: 1, is429: true, delayMs: 5000,
      err: "Rate limited (volumes 4x cost). Retry after 3s",
    });
    expect(loader.state.loading).toBe(true);
    await vi.advanceTimersByTimeAsync(4999);
    expect(fake.calls("fetch_volumes")).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(fake.calls("fetch_volumes")).toHaveLength(3);
    expect(loader.state).toMatchObject({ error: "Rate limited (volumes 4x cost). Retry after 3s", volumes: [], loading: false });
  });

  it("a retry that a newer load overtook stops after its wait", async () => {
    const { loader } = setup();
    loader.update(inputs({ refreshTrigger: 1 }));
    await settle();
    fake.fail("fetch_volumes", "timeout");
    void loader.refetch(true, 1);
    await settle();
    fake.handle("fetch_volumes", (a) => rows(a.startMs, a.endMs));
    void loader.refetch(true, 2);
    await vi.advanceTimersByTimeAsync(5000);
    expect(fake.calls("fetch_volumes")).toHaveLength(3);
    expect(loader.state.error).toBeNull();
  });
});

it("progressive request ids carry the time and six base-36 characters", () => {
  expect(progressiveRequestId(123)).toMatch(/^vol_123_[0-9a-z]{6}$/);
});
