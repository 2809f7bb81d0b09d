// The interface against the real backend and the fake service: the zuv key and the
// secrets kept in the backend only (never in local storage, workspaces, export files
// or uploads), sign-in and workspace sync, export and import through the scripted
// native dialog, the settings panel across a reload, cache clearing, the debug log
// file, and an update announced after its check delay, installed and relaunched.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { buildDir, launchBrowser, startFakeZuv, startServe, until } from "./harness.mjs";

const KEY = "e2e-zuv-key-51c0de";
const ACCOUNT = "e2e-account-token-9b2f";
const BOT_TOKEN = "123456:E2E-bot-token-AbC";
const MARKER = "\n#ordvane-update-e2e-marker\n";

let fake;
let serve;
let browser;
let page;
let home;
let exe;
let dialogs;

const control = async (path, body) => {
  const r = await fetch(`${fake.origin}${path}`, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
  assert.ok(r.ok, `${path} answered ${r.status}`);
  return r.headers.get("content-type")?.includes("json") ? r.json() : r.text();
};
const scriptDialogs = (answers) => writeFileSync(dialogs, JSON.stringify(answers));
const storageText = () => page.evaluate(() => JSON.stringify({ ...localStorage }));
const invoke = (name, args = {}) => page.evaluate(([n, a]) => window.__ordvane_bridge.invoke(n, a), [name, args]);
// the zuv connector on, the streaming server off (a chosen workspace brings its own)
const onlyZuv = async () => {
  const zuv = page.locator("[data-connector=zuv] .connector-switch");
  if ((await zuv.getAttribute("data-on")) !== "true") await zuv.click();
  const streaming = page.locator("[data-connector=streaming] .connector-switch");
  if ((await streaming.getAttribute("data-on")) === "true") await streaming.click();
};
const secretsAbsent = (text, what) => {
  for (const secret of [KEY, ACCOUNT, BOT_TOKEN]) assert.ok(!text.includes(secret), `${what} must not hold a secret`);
};

before(async () => {
  fake = await startFakeZuv(["--account-token", ACCOUNT]);
  // the update replaces the running executable: run a copy of the test build
  // (the one that takes the fake feed's key and the dialog script), never build/
  home = mkdtempSync(join(tmpdir(), "ordvane-e2e-account-"));
  mkdirSync(join(home, "bin"));
  mkdirSync(join(home, "Desktop"));
  exe = join(home, "bin", "ordvane");
  copyFileSync(join(buildDir, "ordvane-testhooks"), exe);
  chmodSync(exe, 0o755);
  dialogs = join(home, "dialogs.json");
  const pubkey = (await control("/__fake/update/pubkey")).trim();
  serve = await startServe(
    {
      ORDVANE_ZUV_ORIGIN: fake.origin,
      ORDVANE_UPDATE_ORIGIN: fake.origin,
      ORDVANE_DIALOG_SCRIPT: dialogs,
      ORDVANE_UPDATE_PUBKEY: pubkey,
    },
    { exe, home },
  );
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.clock.install();
  await page.goto(serve.url);
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

test("the zuv key set up on the start-up screen stays in the backend", async () => {
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 15000 });
  const zuv = page.locator("[data-connector=zuv]");
  await zuv.locator(".connector-settings").click();
  await zuv.locator("input[name=apiKey]").fill(KEY);
  await zuv.locator("input[name=apiKey]").blur();
  await until(async () => (await invoke("get_zuv_api_key")) === KEY, { what: "the key in the backend" });
  await onlyZuv();
  await page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
  secretsAbsent(await storageText(), "local storage");
});

test("signed in, workspaces reach the service without secrets; export and import go through the native dialog", async () => {
  await page.locator("#workspace-manager").click();
  const dialog = page.locator("#workspace-dialog");
  await dialog.waitFor();
  // signed out: no sync button
  assert.equal(await dialog.locator("#workspace-sync").count(), 0);
  await dialog.locator("#account-token").fill(ACCOUNT);
  await dialog.locator("#account-sign-in").click();
  await dialog.locator("#account-sign-out").waitFor();
  assert.equal(await invoke("get_secret", { name: "accountToken" }), ACCOUNT);

  await dialog.locator("input[name=newWorkspace]").fill("Cloud   desk");
  await dialog.locator("input[name=newWorkspace]").press("Enter");
  const row = dialog.locator("[data-workspace='Cloud   desk']");
  await row.waitFor();
  await row.locator(".workspace-sync-badge[data-status=synced]").waitFor({ timeout: 10000 });
  const puts = (await control("/__fake/account/requests")).filter((r) => r.method === "PUT");
  assert.equal(puts.length, 1);
  assert.equal(JSON.parse(puts[0].body).name, "Cloud   desk");

  // a failed upload leaves the workspace pending until the next sync
  await control("/__fake/account/fail", { status: 500, times: 1 });
  await row.hover();
  await row.locator("button[title='Переименовать']").click();
  await row.locator("input").fill("Cloud desk");
  await row.locator("input").press("Enter");
  const renamed = dialog.locator("[data-workspace='Cloud desk']");
  await renamed.locator(".workspace-sync-badge[data-status=pending]").waitFor({ timeout: 10000 });
  await dialog.locator("#workspace-sync").click();
  await renamed.locator(".workspace-sync-badge[data-status=synced]").waitFor({ timeout: 10000 });
  // Escape ends a renaming without change, also when the field's blur follows
  await renamed.hover();
  await renamed.locator("button[title='Переименовать']").click();
  await renamed.locator("input").fill("Not this");
  await renamed.locator("input").press("Escape");
  await renamed.locator(".workspace-sync-badge").waitFor();
  const names = JSON.parse(await page.evaluate(() => localStorage.getItem("workspaces"))).map((w) => w.name);
  assert.ok(names.includes("Cloud desk") && !names.includes("Not this"), names.join());

  // export: the scripted save dialog names the file, the backend writes it
  const exported = join(home, "Documents", "desk.json");
  mkdirSync(join(home, "Documents"), { recursive: true });
  scriptDialogs([exported]);
  await renamed.hover();
  await renamed.locator(".workspace-export").click();
  await until(() => existsSync(exported) && readFileSync(exported, "utf8").length > 0, { what: "the export file" });
  const text = readFileSync(exported, "utf8");
  const file = JSON.parse(text);
  assert.equal(file.type, "ordvane-workspace");
  assert.equal(file.version, 1);
  assert.equal(file.workspace.name, "Cloud desk");
  assert.equal(JSON.parse(file.workspace.config).version, 2);
  secretsAbsent(text, "the export file");

  // import: the scripted open dialog picks that file
  scriptDialogs([exported]);
  await dialog.locator(".workspace-import").click();
  await page.waitForFunction(() => document.querySelectorAll("[data-workspace='Cloud desk']").length === 2);
  await dialog.locator("[aria-label=Close]").click();
  await dialog.waitFor({ state: "detached" });

  secretsAbsent(await storageText(), "local storage");
  const requests = await control("/__fake/account/requests");
  assert.ok(requests.length >= 3);
  secretsAbsent(JSON.stringify(requests.map((r) => r.body)), "the uploads");
});

test("the working area: settings survive a reload, secrets go to the backend, cache clear empties zuv-cache", async () => {
  await page.locator("#startup-start").click();
  await page.locator("#working-area").waitFor({ timeout: 30000 });
  await page.locator("#open-settings").click();
  const panel = page.locator("#settings-panel");
  await panel.waitFor();

  // the Telegram bot token goes to the secret store, never into local storage
  await panel.locator("input[name=telegramEnabled]").check();
  await panel.locator("input[name=telegramBotToken]").fill(BOT_TOKEN);
  await panel.locator("input[name=telegramBotToken]").blur();
  await until(async () => (await invoke("get_secret", { name: "telegramBotToken" })) === BOT_TOKEN, { what: "the bot token in the backend" });

  // cache clear: seed the point store, then clear it and hear the event
  await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        // the point cache's schema (version 2: keyed points with the scope index)
        const req = indexedDB.open("zuv-cache", 2);
        req.onupgradeneeded = () => {
          if (req.result.objectStoreNames.contains("points")) return;
          const store = req.result.createObjectStore("points", { keyPath: ["type", "symbol", "interval", "x"] });
          store.createIndex("scope", ["type", "symbol", "interval"], { unique: false });
        };
        req.onsuccess = () => {
          const tx = req.result.transaction("points", "readwrite");
          tx.objectStore("points").put({ type: "e2e:zuv:candles", symbol: "BTCUSDT", interval: "1m", x: 1, data: { open_time: 1, x: 1 }, at: 1 });
          tx.oncomplete = () => {
            req.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
        req.onerror = () => reject(req.error);
      }),
  );
  await page.evaluate(() => {
    window.__cacheCleared = false;
    window.addEventListener("ordvane-cache-cleared", () => (window.__cacheCleared = true));
  });
  await panel.locator("#cache-clear").click();
  await page.waitForFunction(() => window.__cacheCleared === true);
  const left = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const req = indexedDB.open("zuv-cache");
        req.onsuccess = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains("points")) return resolve(0);
          const count = db.transaction("points").objectStore("points").count();
          count.onsuccess = () => resolve(count.result);
        };
        req.onerror = () => resolve(-1);
      }),
  );
  assert.equal(left, 0);

  // a setting of the panel survives a reload
  const autosave = panel.locator("input[name=autoSaveIntervalSec]");
  await autosave.fill("90");
  await autosave.blur();
  // typed key by key, a clamped field ends at what was typed (the first "1" is not made 8)
  const fontSize = panel.locator("input[name=chartFontSize]");
  await fontSize.fill("");
  await fontSize.pressSequentially("16");
  await fontSize.blur();
  assert.equal(await fontSize.inputValue(), "16");
  await page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
  secretsAbsent(await storageText(), "local storage");
  await page.reload();
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 15000 });
  const config = JSON.parse(await page.evaluate(() => localStorage.getItem("ordvaneConfig")));
  assert.equal(config.autoSaveIntervalSec, 90);
  assert.equal(config.chartFontSize, 16);
  assert.equal(config.telegramEnabled, true);
  assert.equal(config.telegramBotToken, undefined);
});

