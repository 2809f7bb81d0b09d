// Interface benchmarks: pan frame times, live ticks of the forming candle and heatmap recolouring in
// headless Chromium (CPU raster).
// Builds the pages under bench/ui/pages with Vite, serves them on 127.0.0.1 and prints every figure
// beside its baseline from the same run.   node bench/ui/run.mjs [--frames 200] [--warmup 100] [--rounds 3]
import { loadavg, cpus } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { buildAndServe, inRounds, numberArg, quantile } from "./pageServer.mjs";
import { launchBrowser } from "../../ui/e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const arg = numberArg;
const FRAMES = arg("frames", 200);
const WARMUP = arg("warmup", 100);
const VIEW = { width: 1600, height: 900 };
const VISIBLE = 300;

const pages = join(here, "pages");
const { origin, close } = await buildAndServe({
  root: pages,
  inputs: Object.fromEntries(["kit", "bare", "lwc"].map((p) => [p, join(pages, `${p}.html`)])),
  tmpPrefix: "ordvane-bench-ui-",
});

const context = await launchBrowser({
  viewport: VIEW,
  deviceScaleFactor: 1,
  // frames as fast as they can be made, so frame intervals measure work, not the display rate
  args: ["--disable-frame-rate-limit", "--disable-gpu-vsync"],
});

const stats = (xs) => ({ median: quantile(xs, 0.5), p95: quantile(xs, 0.95) });

const ROUNDS = arg("rounds", 3);

async function open(page, query = "") {
  const p = await context.newPage();
  await p.goto(`${origin}/${page}.html${query}`);
  await p.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 });
  await p.waitForTimeout(300);
  return p;
}

/**
 * Runs every (page, measurement) pair in turn, ROUNDS times, so that load on the machine hits all of
 * them alike. A measurement is the name of a function of the page's `window.bench`.
 */
const rounds = (runs) =>
  inRounds(ROUNDS, runs.length, async (i) => {
    const [page, fn] = runs[i];
    await page.bringToFront();
    return (await page.evaluate(([fn, f, w]) => window.bench[fn](f, w), [fn, FRAMES, WARMUP])).frames;
  });

const f = (v) => v.toFixed(2).padStart(7);
const line = (name, s, extra = "") => console.log(`  ${name.padEnd(30)} ${f(s.median)} ms ${f(s.p95)} ms  ${extra}`);

try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (frame times are wall-clock)`);
  console.log(`pan ${VIEW.width}x${VIEW.height}, 100,000 candles, ${VISIBLE} in view; ${ROUNDS} rounds of ${FRAMES} frames after ${WARMUP} warm-up`);
  console.log(`  ${"".padEnd(30)}  median      p95`);
  const pages = [await open("bare"), await open("kit"), await open("lwc"), await open("kit", "?heatmap=1")];
  const [bare, kit, lwc, heat] = await rounds(pages.map((p) => [p, "run"]));
  const rec = stats(await pages[3].evaluate(() => window.bench.recolor(30)));
  for (const p of pages) await p.close();
  line("bare canvas (baseline)", bare);
  line("chart kit", kit, `ratio to bare ${(kit.median / bare.median).toFixed(2)}x (aim <= 1.5x), p95 ${(kit.p95 / bare.p95).toFixed(2)}x (aim <= 2x)`);
  line("lightweight-charts", lwc, `kit / lightweight-charts ${(kit.median / lwc.median).toFixed(2)}x (aim <= 0.67)`);
  console.log("heatmap 1,200 x 2,000 cells (2.4 million) behind the candles");
  line("pan, heatmap off (baseline)", kit);
  line("pan, heatmap on", heat, `ratio ${(heat.median / kit.median).toFixed(2)}x (aim <= 1.4x)`);
  line("recolour all cells", rec, "aim < 25 ms");
  console.log(`live ticks: the last ${VISIBLE} candles in view, the forming one changing once per frame`);
  console.log("  (paint: the chart's own work in the frame, rasterised; frame: the interval between frames)");
  const livePage = await open("kit", "?live=1");
  const runs = ["emptyPaint", "fullPaint", "livePaint", "fullFrames", "liveFrames"].map((fn) => [livePage, fn]);
  const [emptyPaint, fullPaint, livePaint, fullFrames, liveFrames] = await rounds(runs);
  await livePage.close();
  const net = (s) => Math.max(0, s.median - emptyPaint.median);
  line("nothing to paint, paint", emptyPaint, "what the measuring itself costs");
  line("full repaint, paint (baseline)", fullPaint);
  line(
    "live tick, paint",
    livePaint,
    `ratio to full ${(livePaint.median / fullPaint.median).toFixed(2)}x, net of the measuring ${(net(livePaint) / Math.max(1e-9, net(fullPaint))).toFixed(2)}x (aim < 0.2)`,
  );
  line("full repaint, frame (baseline)", fullFrames);
  line("live tick, frame", liveFrames, `ratio to full ${(liveFrames.median / fullFrames.median).toFixed(2)}x`);
} finally {
  await context.close();
  close();
}
