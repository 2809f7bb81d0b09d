// The chart panning 800 px in 2 s over 2,000 bars with ten indicators on (four panes,
// price-pane lines, session levels, divergence markers) against the same pan with every
// indicator off, in the same run. Prints frame-time median and p95 of both and the p95
// ratio (aim: within 1.6x); then the ten with the level lines, zones and market
// structure besides.
//   node bench/ui/indicators.mjs [--rounds 3]
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { cpus, loadavg } from "node:os";
import { launchBrowser } from "../../ui/e2e/harness.mjs";
import { buildAndServe, numberArg } from "./pageServer.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const ROUNDS = numberArg("rounds", 3);
const VIEW = { width: 1600, height: 1000 };
const root = join(here, "pages");
const { origin, close } = await buildAndServe({ root, inputs: { indicators: join(root, "indicators.html") }, tmpPrefix: "ordvane-bench-ind-" });
const context = await launchBrowser({ viewport: VIEW, deviceScaleFactor: 1, args: ["--disable-frame-rate-limit", "--disable-gpu-vsync"] });

const q = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[Math.min(s.length - 1, Math.floor(p * s.length))] : NaN;
};
async function open(ind) {
  const p = await context.newPage();
  const errors = [];
  p.on("pageerror", (e) => errors.push(e.message));
  await p.goto(`${origin}/indicators.html?ind=${ind}`);
  await p.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 }).catch(() => {
    throw new Error(`the page (ind=${ind}) did not get ready: ${errors.join("; ")}`);
  });
  await p.waitForTimeout(300);
  return p;
}

const f = (v) => v.toFixed(2).padStart(7);
try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (frame times are wall-clock)`);
  console.log(`drag 800 px in 2 s over 2,000 one-minute bars, ${VIEW.width}x${VIEW.height}; ${ROUNDS} rounds`);
  const pages = [await open(0), await open(1), await open("levels")];
  console.log(`  panes with indicators on: ${await pages[1].evaluate(() => window.bench.panes())}`);
  const frames = [[], [], []];
  for (let r = 0; r < ROUNDS; r++) {
    for (let i = 0; i < pages.length; i++) {
      await pages[i].bringToFront();
      frames[i].push(...(await pages[i].evaluate(() => window.bench.run())));
    }
  }
  for (const p of pages) await p.close();
  const [off, on, levels] = frames;
  console.log(`  ${"".padEnd(30)}  median      p95`);
  console.log(`  ${"indicators off (baseline)".padEnd(30)} ${f(q(off, 0.5))} ms ${f(q(off, 0.95))} ms`);
  console.log(`  ${"ten indicators on".padEnd(30)} ${f(q(on, 0.5))} ms ${f(q(on, 0.95))} ms  p95 ratio ${(q(on, 0.95) / q(off, 0.95)).toFixed(2)}x (aim <= 1.6x)`);
  console.log(`  ${"ten on, level lines and zones".padEnd(30)} ${f(q(levels, 0.5))} ms ${f(q(levels, 0.95))} ms  p95 ratio ${(q(levels, 0.95) / q(off, 0.95)).toFixed(2)}x (aim <= 1.6x)`);
} finally {
  await context.close();
  close();
}
