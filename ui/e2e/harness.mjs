// Shared pieces of the end-to-end tests: start the real backend in serve mode
// (and the fake market-data server when it is built), and launch Debian's Chromium.
import { spawn } from "node:child_process";
import { mkdtempSync, existsSync, rmSync, mkdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { chromium } from "playwright-core";

export const repoRoot = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const buildDir = process.env.ORDVANE_BUILD_DIR
  ? join(repoRoot, process.env.ORDVANE_BUILD_DIR)
  : join(repoRoot, "build");

function firstLine(child, what) {
  return new Promise((resolve, reject) => {
    const rl = createInterface({ input: child.stdout });
    const timer = setTimeout(() => reject(new Error(`${what} printed no address`)), 20000);
    rl.once("line", (line) => {
      clearTimeout(timer);
      resolve(line);
    });
    child.once("exit", (code) => reject(new Error(`${what} exited with ${code}`)));
  });
}

// Starts build/fake_zuv; resolves { origin, stop }.
export async function startFakeZuv(args = []) {
  const bin = join(buildDir, "fake_zuv");
  if (!existsSync(bin)) throw new Error("build/fake_zuv is not built");
  const child = spawn(bin, ["--port", "0", ...args], { stdio: ["ignore", "pipe", "inherit"] });
  const origin = (await firstLine(child, "fake_zuv")).trim();
  return { origin, stop: () => child.kill("SIGTERM") };
}

// Every outside address points at a closed local port unless a test gives its fake,
// so nothing the backend asks for leaves the machine.
const CLOSED = "http://127.0.0.1:9";
const CLOSED_ORIGINS = {
  ORDVANE_ZUV_ORIGIN: CLOSED,
  ORDVANE_CALENDAR_FEED_ORIGIN: CLOSED,
  ORDVANE_CALENDAR_RANGE_ORIGIN: CLOSED,
  ORDVANE_TELEGRAM_ORIGIN: CLOSED,
  ORDVANE_UPDATE_ORIGIN: CLOSED,
  ORDVANE_LIQMAP_KUVREL_ORIGIN: CLOSED,
  ORDVANE_LIQMAP_COINGLASS_ORIGIN: CLOSED,
  ORDVANE_LIQMAP_COUNTERFLOW_ORIGIN: CLOSED,
  ORDVANE_LIQMAP_COINPERPS_ORIGIN: CLOSED,
};

const SERVING = /^serving (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))$/;

function servingAddress(line) {
  const m = SERVING.exec(line.trim());
  if (!m) throw new Error(`unexpected serving line: ${line}`);
  return { url: m[1], origin: `http://127.0.0.1:${m[2]}`, token: m[3] };
}

// Starts build/ordvane-testhooks --serve (the program with its test hooks: the
// update key and the dialog script come from the environment), or `exe`, on any
// free port (or `port`) with a fresh data folder and home (or `home`); resolves
// { url, origin, token, home, dataDir, nextServing, stop }. `env` adds deployment
// settings. `nextServing()` waits for the next "serving" line, which a relaunched
// process prints on the same output.
export async function startServe(env = {}, { exe = join(buildDir, "ordvane-testhooks"), home, port = 0 } = {}) {
  home ??= mkdtempSync(join(tmpdir(), "ordvane-e2e-"));
  const dataDir = join(home, "data");
  const child = spawn(exe, ["--serve", "--port", String(port)], {
    cwd: home,
    stdio: ["ignore", "pipe", "inherit"],
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, ".local/share"), ORDVANE_DATA_DIR: dataDir, ...CLOSED_ORIGINS, ...env },
  });
  const lines = [];
  const waiters = [];
  const rl = createInterface({ input: child.stdout });
  rl.on("line", (line) => {
    if (!SERVING.test(line.trim())) return;
    const w = waiters.shift();
    if (w) w(line);
    else lines.push(line);
  });
  const nextServing = (timeout = 20000) =>
    new Promise((resolve, reject) => {
      if (lines.length) return resolve(servingAddress(lines.shift()));
      const timer = setTimeout(() => reject(new Error("ordvane --serve printed no address")), timeout);
      waiters.push((line) => {
        clearTimeout(timer);
        try {
          resolve(servingAddress(line));
        } catch (e) {
          reject(e);
        }
      });
    });
  const exited = new Promise((_, reject) => child.once("exit", (code) => reject(new Error(`ordvane --serve exited with ${code}`))));
  exited.catch(() => {});
  const first = await Promise.race([nextServing(), exited]);
  return {
    ...first,
    home,
    dataDir,
    nextServing,
    stop: () => {
      child.kill("SIGTERM");
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Launches headless Chromium on a fresh profile folder. Playwright takes the profile
// folder only through a persistent context, so this resolves that context; it offers
// newPage() and close() like a browser, and close() also removes the profile folder.
// `extra` adds launch options and `args` further flags; `localOnly` aborts every
// request to a host other than 127.0.0.1.
export async function launchBrowser({ args = [], localOnly = false, ...extra } = {}) {
  const userDataDir = mkdtempSync(join(tmpdir(), "ordvane-chromium-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: process.env.CHROMIUM_PATH || "/usr/bin/chromium",
    headless: true,
    ...extra,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...args,
    ],
  });
  if (localOnly) {
    await context.route("**/*", (route) =>
      new URL(route.request().url()).hostname === "127.0.0.1" ? route.continue() : route.abort(),
    );
  }
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    rmSync(userDataDir, { recursive: true, force: true });
  };
  return context;
}

