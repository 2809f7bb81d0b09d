// Interface benchmark of the point cache's database read in headless Chromium:
// 2 days out of 130,000 records over the bounded key range, beside the walk of the
// whole series, same rows.   node bench/ui/cache-read.mjs [--rounds 7]
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { buildAndServe, numberArg } from "./pageServer.mjs";
import { launchBrowser } from "../../ui/e2e/harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const arg = numberArg;
const ROUNDS = arg("rounds", 7);

const root = join(here, "cache");
const { origin, close } = await buildAndServe({ root, inputs: { read: join(root, "read.html") }, tmpPrefix: "ordvane-bench-cache-" });
const context = await launchBrowser();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
try {
  const page = await context.newPage();
  await page.goto(`${origin}/read.html`);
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
  close();
}
