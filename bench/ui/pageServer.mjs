// What every interface benchmark script shares: its numeric flags, and its pages
// built by Vite into a temporary folder and served on 127.0.0.1.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, extname, normalize } from "node:path";
import { build } from "vite";

/** The number after `--name` on the command line, or `dflt`. */
export const numberArg = (name, dflt) => {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? Number(process.argv[i + 1]) : dflt;
};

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
