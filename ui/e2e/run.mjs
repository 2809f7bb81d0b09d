// Runs every end-to-end spec (ui/e2e/*.spec.mjs), two files at a time, each in its own
// node test runner; a file's output is printed whole when it ends. A file that fails is
// run once more at the end, alone: the first failure stays in the log and a pass on the
// second run is reported as flaky.
import { spawn } from "node:child_process";
import { readdirSync, existsSync } from "node:fs";
import { basename, join } from "node:path";
import { repoRoot, buildDir } from "./harness.mjs";

for (const exe of ["ordvane", "ordvane-testhooks"]) {
  if (!existsSync(join(buildDir, exe))) {
    console.error(`build/${exe} is missing: run scripts/setup first`);
    process.exit(1);
  }
}
const dir = join(repoRoot, "ui", "e2e");
const specs = readdirSync(dir).filter((f) => f.endsWith(".spec.mjs")).sort().map((f) => join(dir, f));
if (specs.length === 0) {
  console.error("no end-to-end specs found");
  process.exit(1);
}

/** Runs one spec file; resolves with whether it passed, after printing its output. */
function runSpec(file, label) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ["--test", "--test-reporter=spec", file], { stdio: ["ignore", "pipe", "pipe"] });
    const out = [];
    child.stdout.on("data", (d) => out.push(d));
    child.stderr.on("data", (d) => out.push(d));
    child.on("close", (code) => {
      process.stdout.write(`\n== ${label} ${basename(file)} (${code === 0 ? "passed" : "FAILED"}) ==\n`);
      process.stdout.write(Buffer.concat(out));
      resolve(code === 0);
    });
  });
}

const failed = [];
let next = 0;
async function worker() {
  while (next < specs.length) {
    const file = specs[next++];
    if (!(await runSpec(file, "e2e"))) failed.push(file);
  }
}
await Promise.all([worker(), worker()]);

const stillFailing = [];
const flaky = [];
for (const file of failed) (await runSpec(file, "e2e second run of")) ? flaky.push(file) : stillFailing.push(file);
console.log(`\n== e2e: ${specs.length} files, ${specs.length - failed.length} passed at once ==`);
for (const f of flaky) console.log(`FLAKY: ${basename(f)} failed once and passed when run again (its first output is above)`);
for (const f of stillFailing) console.log(`FAILED: ${basename(f)} failed twice`);
process.exit(stillFailing.length === 0 ? 0 : 1);