// Polls `check` from the test side until it gives a truthy value. Playwright's
// waitForFunction takes a returned promise as truthy at once, so conditions that
// need an awaited bridge call are polled here instead.
export async function until(check, { timeout = 15000, what = "the condition" } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    let value;
    try {
      value = await check();
    } catch {
      value = undefined;
    }
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A fresh home whose data folder holds a stored market-data key, as scripts/run --demo
// writes it: with it the backend starts its stream at once.
export function homeWithKey(key, label = "app") {
  const home = mkdtempSync(join(tmpdir(), `ordvane-e2e-${label}-`));
  mkdirSync(join(home, "data"), { recursive: true });
  writeFileSync(join(home, "data", "zuv_config.json"), JSON.stringify({ zuv_api_key: key }), { mode: 0o600 });
  return home;
}

// The calls into a chart tab's test handle (window.__ordvane_charts[tab]): `chart(fn, arg)`
// runs fn(handle, arg) in the page; `settled()` waits until the surface has settled.
export function chartProbe(getPage, tab = "demo-tab") {
  const chart = (fn, arg) =>
    getPage().evaluate(([f, a, t]) => new Function("h", "a", `return (${f})(h, a)`)(window.__ordvane_charts?.[t], a), [fn.toString(), arg, tab]);
  const settled = () => getPage().waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, tab, { timeout: 30000 });
  return { chart, settled };
}

// The usual set-up of a chart test: the fake requiring `key`, the program on a home that
// holds it (with `env` added to its environment), Chromium and one page of `view` size.
export async function startKeyedApp(key, { label, env = {}, port = 0, view = { width: 1400, height: 800 } } = {}) {
  const fake = await startFakeZuv(["--require-key", key]);
  const serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ...env }, { home: homeWithKey(key, label), port });
  const browser = await launchBrowser({ localOnly: true });
  const page = await browser.newPage();
  if (view) await page.setViewportSize(view);
  return { fake, serve, browser, page };
}

// Stores `config` (an object or its JSON text) for the page's loads before the app reads
// it: `when` "session" seeds once per browser session (a reload then finds what the app
// saved), "empty" whenever nothing is stored. With `workspace` ({ id, name }) the config is
// also the one saved workspace and the active one. A config left by `nextConfig` replaces
// the stored one at the next load.
export async function seedConfig(page, config, { when = "session", workspace } = {}) {
  const text = typeof config === "string" ? config : JSON.stringify(config);
  await page.addInitScript(([text, when, ws]) => {
    const next = sessionStorage.getItem("e2e-next-config");
    if (next) {
      sessionStorage.removeItem("e2e-next-config");
      localStorage.setItem("ordvaneConfig", next);
      return;
    }
    if (when === "session" ? sessionStorage.getItem("e2e-seeded") : localStorage.getItem("ordvaneConfig")) return;
    sessionStorage.setItem("e2e-seeded", "1");
    localStorage.setItem("ordvaneConfig", text);
    if (ws) {
      localStorage.setItem("workspaces", JSON.stringify([{ id: ws.id, name: ws.name, config: text, createdAt: 1, updatedAt: 1 }]));
      localStorage.setItem("activeWorkspaceId", ws.id);
    }
  }, [text, when, workspace ?? null]);
}

/** Leaves `config` for the page's next load (see seedConfig). */
export const nextConfig = (page, config) => page.evaluate((text) => sessionStorage.setItem("e2e-next-config", text), JSON.stringify(config));

// Records in window.__toastTitles the title of every toast that shows, however briefly.
export async function recordToastTitles(page) {
  await page.addInitScript(() => {
    window.__toastTitles = [];
    new MutationObserver((records) => {
      for (const r of records)
        for (const n of r.addedNodes) {
          if (!(n instanceof Element)) continue;
          for (const card of [n, ...n.querySelectorAll("[data-toast-id]")])
            if (card.matches("[data-toast-id]")) window.__toastTitles.push(card.querySelector(".toast-title")?.textContent ?? "");
        }
    }).observe(document, { childList: true, subtree: true });
  });
}
