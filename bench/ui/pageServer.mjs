// What every interface benchmark script shares: its numeric flags, its pages
// built by Vite into a temporary folder and served on 127.0.0.1, and its rounds.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, normalize } from "node:path";
import { build } from "vite";
import wasmKernels from "../../tools/wasmKernels.mjs";

/** The number after `--name` on the command line, or `dflt`. */
export const numberArg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};

/** The `p` quantile (0..1) of `xs`. */
export const quantile = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(p * s.length))];
};

/**
 * Runs measurements 0..n-1 in turn, `count` times, so that load on the machine hits all of them
 * alike; with `mirror`, every other round goes through them in the reverse order, so that a load
 * rising or falling through a round reaches them alike too. `measure(i)` gives a run's frame times.
 * Per measurement: the median of the rounds' medians, and the p95 over the frames of all rounds.
 */
export async function inRounds(count, n, measure, { mirror = false } = {}) {
  const frames = Array.from({ length: n }, () => []);
  const medians = Array.from({ length: n }, () => []);
  for (let r = 0; r < count; r++) {
    const order = Array.from({ length: n }, (_, i) => i);
    if (mirror && r % 2 === 1) order.reverse();
    for (const i of order) {
      const xs = await measure(i);
      frames[i].push(...xs);
      medians[i].push(quantile(xs, 0.5));
    }
  }
  return frames.map((xs, i) => ({ median: quantile(medians[i], 0.5), p95: quantile(xs, 0.95) }));
}

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css" };

/**
 * Builds the pages `inputs` ({ name: html path }) under `root` and serves them.
 * `viteOptions` are merged into the build's configuration. Returns the origin
 * and `close()`, which stops the server and removes the build.
 */
export async function buildAndServe({ root, inputs, tmpPrefix = "ordvane-bench-", viteOptions = {} }) {
  const out = mkdtempSync(join(tmpdir(), tmpPrefix));
  await build({
    configFile: false,
    root,
    base: "./",
    logLevel: "warn",
    ...viteOptions,
    plugins: [wasmKernels(), ...(viteOptions.plugins ?? [])],
    build: { outDir: out, emptyOutDir: true, target: "es2022", rollupOptions: { input: inputs } },
  });
  const server = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url, "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    const file = join(out, path);
    if (!file.startsWith(out) || !existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": TYPES[extname(file)] ?? "application/octet-stream" }).end(readFileSync(file));
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    close() {
      server.close();
      rmSync(out, { recursive: true, force: true });
    },
  };
}
