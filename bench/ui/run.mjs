// Interface benchmarks: pan frame times and heatmap recolouring in headless Chromium (CPU raster).
// Builds the pages under bench/ui/pages with Vite, serves them on 127.0.0.1 and prints every figure
// beside its baseline from the same run.   node bench/ui/run.mjs [--frames 200] [--warmup 100] [--rounds 3]
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir, loadavg, cpus } from "node:os";
import { join, dirname, extname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { chromium } from "playwright-core";

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const FRAMES = arg("frames", 200);
const WARMUP = arg("warmup", 100);
const VIEW = { width: 1600, height: 900 };

const out = mkdtempSync(join(tmpdir(), "ordvane-bench-ui-"));
const pages = join(here, "pages");
await build({
  configFile: false,
  root: pages,
  base: "./",
  logLevel: "warn",
  build: {
    outDir: out,
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: { input: Object.fromEntries(["kit", "bare", "lwc"].map((p) => [p, join(pages, `${p}.html`)])) },
  },
});

const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };
const server = createServer((req, res) => {
  const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  const file = join(out, path);
  if (!file.startsWith(out) || !existsSync(file)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "content-type": types[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const origin = `http://127.0.0.1:${server.address().port}`;

const profile = mkdtempSync(join(tmpdir(), "ordvane-bench-chromium-"));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: process.env.CHROMIUM_PATH || "/usr/bin/chromium",
  headless: true,
  viewport: VIEW,
  deviceScaleFactor: 1,
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    // frames as fast as they can be made, so frame intervals measure work, not the display rate
    "--disable-frame-rate-limit",
    "--disable-gpu-vsync",
  ],
});

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { median: q(0.5), p95: q(0.95) };
};

const ROUNDS = arg("rounds", 3);

async function open(page, query = "") {
  const p = await context.newPage();
  await p.goto(`${origin}/${page}.html${query}`);
  await p.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 });
  await p.waitForTimeout(300);
  return p;
}

/** Pans every page in turn, ROUNDS times, so that load on the machine hits all of them alike. */
async function panRounds(pages) {
  const frames = pages.map(() => []);
  const medians = pages.map(() => []);
  for (let r = 0; r < ROUNDS; r++) {
    for (let i = 0; i < pages.length; i++) {
      await pages[i].bringToFront();
      const res = await pages[i].evaluate(([f, w]) => window.bench.run(f, w), [FRAMES, WARMUP]);
      frames[i].push(...res.frames);
      medians[i].push(stats(res.frames).median);
    }
  }
  // median of the rounds' medians; p95 over all frames
  return pages.map((_, i) => ({ median: stats(medians[i]).median, p95: stats(frames[i]).p95 }));
}

const f = (v) => v.toFixed(2).padStart(7);
const line = (name, s, extra = "") => console.log(`  ${name.padEnd(30)} ${f(s.median)} ms ${f(s.p95)} ms  ${extra}`);

try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")} (frame times are wall-clock)`);
  console.log(`pan ${VIEW.width}x${VIEW.height}, 100,000 candles, 300 in view; ${ROUNDS} rounds of ${FRAMES} frames after ${WARMUP} warm-up`);
  console.log(`  ${"".padEnd(30)}  median      p95`);
  const pages = [await open("bare"), await open("kit"), await open("lwc"), await open("kit", "?heatmap=1")];
  const [bare, kit, lwc, heat] = await panRounds(pages);
  const rec = stats(await pages[3].evaluate(() => window.bench.recolor(30)));
  for (const p of pages) await p.close();
  line("bare canvas (baseline)", bare);
  line("chart kit", kit, `ratio to bare ${(kit.median / bare.median).toFixed(2)}x (aim <= 1.5x), p95 aim < 8 ms`);
  line("lightweight-charts", lwc, `kit / lightweight-charts ${(kit.median / lwc.median).toFixed(2)}x (aim <= 1)`);
  console.log("heatmap 1,200 x 2,000 cells (2.4 million) behind the candles");
  line("pan, heatmap off (baseline)", kit);
  line("pan, heatmap on", heat, `ratio ${(heat.median / kit.median).toFixed(2)}x (aim <= 1.4x)`);
  line("recolour all cells", rec, "aim < 25 ms");
} finally {
  await context.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
  rmSync(out, { recursive: true, force: true });
}
