// Drawing layer benchmark: frame times of a candle pan with 500 drawings on the chart against the
// same pan with none, in headless Chromium (CPU raster). The drawings follow the pan through the
// layer's group transform while the chart's view state is held back.
//   node bench/ui/drawing.mjs [--frames 200] [--warmup 100] [--rounds 3] [--drawings 500]
import { loadavg, cpus } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { buildAndServe, numberArg } from "./pageServer.mjs";
import { launchBrowser } from "../../ui/e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const FRAMES = numberArg("frames", 200);
const WARMUP = numberArg("warmup", 100);
const ROUNDS = numberArg("rounds", 3);
const COUNT = numberArg("drawings", 500);
const VIEW = { width: 1600, height: 900 };

const pages = join(here, "pages");
const { origin, close } = await buildAndServe({ root: pages, inputs: { drawing: join(pages, "drawing.html") }, tmpPrefix: "ordvane-bench-drawing-" });
const context = await launchBrowser({ viewport: VIEW, deviceScaleFactor: 1, args: ["--disable-frame-rate-limit", "--disable-gpu-vsync"] });

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p95: q(0.95) };
};

async function open(query) {
  const p = await context.newPage();
  await p.goto(`${origin}/drawing.html${query}`);
  await p.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 });
  await p.waitForTimeout(300);
  return p;
}

const f = (v) => v.toFixed(2).padStart(7);
try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (frame times are wall-clock)`);
  console.log(`pan ${VIEW.width}x${VIEW.height}, 100,000 candles, 300 in view; ${ROUNDS} rounds of ${FRAMES} frames after ${WARMUP} warm-up`);
  const none = await open("");
  const many = await open(`?drawings=${COUNT}`);
  const runs = [none, many];
  const frames = runs.map(() => []);
  const medians = runs.map(() => []);
  for (let r = 0; r < ROUNDS; r++) {
    for (let i = 0; i < runs.length; i++) {
      await runs[i].bringToFront();
      const res = await runs[i].evaluate(([fr, w]) => window.bench.run(fr, w), [FRAMES, WARMUP]);
      frames[i].push(...res.frames);
      medians[i].push(stats(res.frames).median);
    }
  }
  const [a, b] = runs.map((_, i) => ({ median: stats(medians[i]).median, p95: stats(frames[i]).p95 }));
  console.log(`  ${"".padEnd(30)}  median      p95`);
  console.log(`  ${"no drawings (baseline)".padEnd(30)} ${f(a.median)} ms ${f(a.p95)} ms`);
  console.log(`  ${`${COUNT} drawings`.padEnd(30)} ${f(b.median)} ms ${f(b.p95)} ms  p95 ratio ${(b.p95 / a.p95).toFixed(2)}x (aim <= 1.3x), median ${(b.median / a.median).toFixed(2)}x`);
} finally {
  await context.close();
  close();
}
