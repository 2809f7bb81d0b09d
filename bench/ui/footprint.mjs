// The footprint benchmark: one frame of 120 visible bars x 80 levels (9,600 cells) at device-pixel
// ratio 1 and 2 for a text-heavy preset (bid x ask numbers) and a profile preset, against the same
// bars drawn as candles in the same run, beside a pan (the view moved by a fraction of a bar each
// frame over a longer run of bars); then values, gradients and text shadow each on against off.
// Paint times include rasterising what was drawn.   node bench/ui/footprint.mjs [--frames 60]
import { loadavg, cpus } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "../../ui/e2e/harness.mjs";
import { buildAndServe, numberArg } from "./pageServer.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const FRAMES = numberArg("frames", 60);
const WARMUP = numberArg("warmup", 10);
const pages = join(here, "pages");
const { origin, close } = await buildAndServe({ root: pages, inputs: { footprint: join(pages, "footprint.html") }, tmpPrefix: "ordvane-bench-footprint-" });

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

try {
  console.log(`machine: ${cpus().length} cores, load average ${loadavg().map((v) => v.toFixed(1)).join(" ")}; ${FRAMES} frames each, paint time incl. raster`);
  for (const dpr of [1, 2]) {
    const { context, page } = await open(dpr);
    const cells = await run(page, "cells", TEXT);
    const candles = await run(page, "candles", FRAMES, WARMUP);
    const text = await run(page, "footprint", TEXT, {}, FRAMES, WARMUP);
    const profile = await run(page, "footprint", PROFILE, {}, FRAMES, WARMUP);
    const textPan = await run(page, "pan", TEXT, {}, FRAMES, WARMUP);
    const profilePan = await run(page, "pan", PROFILE, {}, FRAMES, WARMUP);
    const c95 = q(candles, 0.95);
    console.log(`device-pixel ratio ${dpr}: ${cells} cells drawn per frame          median      p95   p95 / candles`);
    console.log(`  candles (baseline)                         ${f(q(candles, 0.5))} ms ${f(c95)} ms`);
    const aim = dpr === 1 ? " (aim <= 6x)" : "";
    console.log(`  footprint ${TEXT.padEnd(16)} (text-heavy) ${f(q(text, 0.5))} ms ${f(q(text, 0.95))} ms   ${(q(text, 0.95) / c95).toFixed(2)}x${aim}`);
    console.log(`  footprint ${PROFILE.padEnd(16)} (profile)    ${f(q(profile, 0.5))} ms ${f(q(profile, 0.95))} ms   ${(q(profile, 0.95) / c95).toFixed(2)}x${aim}`);
    console.log(`  pan       ${TEXT.padEnd(16)} (text-heavy) ${f(q(textPan, 0.5))} ms ${f(q(textPan, 0.95))} ms   ${(q(textPan, 0.95) / c95).toFixed(2)}x`);
    console.log(`  pan       ${PROFILE.padEnd(16)} (profile)    ${f(q(profilePan, 0.5))} ms ${f(q(profilePan, 0.95))} ms   ${(q(profilePan, 0.95) / c95).toFixed(2)}x`);
    if (dpr === 1) {
      const pairs = [
        ["values", { showValues: false }, { showValues: true }],
        ["gradients", {}, { clusterGradientEnabled: true }],
        ["text shadow", {}, { textShadowEnabled: true, textShadowBlur: 2 }],
      ];
      console.log(`  ${TEXT}, each feature on against off:   off median/p95        on median/p95     p95 on/off (aim <= 2.5x)`);
      for (const [name, off, on] of pairs) {
        const a = await run(page, "footprint", TEXT, off, FRAMES, WARMUP);
        const b = await run(page, "footprint", TEXT, on, FRAMES, WARMUP);
        console.log(`  ${name.padEnd(12)} ${f(q(a, 0.5))} / ${f(q(a, 0.95))} ms  ${f(q(b, 0.5))} / ${f(q(b, 0.95))} ms   ${(q(b, 0.95) / q(a, 0.95)).toFixed(2)}x`);
      }
    }
    await context.close();
  }
} finally {
  close();
}
