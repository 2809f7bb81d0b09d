// The footprint benchmark: one frame of 120 visible bars x 80 levels (9,600 cells) at device-pixel
// ratio 1 and 2 for a text-heavy preset (bid x ask numbers) and a profile preset, against the same
// bars drawn as candles in the same run; then values, gradients and text shadow each on against off.
// Paint times include rasterising what was drawn.   node bench/ui/footprint.mjs [--frames 60]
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
const FRAMES = arg("frames", 60);
const WARMUP = arg("warmup", 10);

const out = mkdtempSync(join(tmpdir(), "ordvane-bench-footprint-"));
const pages = join(here, "pages");
await build({
  configFile: false,
  root: pages,
  base: "./",
  logLevel: "error",
  build: { outDir: out, emptyOutDir: true, target: "es2022", minify: false, rollupOptions: { input: { footprint: join(pages, "footprint.html") } } },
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

const q = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
};
const f = (v) => v.toFixed(2).padStart(7);
const TEXT = "bid-ask";
const PROFILE = "volume-profile";

async function open(dpr) {
  const context = await launchBrowser({ viewport: { width: 1920, height: 1000 }, deviceScaleFactor: dpr, args: ["--disable-frame-rate-limit", "--disable-gpu-vsync"] });
  const page = await context.newPage();
  await page.goto(`${origin}/footprint.html`);
  await page.waitForFunction(() => document.title === "footprint ready", null, { timeout: 60000 });
  return { context, page };
}
const run = (page, what, ...a) => page.evaluate(([w, args]) => window.bench[w](...args), [what, a]).then((r) => r.frames ?? r);

const { context, page } = await open(1);
const cdp = await context.newCDPSession(page);
await cdp.send("Profiler.enable");
await cdp.send("Profiler.setSamplingInterval", { interval: 200 });
await run(page, "footprint", TEXT, {}, 5, 3);
await cdp.send("Profiler.start");
await run(page, "footprint", TEXT, {}, 10, 0);
const { profile } = await cdp.send("Profiler.stop");
const byId = new Map(profile.nodes.map((n) => [n.id, n]));
const self = new Map();
for (let i = 0; i < profile.samples.length; i++) {
  const n = byId.get(profile.samples[i]);
  const k = `${n.callFrame.functionName || "(anon)"} ${n.callFrame.url.split("/").pop()}:${n.callFrame.lineNumber}`;
  self.set(k, (self.get(k) ?? 0) + (profile.timeDeltas[i] ?? 0));
}
for (const [k, t] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25)) console.log((t / 1000).toFixed(1).padStart(8), k);
await context.close(); server.close();
