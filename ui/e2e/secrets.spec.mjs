// The secrets against the real backend and the fake account service: a first start
// with a bundled default record keeps the bot token and the calendar key that the
// secret store holds, and a zuv key that older records carry in plain text moves
// into the key store and leaves local storage, the workspace entries, the export
// file and the uploads.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser, startFakeZuv, startServe, until } from "./harness.mjs";

const KEY = "e2e-plain-zuv-key-7d41";
const ACCOUNT = "e2e-account-token-3c8a";
const BOT_TOKEN = "654321:E2E-stored-bot-token";
const CAL_KEY = "e2e-stored-calendar-key-e09";

let fake;
let serve;
let browser;
let page;
let dialogs;

// A command sent straight to the serve transport, as the page would send it.
async function backend(cmd, args = {}) {
  const r = await fetch(`${serve.origin}/invoke/${encodeURIComponent(cmd)}`, {
    method: "POST",
    headers: { Authorization: `Bearer ${serve.token}`, Origin: serve.origin, "Content-Type": "application/json" },
    body: JSON.stringify(args),
  });
  const text = await r.text();
  assert.equal(r.status, 200, `${cmd} answered ${r.status}: ${text}`);
  return text === "" ? null : JSON.parse(text);
}
const fakeRequests = async () => (await fetch(`${fake.origin}/__fake/account/requests`)).json();
const storageText = () => page.evaluate(() => JSON.stringify({ ...localStorage }));
const flushSave = () => page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
const storedConfig = () => page.evaluate(() => JSON.parse(localStorage.getItem("ordvaneConfig") ?? "null"));
const absent = (text, secrets, what) => {
  for (const s of secrets) assert.ok(!text.includes(s), `${what} must not hold ${s}`);
};

before(async () => {
  fake = await startFakeZuv(["--account-token", ACCOUNT]);
  const home = mkdtempSync(join(tmpdir(), "ordvane-e2e-secrets-"));
  dialogs = join(home, "dialogs.json");
  // the account service answers on the update origin
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ORDVANE_UPDATE_ORIGIN: fake.origin, ORDVANE_DIALOG_SCRIPT: dialogs }, { home });
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

test("a first start with a bundled default record keeps the secrets the store holds, also when the store answers first", async () => {
  await backend("set_secret", { name: "telegramBotToken", value: BOT_TOKEN });
  await backend("set_secret", { name: "jblankedApiKey", value: CAL_KEY });
  const deletes = [];
  page.on("request", (r) => r.url().includes("/invoke/delete_secret") && deletes.push(r.postData()));
  // the bundled record is held back until the store's answers have reached the page
  let filled;
  const fill = new Promise((resolve) => (filled = resolve));
  await page.route("**/invoke/get_secret", async (route) => {
    const response = await route.fetch();
    await route.fulfill({ response });
    // the calendar key is the last one the fill asks for
    if (route.request().postDataJSON()?.name === "jblankedApiKey") filled();
  });
  await page.route("**/default-config.json", async (route) => {
    await fill;
    await new Promise((r) => setTimeout(r, 300));
    await route.fulfill({ contentType: "application/json", body: JSON.stringify({ version: 2, autoSaveIntervalSec: 77, language: "en" }) });
  });

  await page.goto(serve.url);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 15000 });
  await until(async () => (await flushSave(), (await storedConfig())?.autoSaveIntervalSec === 77), { what: "the bundled record in use" });
  // one more save after the replacement
  const streaming = page.locator("[data-connector=streaming]");
  await streaming.locator(".connector-settings").click();
  await streaming.locator("input[name=endpoint]").fill("http://127.0.0.1:9");
  await streaming.locator("input[name=endpoint]").blur();
  await until(async () => (await flushSave(), JSON.stringify(await storedConfig()).includes("127.0.0.1:9")), { what: "the next save" });
  await page.unroute("**/invoke/get_secret");
  await page.unroute("**/default-config.json");

  assert.deepEqual(deletes, []);
  assert.equal(await backend("get_secret", { name: "telegramBotToken" }), BOT_TOKEN);
  assert.equal(await backend("get_secret", { name: "jblankedApiKey" }), CAL_KEY);
  absent(await storageText(), [BOT_TOKEN, CAL_KEY], "local storage");
});

