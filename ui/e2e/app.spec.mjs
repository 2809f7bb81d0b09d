// The start-up screen against the real backend: connectors set up there, the key
// kept only in the backend, an unreachable streaming server not blocking the start,
// and the configuration surviving a reload.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, launchBrowser, until } from "./harness.mjs";

let serve;
let browser;
let page;
const KEY = "e2e-key-7f3a9c";

before(async () => {
  // the backend's outside addresses all point at a closed local port (the harness's default)
  serve = await startServe();
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.goto(serve.url);
});

after(async () => {
  await browser?.close();
  serve?.stop();
});

const storageText = () => page.evaluate(() => JSON.stringify({ ...localStorage }));

test("the splash hands over to the start-up screen", async () => {
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 10000 });
  await page.locator("#backend-status[data-state=ok]").waitFor({ timeout: 10000 });
  await page.waitForFunction(() => getComputedStyle(document.getElementById("splash")).opacity === "0");
  // streaming is on by default and needs an endpoint
  assert.equal(await page.locator("#startup-start").isDisabled(), true);
  await page.getByText("Нужен адрес сервера").waitFor();
});

test("the zuv key typed on the start-up screen goes to the backend key store only", async () => {
  // a bot token already in the secret store (it must survive the start with a new workspace below)
  await page.evaluate(() => window.__ordvane_bridge.invoke("set_secret", { name: "telegramBotToken", value: "E2E-BOT-1" }));
  await page.reload();
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 10000 });
  const zuv = page.locator("[data-connector=zuv]");
  await zuv.locator(".connector-settings").click();
  await zuv.locator("input[name=apiKey]").fill(KEY);
  await zuv.locator("input[name=apiKey]").blur();
  await until(() => page.evaluate(async (key) => (await window.__ordvane_bridge.invoke("get_zuv_api_key", {})) === key, KEY), {
    what: "the key in the backend",
  });
  // wait for the debounced save, then look everywhere the interface stores things
  await page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
  const stored = await storageText();
  assert.ok(stored.includes("ordvaneConfig"));
  assert.ok(!stored.includes(KEY), "the key must not be in local storage");
});

test("an unreachable streaming server still reaches the working area, and the settings survive a reload", async () => {
  const streaming = page.locator("[data-connector=streaming]");
  await streaming.locator(".connector-settings").click();
  await streaming.locator("input[name=endpoint]").fill("http://127.0.0.1:9");
  await streaming.locator("input[name=endpoint]").blur();
  // the reload above saved the last session, which is now preselected: choose a new workspace
  await page.locator(".workspace-choice").click();
  await page.locator("[role=option][data-index='0']").click();
  await page.locator("input[name=workspaceName]").fill("E2E desk");
  await page.locator("#startup-start").click();
  // the connect step fails, the symbol step and "Ready" still end
  await page.locator(".startup-step[data-status=error]").first().waitFor({ state: "attached", timeout: 30000 });
  await page.locator("#working-area").waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#startup").count(), 0);

  await page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
  const stored = JSON.parse(await storageText());
  const config = JSON.parse(stored.ordvaneConfig);
  assert.deepEqual(
    config.connectors.find((c) => c.id === "streaming"),
    { id: "streaming", enabled: true, endpoint: "http://127.0.0.1:9" },
  );
  const workspaces = JSON.parse(stored.workspaces);
  const desk = workspaces.find((w) => w.name === "E2E desk");
  assert.ok(desk, "the new workspace is stored");
  assert.equal(stored.activeWorkspaceId, desk.id);
  assert.ok(!JSON.stringify(stored).includes(KEY));
  assert.ok(!JSON.stringify(stored).includes("E2E-BOT-1"));
  assert.equal(await page.evaluate(() => window.__ordvane_bridge.invoke("get_secret", { name: "telegramBotToken" })), "E2E-BOT-1");

  await page.reload();
  const endpoint = page.locator("[data-connector=streaming] input[name=endpoint]");
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 10000 });
  await page.locator("[data-connector=streaming] .connector-settings").click();
  assert.equal(await endpoint.inputValue(), "http://127.0.0.1:9");
  // the key comes back from the backend, not from storage
  await page.locator("[data-connector=zuv] .connector-settings").click();
  assert.equal(await page.locator("[data-connector=zuv] input[name=apiKey]").inputValue(), KEY);
});

test("a workspace file imports through the workspace dialog when the native dialog gives nothing", async () => {
  await page.locator("#workspace-manager").click();
  await page.locator("#workspace-dialog").waitFor();
  const config = JSON.stringify({ version: 2, tabs: [{ id: "t1", symbol: "ETHUSDT" }], telegramBotToken: "FILE-SECRET" });
  const file = JSON.stringify({ type: "ordvane-workspace", version: 1, workspace: { name: "  ", config } }, null, 2);
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"), page.locator(".workspace-import").click()]);
  await chooser.setFiles({ name: "Imported Desk.json", mimeType: "application/json", buffer: Buffer.from(file) });
  await page.locator("[data-workspace='Imported Desk']").waitFor();
  const stored = await storageText();
  assert.ok(!stored.includes("FILE-SECRET"), "secrets in an imported file are not stored");
  await page.locator("#workspace-dialog [aria-label=Close]").click();
  await page.locator("#workspace-dialog").waitFor({ state: "detached" });
});
