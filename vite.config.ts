import { defineConfig } from "vite";
import tailwindcss from "@tailwindcss/vite";
import wasmKernels from "./tools/wasmKernels.mjs";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("./ui", import.meta.url));

export default defineConfig({
  root,
  base: "./",
  publicDir: fileURLToPath(new URL("./ui/public", import.meta.url)),
  plugins: [tailwindcss(), wasmKernels()],
  build: {
    outDir: fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL("./ui/index.html", import.meta.url)),
        // the shared widgets on one page, for the end-to-end tests
        gallery: fileURLToPath(new URL("./ui/shell/gallery.html", import.meta.url)),
        chartkitDemo: fileURLToPath(new URL("./ui/chartkit-demo.html", import.meta.url)),
        // the chart's data hooks on one page, for the end-to-end tests
        chartData: fileURLToPath(new URL("./ui/chart/data/harness.html", import.meta.url)),
        // the live layer on a page of its own, for the end-to-end tests
        streamHarness: fileURLToPath(new URL("./ui/chart/stream/harness/stream-harness.html", import.meta.url)),
        // the drawing layer over a chart kit surface, for the end-to-end tests
        drawingHarness: fileURLToPath(new URL("./ui/drawing/harness/drawing-harness.html", import.meta.url)),
        // the application with the alert hub's entries reachable, for the end-to-end tests
        alertsHarness: fileURLToPath(new URL("./ui/shell/harness/alerts-harness.html", import.meta.url)),
      },
    },
  },
  server: { port: 5173, strictPort: true },
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["ui/**/*.test.ts", "ui/**/*.test.tsx"],
    exclude: ["ui/e2e/**", "node_modules/**"],
    // the root's wiring that the page does at start (the tab rules of the features)
    setupFiles: ["ui/shell/testSetup.ts"],
  },
});
