// Interface benchmark of the point cache's database read in headless Chromium:
// 2 days out of 130,000 records over the bounded key range, beside the walk of the
// whole series, same rows.   node bench/ui/cache-read.mjs [--rounds 7]
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname, extname, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import { launchBrowser } from "../../ui/e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const ROUNDS = arg("rounds", 7);

const out = mkdtempSync(join(tmpdir(), "ordvane-bench-cache-"));
const root = join(here, "cache");
await build({
  configFile: false,
  root,
  base: "./",
  logLevel: "warn",
  build: { outDir: out, emptyOutDir: true, target: "es2022", rollupOptions: { input: { read: join(root, "read.html") } } },
});

const types = { ".html": "text/html", ".js": "text/javascript" };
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
const context = await launchBrowser();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const page = await context.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/read.html`);
  await page.waitForFunction(() => document.title.endsWith("ready"), null, { timeout: 60000 });
  const r = await page.evaluate((rounds) => window.bench.run(rounds), ROUNDS);
  const w = median(r.walk);
  const b = median(r.ranged);
  console.log(`point cache read: 2 days (${r.rows} rows) of ${r.records} records in Chromium's IndexedDB, filled in ${r.fillMs.toFixed(0)} ms; median of ${ROUNDS}`);
  console.log(`  full walk of the series (baseline)  ${w.toFixed(1).padStart(8)} ms`);
  console.log(`  bounded key range                   ${b.toFixed(1).padStart(8)} ms   ${(b / w).toFixed(3)} of the walk (aim: under 0.1)${r.same ? ", same rows" : ", ROWS DIFFER"}`);
  if (!r.same) process.exitCode = 1;
} finally {
  await context.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
