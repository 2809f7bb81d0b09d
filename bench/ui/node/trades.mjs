// Flush time of a series' kept trades at their cap: one flush appends a burst of
// trades to a list that holds 10,000 or 1,500,000 and drops as many of the oldest.
// The chunked log (ui/chart/stream/tradeLog.ts) is measured beside the plain
// array rule (stored list + burst, filtered by time, last `cap` kept) as baseline.
//   node bench/ui/node/trades.mjs [--flushes 200] [--burst 200]
import { createServer } from "vite";
import { fileURLToPath } from "node:url";

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const FLUSHES = arg("flushes", 200);
const BURST = arg("burst", 200);

const root = fileURLToPath(new URL("../../..", import.meta.url));
const vite = await createServer({ root, configFile: false, logLevel: "silent", server: { middlewareMode: true, hmr: false } });
const { TradeLog } = await vite.ssrLoadModule("/ui/chart/stream/tradeLog.ts");
await vite.close();

const trade = (t) => ({ t, p: 100 + (t % 7), q: 1, m: (t & 1) === 1 });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The plain rule copies the whole list each flush: a few flushes tell its cost.
function run(stored, kind, flushes = FLUSHES, warmup = 20) {
  const cap = stored;
  let clock = 1_700_000_000_000;
  const first = Array.from({ length: stored }, () => trade(clock++));
  let log = kind === "chunked" ? TradeLog.from(first) : first;
  const times = [];
  for (let f = 0; f < flushes + warmup; f++) {
    const burst = Array.from({ length: BURST }, () => trade(clock++));
    const cutoff = clock - 86_400_000; // every kept trade is inside the window: the cap decides
    const t0 = performance.now();
    if (kind === "chunked") log = log.append(burst, cutoff, cap);
    else log = log.concat(burst).filter((x) => x.t > cutoff).slice(-cap);
    const dt = performance.now() - t0;
    if (f >= warmup) times.push(dt);
  }
  if (log.length !== cap) throw new Error(`kept ${log.length}, expected ${cap}`);
  return median(times);
}

const rows = [];
for (const kind of ["chunked", "plain array (baseline)"]) {
  const k = kind.startsWith("chunked") ? "chunked" : "plain";
  const small = run(10_000, k);
  const big = k === "chunked" ? run(1_500_000, k) : run(1_500_000, k, 5, 1);
  rows.push({ kind, small, big, ratio: big / small });
}
console.log(`trade flush at the cap, median of ${FLUSHES} flushes of ${BURST} trades (ms; the baseline at 1.5M: 5)`);
for (const r of rows)
  console.log(
    `  ${r.kind.padEnd(24)} 10,000 stored: ${r.small.toFixed(4)}   1,500,000 stored: ${r.big.toFixed(4)}   ratio ${r.ratio.toFixed(2)}x`,
  );
const chunked = rows[0];
console.log(`  chunked ratio ${chunked.ratio.toFixed(2)}x (aim: 4x or less)${chunked.ratio <= 4 ? "" : "  ABOVE AIM"}`);
