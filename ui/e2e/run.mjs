// Runs every end-to-end spec (ui/e2e/*.spec.mjs) with node's test runner.
import { spawnSync } from "node:child_process";
import { readdirSync, existsSync } from "node:fs";
import { join } from "node:path";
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
const r = spawnSync(process.execPath, ["--test", "--test-concurrency=2", "--test-reporter=spec", ...specs], {
  stdio: "inherit",
});
process.exit(r.status ?? 1);
