// The indicator pipeline over 5,000 bars with 80 cluster levels each and every
// indicator on, beside a pass that only copies the bars (baseline); and the price
// pane's update after one new bar beside a full run.
//   node bench/ui/node/indicators.mjs [--bars 5000] [--levels 80] [--runs 5]
import { createServer } from "vite";
import { fileURLToPath } from "node:url";

const arg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};
const BARS = arg("bars", 5000);
const LEVELS = arg("levels", 80);
const RUNS = arg("runs", 5);

const root = fileURLToPath(new URL("../../..", import.meta.url));
const vite = await createServer({ root, configFile: false, logLevel: "silent", server: { middlewareMode: true, hmr: false } });
const { computeIndicators, PricePaneIndicators, PRICE_PANE_COMPUTATIONS } = await vite.ssrLoadModule("/ui/indicators/compute/pipeline.ts");
const { defaultIndicatorSettings } = await vite.ssrLoadModule("/ui/indicators/defaults.ts");
const { richBars } = await vite.ssrLoadModule("/ui/indicators/compute/testing.ts");
await vite.close();

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const time = (fn) => {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
};

const settings = defaultIndicatorSettings();
for (const k of Object.keys(settings)) settings[k] = { ...settings[k], enabled: true };
const context = { clusterPriceStep: 0.5, tickSize: 1, intervalSec: 60 };
const all = richBars(BARS + RUNS + 1, LEVELS);
const bars = all.slice(0, BARS);
// Fresh row lists for every full run, so that no run profits from an earlier one.
const freshCopy = (list) => list.map((b) => ({ ...b, vp: { p: [...b.vp.p], b: [...b.vp.b], s: [...b.vp.s] } }));

const copies = [];
const fulls = [];
for (let r = 0; r < RUNS; r++) {
  const input = freshCopy(bars);
  copies.push(time(() => freshCopy(input)));
  const input2 = freshCopy(bars);
  fulls.push(time(() => computeIndicators(input2, settings, context)));
}

// The price pane: one full update, then one new bar per update.
const paneFull = [];
const paneStep = [];
for (let r = 0; r < RUNS; r++) {
  const pane = new PricePaneIndicators(PRICE_PANE_COMPUTATIONS);
  const start = freshCopy(bars);
  paneFull.push(time(() => pane.update({ bars: start, settings, context, visible: true })));
  const next = [...start, all[BARS + r]];
  paneStep.push(time(() => pane.update({ bars: next, settings, context, visible: true })));
}

const copy = median(copies);
const full = median(fulls);
const pf = median(paneFull);
const ps = median(paneStep);
console.log(`indicator pipeline, ${BARS} bars x ${LEVELS} levels, every indicator on, median of ${RUNS} (ms)`);
console.log(`  full pipeline (31 computations)   ${full.toFixed(1)}`);
console.log(`  copy of the bars (baseline)       ${copy.toFixed(1)}   ratio ${(full / copy).toFixed(1)}x`);
console.log(`  price pane, first update          ${pf.toFixed(1)}`);
console.log(`  price pane, after one new bar     ${ps.toFixed(1)}   ratio ${(ps / pf).toFixed(3)} (aim: under 0.1)${ps / pf < 0.1 ? "" : "  ABOVE AIM"}`);