test("a zuv key in older records moves to the key store and leaves every record, export and upload", async () => {
  assert.equal(await backend("get_zuv_api_key"), null);
  // an older version's records: the live one and a saved workspace hold the key in plain text
  const current = await storedConfig();
  const old = JSON.stringify({ ...current, connectors: [{ id: "zuv", enabled: true, apiKey: KEY }, { id: "streaming", enabled: false }] });
  const list = JSON.parse(await page.evaluate(() => localStorage.getItem("workspaces") ?? "[]"));
  const workspaces = JSON.stringify([...list, { id: "ws_old", name: "Old desk", config: old, createdAt: 1, updatedAt: 2 }]);
  // written as the reloaded page starts, after the unloading one has saved
  await page.addInitScript(
    ([config, entries]) => {
      if (sessionStorage.getItem("e2e-seeded")) return;
      sessionStorage.setItem("e2e-seeded", "1");
      localStorage.setItem("ordvaneConfig", config);
      localStorage.setItem("workspaces", entries);
    },
    [old, workspaces],
  );
  await page.reload();
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 15000 });

  // the key is used by the connector settings and now lives in the key store
  await until(async () => (await backend("get_zuv_api_key")) === KEY, { what: "the key moved to the key store" });
  const zuv = page.locator("[data-connector=zuv]");
  await zuv.locator(".connector-settings").click();
  assert.equal(await zuv.locator("input[name=apiKey]").inputValue(), KEY);
  await flushSave();
  assert.ok(!JSON.stringify(await storedConfig()).includes(KEY), "the live record is saved without the key");

  // signed in, the older workspace is uploaded without it
  await page.locator("#workspace-manager").click();
  const dialog = page.locator("#workspace-dialog");
  await dialog.waitFor();
  await dialog.locator("#account-token").fill(ACCOUNT);
  await dialog.locator("#account-sign-in").click();
  await dialog.locator("#account-sign-out").waitFor();
  await dialog.locator("#workspace-sync").click();
  await until(async () => (await fakeRequests()).some((r) => r.method === "PUT" && r.path.endsWith("/ws_old")), { what: "the upload of the older workspace" });

  // exported without it
  const exported = join(serve.home, "Documents", "old-desk.json");
  mkdirSync(join(serve.home, "Documents"), { recursive: true });
  writeFileSync(dialogs, JSON.stringify([exported]));
  const row = dialog.locator("[data-workspace='Old desk']");
  await row.hover();
  await row.locator(".workspace-export").click();
  await until(() => existsSync(exported) && readFileSync(exported, "utf8").length > 0, { what: "the export file" });
  absent(readFileSync(exported, "utf8"), [KEY], "the export file");

  // a file of an older version imported: its entry is stored without it
  const file = join(serve.home, "Documents", "older-file.json");
  writeFileSync(file, JSON.stringify({ type: "ordvane-workspace", version: 1, workspace: { name: "Imported desk", config: old } }));
  writeFileSync(dialogs, JSON.stringify([file]));
  await dialog.locator(".workspace-import").click();
  await dialog.locator("[data-workspace='Imported desk']").waitFor();
  const imported = JSON.parse(await page.evaluate(() => localStorage.getItem("workspaces"))).find((w) => w.name === "Imported desk");
  absent(imported.config, [KEY], "the imported entry");
  assert.deepEqual(JSON.parse(imported.config).connectors[0], { id: "zuv", enabled: true });
  await dialog.locator("[aria-label=Close]").click();
  await dialog.waitFor({ state: "detached" });

  // the older workspace chosen and opened: its entry is rewritten without the key
  await page.locator(".workspace-choice").click();
  await page.locator("[role=option]", { hasText: "Old desk" }).click();
  await page.locator("#startup-start").click();
  await page.locator("#working-area").waitFor({ timeout: 30000 });
  await flushSave();
  absent(await storageText(), [KEY, BOT_TOKEN, CAL_KEY, ACCOUNT], "local storage");
  absent(JSON.stringify((await fakeRequests()).map((r) => r.body)), [KEY, BOT_TOKEN, CAL_KEY], "the uploads");
  assert.equal(await backend("get_zuv_api_key"), KEY);
});
