// Heatmap and statistics benchmarks on the whole chart component: the matrix build over
// 100 and 300 visible bars beside one pan frame of the same chart, pan frames with the
// heatmap on against off, and with the bar statistics table on against off, all in
// the same run. Each variant pans once unmeasured first; each round then pans the variants
// in one order and back in the mirrored one (off, heatmap, statistics, statistics, heatmap,
// off) and builds 100, 300, 300 and 100 bars, so that a load that rises or falls through a
// round reaches every variant alike. A ratio is taken within each round, between figures of
// the same round, and the printed ratio is the median of the rounds' ratios; a time is the
// median over all rounds. The page's clock is coarse (0.1 ms) beside a
// frame of a few milliseconds, so a pan's frames are taken in runs of WINDOW consecutive
// frames and a frame time is the median of the runs' mean frame times: a run's length is
// read off the clock only at its two ends. The heatmap's rebuilds, once a pan when the view
// leaves the layer's window, show as single long frames that a median hides: the longest
// frame and the 99th percentile of the single frames of all rounds, heatmap against the
// plain chart.   node bench/ui/panels.mjs [--rounds 5]
import { cpus, loadavg } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { buildAndServe, numberArg } from "./pageServer.mjs";
import { launchBrowser } from "../../ui/e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = numberArg("rounds", 5);
const VIEW = { width: 1600, height: 900 };
const pages = join(here, "pages");
const { origin, close } = await buildAndServe({ root: pages, inputs: { panels: join(pages, "panels.html") }, tmpPrefix: "ordvane-bench-panels-" });
const context = await launchBrowser({ viewport: VIEW, deviceScaleFactor: 1, args: ["--disable-frame-rate-limit", "--disable-gpu-vsync"] });

const WINDOW = 10;
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
};
/** The mean frame time of each run of WINDOW consecutive frames of one pan (a short last run is left out). */
const windowMeans = (frames) => {
  const out = [];
  for (let i = 0; i + WINDOW <= frames.length; i += WINDOW) {
    let sum = 0;
    for (let j = i; j < i + WINDOW; j++) sum += frames[j];
    out.push(sum / WINDOW);
  }
  return out;
};
async function open(query) {
  const p = await context.newPage();
  const errors = [];
  p.on("pageerror", (e) => errors.push(e.message));
  await p.goto(`${origin}/panels.html${query}`);
  await p.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 }).catch(() => {
    throw new Error(`panels${query} did not get ready: ${errors.join("; ")}`);
  });
  await p.waitForTimeout(300);
  return p;
}
const f = (v) => v.toFixed(2).padStart(7);
const p99 = (xs) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * 0.99))];
const longest = (xs) => xs.reduce((a, b) => Math.max(a, b), 0);
const hitch = (xs) => `longest ${f(longest(xs))} ms   p99 ${f(p99(xs))} ms   over 50 ms: ${xs.filter((x) => x > 50).length} of ${xs.length} frames`;
try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (wall-clock times)`);
  const variants = { off: await open("?"), heatmap: await open("?heatmap=1"), stats: await open("?stats=1") };
  const frames = { off: [], heatmap: [], stats: [] };
  const single = { off: [], heatmap: [] };
  const m100 = [];
  const m300 = [];
  /** per round: the variants' frame times and the builds' times, for the ratios within the round */
  const perRound = [];
  // warm-up: the first pan of a page compiles its code and fills its caches
  for (const page of Object.values(variants)) {
    await page.bringToFront();
    await page.evaluate(() => window.bench.run());
  }
  await variants.heatmap.evaluate(() => [window.bench.matrix(100), window.bench.matrix(300)]);
  const order = Object.keys(variants);
  for (let r = 0; r < ROUNDS; r++) {
    const round = { off: [], heatmap: [], stats: [], m100: [], m300: [] };
    for (const name of [...order, ...[...order].reverse()]) {
      const page = variants[name];
      await page.bringToFront();
      const pan = await page.evaluate(() => window.bench.run());
      const means = windowMeans(pan);
      frames[name].push(...means);
      round[name].push(...means);
      single[name]?.push(...pan);
    }
    await variants.heatmap.bringToFront();
    for (const n of [100, 300, 300, 100]) {
      const ms = await variants.heatmap.evaluate((bars) => window.bench.matrix(bars), n);
      (n === 100 ? m100 : m300).push(ms);
      round[n === 100 ? "m100" : "m300"].push(ms);
    }
    perRound.push({
      off: median(round.off),
      heatmap: median(round.heatmap),
      stats: median(round.stats),
      m100: median(round.m100),
      m300: median(round.m300),
    });
  }
  const off = median(frames.off);
  const heat = median(frames.heatmap);
  const st = median(frames.stats);
  const b100 = median(m100);
  const b300 = median(m300);
  const ratio = (fn) => median(perRound.map(fn)).toFixed(2);
  console.log(`matrix build, 100 bars        ${f(b100)} ms`);
  console.log(`matrix build, 300 bars        ${f(b300)} ms   ratio ${ratio((q) => q.m300 / q.m100)} (aim 3.3 or less)`);
  console.log(`pan frame, heatmap chart      ${f(heat)} ms   300-bar build / frame ${ratio((q) => q.m300 / q.heatmap)} (aim below 1)`);
  console.log(`pan frame, plain chart        ${f(off)} ms   (baseline)`);
  console.log(`pan frame, heatmap on         ${f(heat)} ms   ${ratio((q) => q.heatmap / q.off)}x (aim 1.4x or less)`);
  console.log(`single frames, plain chart    ${hitch(single.off)}`);
  console.log(`single frames, heatmap on     ${hitch(single.heatmap)}`);
  console.log(`pan frame, statistics on      ${f(st)} ms   ${ratio((q) => q.stats / q.off)}x (aim 1.3x or less)`);
} finally {
  await context.close();
  await close();
}
