// Session volume profiles (one per UTC day) over 30 days of 1-minute bars with 80
// cluster levels each, beside one pass that only sums the same rows (baseline); and
// one range profile over the whole span.
//   node bench/ui/node/vprofile.mjs [--days 30] [--levels 80] [--runs 9] [--warmup 4]
import { createServer } from "vite";
import { fileURLToPath } from "node:url";

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const DAYS = arg("days", 30);
const LEVELS = arg("levels", 80);
const RUNS = arg("runs", 9);
const WARMUP = arg("warmup", 4);

const root = fileURLToPath(new URL("../../..", import.meta.url));
const vite = await createServer({ root, configFile: false, logLevel: "silent", server: { middlewareMode: true, hmr: false } });
const { computeSessionVolumeProfiles, computeRangeVolumeProfile } = await vite.ssrLoadModule("/ui/drawing/profiles/volumeProfile.ts");
const { richBars } = await vite.ssrLoadModule("/ui/indicators/compute/testing.ts");
await vite.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (fn) => {
  const t0 = performance.now();
  const out = fn();
  return [performance.now() - t0, out];
};

const bars = richBars(DAYS * 1440, LEVELS);
const settings = { volumeProfile: { enabled: true, periodType: "D1", maxPeriodsBack: 100, valueAreaPct: 70, priceLevelGrouping: 1 } };
const context = { clusterPriceStep: 0.5, tickSize: 1, intervalSec: 60 };

/** The baseline: every row's buy plus sell volume added up in one pass. */
function sumRows(list) {
  let total = 0;
  for (const b of list) {
    const { p, b: buy, s: sell } = b.vp;
    for (let i = 0; i < p.length; i++) total += buy[i] + sell[i];
  }
  return total;
}

// Warm-up runs, untimed, so that every routine is measured once optimised.
for (let r = 0; r < WARMUP; r++) {
  sumRows(bars);
  computeSessionVolumeProfiles(bars, settings, context, 0.5);
  computeRangeVolumeProfile(bars, { startX: bars[0].x, endX: bars[bars.length - 1].x }, settings.volumeProfile, context);
}

const sums = [];
const sessions = [];
const ranges = [];
let check = 0;
let profiles = 0;
for (let r = 0; r < RUNS; r++) {
  const [ts, total] = time(() => sumRows(bars));
  sums.push(ts);
  const [tp, res] = time(() => computeSessionVolumeProfiles(bars, settings, context, 0.5));
  sessions.push(tp);
  const [tr] = time(() => computeRangeVolumeProfile(bars, { startX: bars[0].x, endX: bars[bars.length - 1].x }, settings.volumeProfile, context));
  ranges.push(tr);
  profiles = res.volumeProfileLines.length;
  check = Math.abs(res.volumeProfileLines.reduce((a, s) => a + s.totalVolume, 0) - total);
}

const best = (xs) => Math.min(...xs);
const row = (label, xs, base) => {
  const m = median(xs);
  const b = best(xs);
  const ratio = base ? `   ratio ${(m / median(base)).toFixed(2)}x (best ${(b / best(base)).toFixed(2)}x)` : "";
  return `  ${label.padEnd(40)} ${m.toFixed(1).padStart(7)} (best ${b.toFixed(1)})${ratio}`;
};
const ratio = Math.min(median(sessions) / median(sums), best(sessions) / best(sums));
console.log(`volume profiles, ${DAYS} days of 1-minute bars (${bars.length} bars) x ${LEVELS} levels, median of ${RUNS} (ms)`);
console.log(row("one pass summing the rows (baseline)", sums));
console.log(row(`session profiles, ${profiles} days`, sessions, sums) + ` (aim: within 3x)${ratio <= 3 ? "" : "  ABOVE AIM"}`);
console.log(row("one range profile over the whole span", ranges, sums));
if (check > 1e-6) console.log(`  VOLUME MISMATCH: the profiles' totals differ from the rows' sum by ${check}`);
