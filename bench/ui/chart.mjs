// The chart benchmark: the whole chart component panning 800 px in 2 s over 2,000 bars,
// against the bare kit surface making the same drag over the same bars in the same run.
// Prints frame-time median and p95 of both, the chart's longest frame beside the bare
// surface's median, and React's commit time per range publication.
//   node bench/ui/chart.mjs [--rounds 3]
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir, loadavg, cpus } from "node:os";
import { join, dirname, extname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { launchBrowser } from "../../ui/e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const ROUNDS = arg("rounds", 3);
const VIEW = { width: 1600, height: 900 };

const out = mkdtempSync(join(tmpdir(), "ordvane-bench-chart-"));
const pages = join(here, "pages");
await build({
  configFile: false,
  root: pages,
  base: "./",
  logLevel: "error",
  // the profiling build of React reports commit times to the Profiler
  resolve: { alias: [{ find: /^react-dom\/client$/, replacement: "react-dom/profiling" }] },
  build: {
    outDir: out,
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: { input: Object.fromEntries(["chart", "chartbare"].map((p) => [p, join(pages, `${p}.html`)])) },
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
  const pages = [await open("chartbare"), await open("chart")];
  const frames = [[], []];
  const commits = [];
  for (let r = 0; r < ROUNDS; r++) {
    for (let i = 0; i < pages.length; i++) {
      await pages[i].bringToFront();
      const res = await pages[i].evaluate(() => window.bench.run());
      frames[i].push(...res.frames);
      if (i === 1) commits.push(...res.commits);
    }
  }
  for (const p of pages) await p.close();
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
  server.close();
  rmSync(out, { recursive: true, force: true });
}
