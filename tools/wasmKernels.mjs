// A Vite plugin that compiles the interface's C pixel kernels to WebAssembly with clang (Debian's
// clang and lld, which scripts/setup installs) and serves them as the module
// "virtual:footprint-kernels": the compiled bytes, base64, once with the SIMD instructions and
// once without them, for an engine that has none.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const ID = "virtual:footprint-kernels";
const SOURCE = fileURLToPath(new URL("../ui/chart/footprint/pixelKernels.c", import.meta.url));
const EXPORTS = ["blit", "blend_pixels", "fill_rects", "lay_frame", "__heap_base"];
const FLAGS = ["--target=wasm32", "-O3", "-nostdlib", "-mbulk-memory", "-mnontrapping-fptoint", "-ffp-contract=off", "-Wall", "-Werror",
  "-Wl,--no-entry", "-Wl,--import-memory", ...EXPORTS.map((e) => `-Wl,--export=${e}`)];

/** The kernels compiled with and without SIMD, base64. */
export function compileKernels(source = SOURCE) {
  const dir = mkdtempSync(join(tmpdir(), "ordvane-kernels-"));
  try {
    const out = {};
    for (const [name, extra] of [["simd", ["-msimd128"]], ["scalar", []]]) {
      const file = join(dir, `${name}.wasm`);
      execFileSync("clang", [...FLAGS, ...extra, "-o", file, source], { stdio: ["ignore", "ignore", "pipe"] });
      out[name] = readFileSync(file).toString("base64");
    }
    return out;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

export default function wasmKernels() {
  return {
    name: "ordvane-wasm-kernels",
    resolveId(id) {
      return id === ID ? `\0${ID}` : null;
    },
    load(id) {
      if (id !== `\0${ID}`) return null;
      this.addWatchFile(SOURCE);
      const { simd, scalar } = compileKernels();
      return `export const simd = ${JSON.stringify(simd)};\nexport const scalar = ${JSON.stringify(scalar)};\n`;
    },
  };
}
