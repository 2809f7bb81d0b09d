// The point cache's database read in Chromium's IndexedDB: a span of 2 days out
// of a series of 130,000 one-minute records, read over the primary-key range
// bounded to the span, beside the walk of the whole series through the `scope`
// index that keeps the rows of the span (the read the cache made before).
import {
  POINT_STORE,
  SCOPE_INDEX,
  flushPersistentPoints,
  openPointDb,
  queuePersistentPoints,
  readPersistentPoints,
  setCacheScope,
  setPersistentCache,
} from "../../../ui/chart/data/pointStore";

const RECORDS = 130_000;
const STEP = 60; // seconds
const FIRST = 1_690_000_020; // a whole minute
const TYPE = "streaming:candles";

async function fill(): Promise<{ startMs: number; endMs: number }> {
  setPersistentCache(true);
  setCacheScope("bench");
  const batch = 10_000;
  for (let i = 0; i < RECORDS; i += batch) {
    const rows = [];
    for (let k = i; k < Math.min(RECORDS, i + batch); k++) {
      const x = FIRST + k * STEP;
      rows.push({ open_time: x, open: 1, high: 2, low: 0.5, close: 1.5, volume: 10, x });
    }
    queuePersistentPoints(TYPE, "BTCUSDT", "1m", rows, "binancef");
    await flushPersistentPoints();
  }
  // two days in the middle of the series
  const startMs = (FIRST + Math.floor(RECORDS / 2) * STEP) * 1000;
  return { startMs, endMs: startMs + 2 * 86_400_000 };
}

async function bounded(startMs: number, endMs: number): Promise<unknown[]> {
  return (await readPersistentPoints(TYPE, "BTCUSDT", "1m", startMs, endMs, "binancef")).points;
}

async function fullWalk(startMs: number, endMs: number): Promise<unknown[]> {
  const d = await openPointDb();
  const lo = startMs / 1000;
  const hi = endMs / 1000;
  return new Promise((resolve, reject) => {
    const out: unknown[] = [];
    const index = d.transaction(POINT_STORE, "readonly").objectStore(POINT_STORE).index(SCOPE_INDEX);
    const req = index.openCursor(IDBKeyRange.only([`bench:${TYPE}`, "BTCUSDT@binancef", "1m"]));
    req.onsuccess = () => {
      const c = req.result;
      if (!c) return resolve(out);
      const rec = c.value as { x: number; data: unknown };
      if (rec.x >= lo && rec.x <= hi) out.push(rec.data);
      c.continue();
    };
    req.onerror = () => reject(req.error);
  });
}

async function run(rounds: number) {
  const t0 = performance.now();
  const { startMs, endMs } = await fill();
  const fillMs = performance.now() - t0;
  const walk: number[] = [];
  const ranged: number[] = [];
  let same = true;
  let rows = 0;
  for (let r = 0; r < rounds; r++) {
    let s = performance.now();
    const a = await fullWalk(startMs, endMs);
    walk.push(performance.now() - s);
    s = performance.now();
    const b = await bounded(startMs, endMs);
    ranged.push(performance.now() - s);
    rows = b.length;
    same &&= a.length === b.length && JSON.stringify(a) === JSON.stringify(b);
  }
  return { records: RECORDS, fillMs, rows, walk, ranged, same };
}

(window as unknown as { bench: unknown }).bench = { run };
document.title = "point cache read ready";
