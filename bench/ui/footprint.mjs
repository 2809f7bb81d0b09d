// The footprint benchmark: one frame of 120 visible bars x 80 levels (9,600 cells) at device-pixel
// ratio 1 and 2 for a text-heavy preset (bid x ask numbers) and a profile preset, against the same
// bars drawn as candles in the same run, beside a pan (the view moved by a fraction of a bar each
// frame over a longer run of bars); then values, gradients and text shadow each on against off.
// A frame is taken two ways: drawn in full (the cells laid anew, as on any change of the view) and
// as a repaint of the unchanged view (as a crosshair move asks for), which the painter serves from
// the pixels it kept. Every measurement runs once per round, the rounds going through them in one
// order and back in the mirrored one, so that a load that rises or falls reaches all alike, after
// one unrecorded round; a median is the median of the rounds' medians, a p95 is over the frames
// of all rounds.
// Paint times include rasterising what was drawn.   node bench/ui/footprint.mjs [--frames 60] [--rounds 3]
import { loadavg, cpus } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../../ui/e2e/harness.mjs";
import { buildAndServe, inRounds, numberArg } from "./pageServer.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const FRAMES = numberArg("frames", 60);
const WARMUP = numberArg("warmup", 10);
const ROUNDS = numberArg("rounds", 3);
const pages = join(here, "pages");
const { origin, close } = await buildAndServe({ root: pages, inputs: { footprint: join(pages, "footprint.html") }, tmpPrefix: "ordvane-bench-footprint-" });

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

/**
 * Runs each measurement [name, page function, its arguments before the frame counts, after them]
 * ROUNDS times, mirrored round by round; per name its { median, p95 }.
 */
async function rounds(page, list) {
  // one round unrecorded first: the engine runs the pixel kernels' functions on its baseline code
  // until their optimised code is compiled, in the background, and that can outlast a few frames
  // of warm-up (a full frame there takes three times as long)
  for (const [, what, args, extra = []] of list) await run(page, what, ...args, FRAMES, WARMUP, ...extra);
  const m = await inRounds(ROUNDS, list.length, (i) => {
    const [, what, args, extra = []] = list[i];
    return run(page, what, ...args, FRAMES, WARMUP, ...extra);
  }, { mirror: true });
  return Object.fromEntries(list.map(([name], i) => [name, m[i]]));
}

const PAIRS = [
  ["values", { showValues: false }, { showValues: true }],
  ["gradients", {}, { clusterGradientEnabled: true }],
  ["text shadow", {}, { textShadowEnabled: true, textShadowBlur: 2 }],
];

try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")}; ${ROUNDS} rounds of ${FRAMES} frames each, paint time incl. raster`);
  for (const dpr of [1, 2]) {
    const { context, page } = await open(dpr);
    const cells = await run(page, "cells", TEXT);
    const list = [
      ["candles", "candles", []],
      ["text", "footprint", [TEXT, {}], [true]],
      ["profile", "footprint", [PROFILE, {}], [true]],
      ["text repaint", "footprint", [TEXT, {}], [false]],
      ["profile repaint", "footprint", [PROFILE, {}], [false]],
      ["text pan", "pan", [TEXT, {}]],
      ["profile pan", "pan", [PROFILE, {}]],
    ];
    if (dpr === 1) {
      for (const [name, off, on] of PAIRS) {
        list.push([`${name} off`, "footprint", [TEXT, off], [true]], [`${name} on`, "footprint", [TEXT, on], [true]]);
        list.push([`${name} off repaint`, "footprint", [TEXT, off], [false]], [`${name} on repaint`, "footprint", [TEXT, on], [false]]);
      }
    }
    const m = await rounds(page, list);
    const c95 = m.candles.p95;
    const aim = dpr === 1 ? " (aim <= 6x)" : "";
    const row = (label, s, ratio = "") => console.log(`  ${label.padEnd(44)} ${f(s.median)} ms ${f(s.p95)} ms   ${ratio}`);
    console.log(`device-pixel ratio ${dpr}: ${cells} cells drawn per frame                 median      p95   p95 / candles`);
    row("candles (baseline)", m.candles);
    for (const [key, label] of [["text", `${TEXT} (text-heavy)`], ["profile", `${PROFILE} (profile)`]]) {
      row(`footprint ${label}, drawn in full`, m[key], `${(m[key].p95 / c95).toFixed(2)}x${aim}`);
      row(`footprint ${label}, repaint`, m[`${key} repaint`], `${(m[`${key} repaint`].p95 / c95).toFixed(2)}x`);
      row(`pan       ${label}`, m[`${key} pan`], `${(m[`${key} pan`].p95 / c95).toFixed(2)}x`);
    }
    if (dpr === 1) {
      console.log(`  ${TEXT}, each feature on against off:       off median/p95        on median/p95     p95 on/off (aim <= 2.5x)`);
      for (const [name] of PAIRS) {
        for (const [how, sfx] of [["in full", ""], ["repaint", " repaint"]]) {
          const a = m[`${name} off${sfx}`], b = m[`${name} on${sfx}`];
          console.log(`  ${`${name}, ${how}`.padEnd(22)} ${f(a.median)} / ${f(a.p95)} ms  ${f(b.median)} / ${f(b.p95)} ms   ${(b.p95 / a.p95).toFixed(2)}x`);
        }
      }
    }
    await context.close();
  }
} finally {
  close();
}
