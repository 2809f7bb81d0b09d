// The chart benchmark: the whole chart component panning 800 px in 2 s over 2,000 bars,
// against the bare kit surface making the same drag over the same bars in the same run.
// Prints frame-time median and p95 of both, the chart's longest frame beside the bare
// surface's median, and React's commit time per range publication.
//   node bench/ui/chart.mjs [--rounds 3]
import { loadavg, cpus } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../../ui/e2e/harness.mjs";
import { buildAndServe, numberArg } from "./pageServer.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = numberArg("rounds", 3);
const VIEW = { width: 1600, height: 900 };

const pages = join(here, "pages");
const { origin, close } = await buildAndServe({
  root: pages,
  inputs: Object.fromEntries(["chart", "chartbare"].map((p) => [p, join(pages, `${p}.html`)])),
  tmpPrefix: "ordvane-bench-chart-",
  // the profiling build of React reports commit times to the Profiler
  viteOptions: { resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] } },
});

const context = await launchBrowser({ viewport: VIEW, deviceScaleFactor: 1, args: ["--disable-frame-rate-limit", "--disable-gpu-vsync"] });

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const q = (xs, p) => {
  const s = sorted(xs);
  return s.length ? s[Math.min(s.length - 1, Math.floor(p * s.length))] : NaN;
};

async function open(page) {
  const p = await context.newPage();
  const errors = [];
  p.on("pageerror", (e) => errors.push(e.message));
  await p.goto(`${origin}/${page}.html`);
  await p.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 }).catch(() => {
    throw new Error(`${page} did not get ready: ${errors.join("; ")}`);
  });
  await p.waitForTimeout(300);
  return p;
}

const f = (v) => v.toFixed(2).padStart(7);
try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (frame times are wall-clock)`);
  console.log(`drag 800 px in 2 s over 2,000 one-minute bars, ${VIEW.width}x${VIEW.height}; ${ROUNDS} rounds`);
  const tabs = [await open("chartbare"), await open("chart")];
  const frames = [[], []];
  const commits = [];
  for (let r = 0; r < ROUNDS; r++) {
    for (let i = 0; i < tabs.length; i++) {
      await tabs[i].bringToFront();
      const res = await tabs[i].evaluate(() => window.bench.run());
      frames[i].push(...res.frames);
      if (i === 1) commits.push(...res.commits);
    }
  }
  for (const p of tabs) await p.close();
  const [bare, chart] = frames;
  const bm = q(bare, 0.5);
  console.log(`  ${"".padEnd(28)}  median      p95  longest`);
  console.log(`  ${"bare kit surface (baseline)".padEnd(28)} ${f(bm)} ms ${f(q(bare, 0.95))} ms ${f(Math.max(...bare))} ms`);
  console.log(
    `  ${"whole chart".padEnd(28)} ${f(q(chart, 0.5))} ms ${f(q(chart, 0.95))} ms ${f(Math.max(...chart))} ms  p95 ratio ${(q(chart, 0.95) / q(bare, 0.95)).toFixed(2)}x (aim <= 1.5x)`,
  );
  console.log(`  longest chart frame ${Math.max(...chart).toFixed(2)} ms beside the bare median ${bm.toFixed(2)} ms`);
  console.log(`  React commits during the drags: ${commits.length}, per range publication median ${f(q(commits, 0.5))} ms, p95 ${f(q(commits, 0.95))} ms`);
} finally {
  await context.close();
  close();
}