test("the debug log file is written below the home folder in its exact form", async () => {
  await page.evaluate(() => console.warn("e2e warning", 42));
  await page.clock.fastForward(31_000);
  const onDesktop = join(home, "Desktop", "ordvane-debug.log");
  const logText = () => (existsSync(onDesktop) ? readFileSync(onDesktop, "utf8") : "");
  for (let i = 0; i < 100 && !logText().includes("e2e warning"); i++) await new Promise((r) => setTimeout(r, 100));
  const text = logText();
  const lines = text.split("\n");
  assert.equal(lines[0], "=== Ordvane Debug Log ===");
  assert.match(lines[1], /^Generated: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.match(lines[2], /^Entries: (\d+) \(total captured: \1\)$/);
  assert.equal(lines[3], "=".repeat(50));
  assert.equal(lines[4], "");
  assert.match(text, /\[\d\d:\d\d:\d\d\.\d{3}\] \[WARN\] e2e warning 42(\n|$)/);
  assert.ok(!text.endsWith("\n"));
  assert.ok(!existsSync(join(home, "ordvane-debug.log")), "the desktop copy is the only one");
  secretsAbsent(text, "the debug log");
});

test("an update is announced after its check delay, installed and relaunched", async () => {
  const pkg = join(home, "package.bin");
  writeFileSync(pkg, Buffer.concat([readFileSync(exe), Buffer.from(MARKER)]));
  await control("/__fake/update", { version: "99.0.0", notes: "Faster charts\nFewer bugs", pub_date: "2026-12-01T00:00:00Z", package_path: pkg });
  await onlyZuv();
  await page.locator("#startup-start").click();
  await page.locator("#working-area").waitFor({ timeout: 30000 });
  const card = page.locator("#update-notice");
  assert.equal(await card.count(), 0);
  await page.clock.fastForward(11_000);
  await card.waitFor({ timeout: 10000 });
  assert.ok((await card.textContent()).includes("v99.0.0"));
  await card.locator(".update-install").click();
  // The package is a copy of the Debug executable (over 200 MB): fetching,
  // checking and writing it takes a while on a busy machine.
  await page.locator("#update-notice[data-phase=restart]").waitFor({ timeout: 120000 });
  assert.ok(readFileSync(exe).subarray(-MARKER.length).equals(Buffer.from(MARKER)), "the package replaced the executable");
  const relaunched = serve.nextServing(60000);
  await card.locator(".update-restart").click();
  const next = await relaunched;
  // the relaunched backend in a page of its own: the old page lost its backend and may go on
  // navigating to its error page for a while, which interrupts a navigation of its own
  await page.close();
  page = await browser.newPage();
  await page.goto(next.url);
  await page.locator("#backend-status[data-state=ok]").waitFor({ timeout: 60000 });
  assert.ok(readdirSync(join(home, "bin")).includes("ordvane"));
});
