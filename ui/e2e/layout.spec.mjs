// The dock layout against the real backend (its stand-in window in serve mode) and
// the fake market-data service: tabs dragged into another pane's side zone split it,
// splitters stop at the panes' minimum widths, a maximised pane keeps every body
// alive, tabs are renamed, copied and closed, a pane's picture reaches the
// clipboard or a file, the tree and its sizes survive a reload, and the symbol
// search lists every active connector even when one of them fails.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, existsSync } from "node:fs";
import { join } from "node:path";
import { launchBrowser, startFakeZuv, startServe, until, homeWithKey, seedConfig } from "./harness.mjs";

const KEY = "e2e-layout-key-81c2";
let fake;
let serve;
let browser;
let page;
let windowLog;
const failing = { all: false };
const symbolCalls = [];

const tab = (id, type, symbol, extra = {}) => ({ id, type, symbol, interval: "15m", connectorId: "streaming", exchange: "binancef", presetId: "candles", label: "", ...extra });

before(async () => {
  fake = await startFakeZuv();
  // a stored key starts the zuv stream with the backend, so both connectors are active
  const home = homeWithKey(KEY, "layout");
  windowLog = join(home, "window-calls.log");
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ORDVANE_SERVE_MONITOR: "2560x1440", ORDVANE_WINDOW_LOG: windowLog }, { home });
  browser = await launchBrowser({ localOnly: true, viewport: { width: 3000, height: 1000 }, permissions: ["clipboard-read", "clipboard-write"] });
  page = await browser.newPage();

  const connectors = [{ id: "zuv", enabled: true }, { id: "streaming", enabled: true, endpoint: fake.origin }];
  const config = JSON.stringify({
    version: 2,
    tabs: [tab("t1", "chart", "BTCUSDT"), tab("t2", "chart", "ETHUSDT"), tab("t3", "economic-calendar-tab", "BTCUSDT")],
    connectors,
    language: "en",
  });
  await seedConfig(page, config, { workspace: { id: "ws_layout", name: "Layout desk" } });
  // one connector's full list fails at the bridge (or every one, while `failing.all`)
  await page.route("**/invoke/fetch_symbols_all", async (route) => {
    const { connector } = JSON.parse(route.request().postData() ?? "{}");
    symbolCalls.push(connector);
    if (connector === "zuv" || failing.all) await route.fulfill({ status: 400, contentType: "text/plain; charset=utf-8", body: `markets of ${connector} are down` });
    else await route.continue();
  });
  await enter();
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

async function enter() {
  await page.goto(serve.url);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 15000 });
  await page.locator("#startup-start").click();
  await page.locator("#dock-layout").waitFor({ timeout: 30000 });
}

const flush = () => page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
const stored = async () => {
  await flush();
  return page.evaluate(() => JSON.parse(localStorage.getItem("ordvaneConfig")));
};
const pane = (tabId) => page.locator(`[data-pane-id]:has([data-tab-chip="${tabId}"])`);
const paneIdOf = (tabId) => pane(tabId).getAttribute("data-pane-id");
const mountOf = (tabId) => page.locator(`[data-tab-body="${tabId}"] [data-mount]`).getAttribute("data-mount");
const windowCalls = () => (existsSync(windowLog) ? readFileSync(windowLog, "utf8").trim().split("\n").filter(Boolean).map((l) => JSON.parse(l)) : []);
const backend = (cmd, args = {}) => page.evaluate(([c, a]) => window.__ordvane_bridge.invoke(c, a), [cmd, args]);

/** Presses on a chip, moves past the drag threshold and releases at (x, y). */
async function dragChip(tabId, x, y) {
  const box = await page.locator(`[data-tab-chip="${tabId}"]`).boundingBox();
  await page.mouse.move(box.x + 12, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + 30, box.y + box.height / 2, { steps: 3 });
  await page.mouse.move(x, y, { steps: 8 });
  await page.mouse.up();
}

async function zonePoint(tabId, fx, fy) {
  const box = await pane(tabId).boundingBox();
  return [box.x + fx * box.width, box.y + fy * box.height];
}

let firstMount;

test("a configuration without a tree shows one pane of all tabs and writes that tree once", async () => {
  assert.equal(await page.locator("[data-pane-id]").count(), 1);
  assert.deepEqual(await page.locator("[data-tab-chip]").evaluateAll((els) => els.map((e) => e.dataset.tabChip)), ["t1", "t2", "t3"]);
  assert.equal(await page.locator("[data-tab-chip=t1] .tab-label").textContent(), "Chart 1");
  const config = await stored();
  assert.equal(config.dockRoot.type, "pane");
  assert.deepEqual(config.dockRoot.tabIds, ["t1", "t2", "t3"]);
  firstMount = await mountOf("t1");
  assert.ok(firstMount);
  // the stream status shows one dot of the state the stream context reports
  const online = await page.locator("#data-stream").getAttribute("data-online");
  assert.equal(await page.locator(`#data-stream .connection-dot-${online === "true" ? "online" : "offline"}`).count(), 1);
});

test("dragging a tab into a pane's side zone splits it, and the window grows to fit", async () => {
  // the calendar to the right side of its own pane: a horizontal split
  const [rx, ry] = await zonePoint("t1", 0.92, 0.5);
  await dragChip("t3", rx, ry);
  await page.locator("[data-split-id][data-direction=horizontal]").waitFor();
  assert.equal(await page.locator("[data-pane-id]").count(), 2);
  assert.notEqual(await paneIdOf("t3"), await paneIdOf("t1"));

  // the second chart onto the bottom zone of the first chart's pane: a vertical split nested in its place
  const [bx, by] = await zonePoint("t1", 0.5, 0.92);
  await dragChip("t2", bx, by);
  await page.locator("[data-split-id][data-direction=vertical]").waitFor();
  const tree = (await stored()).dockRoot;
  assert.equal(tree.direction, "horizontal");
  assert.deepEqual(tree.sizes, [0.5, 0.5]);
  assert.equal(tree.children[0].direction, "vertical");
  assert.deepEqual(tree.children[0].children.map((c) => c.tabIds), [["t1"], ["t2"]]);
  assert.deepEqual(tree.children[1].tabIds, ["t3"]);
  // the chart body stayed mounted through both changes
  assert.equal(await mountOf("t1"), firstMount);

  // a chart beside a calendar needs 1350 + 4 + 350 pixels: the stand-in window got that minimum
  await until(() => windowCalls().some((c) => c.command === "set_min_size" && c.args.value.Logical.width === 1704), { what: "the window's minimum size" });
  assert.deepEqual(await backend("plugin:window|outer_size"), { width: 1920, height: 1200 });
});

test("a splitter moves within the panes' minimum widths and not while the layout is locked", async () => {
  const splitter = page.locator("[data-split-id][data-direction=horizontal] > [role=separator]").first();
  const drag = async (dx) => {
    const b = await splitter.boundingBox();
    await page.mouse.move(b.x + 2, b.y + b.height / 2);
    await page.mouse.down();
    await page.mouse.move(b.x + 2 + dx, b.y + b.height / 2, { steps: 10 });
    await page.mouse.up();
  };
  const width = async (tabId) => (await pane(tabId).boundingBox()).width;

  await drag(-600);
  assert.ok(Math.abs((await width("t1")) - 1350) <= 3, `the chart pane stops at 1350, got ${await width("t1")}`);
  await drag(-200);
  assert.ok(Math.abs((await width("t1")) - 1350) <= 3);
  await drag(2500);
  assert.ok(Math.abs((await width("t3")) - 350) <= 3, `the calendar pane stops at 350, got ${await width("t3")}`);

  await page.locator("#layout-lock").click();
  await until(async () => (await backend("plugin:window|is_resizable")) === false, { what: "a fixed window while locked" });
  const before = await width("t3");
  await drag(-300);
  assert.equal(await width("t3"), before);
  await page.locator("#layout-lock").click();
  await until(async () => (await backend("plugin:window|is_resizable")) === true, { what: "a resizable window again" });
  await drag(-300);
  assert.ok((await width("t3")) > before + 200);
});

test("a maximised pane shows alone and restores with every chart body still mounted", async () => {
  const second = await mountOf("t2");
  await pane("t1").locator(".pane-maximize").click();
  await page.locator("#dock-layout:not([data-maximized=''])").waitFor();
  assert.equal(await page.locator("[data-pane-id]").count(), 1);
  assert.equal(await mountOf("t1"), firstMount);
  await pane("t1").locator(".pane-maximize").click();
  await page.locator("#dock-layout[data-maximized='']").waitFor();
  assert.equal(await page.locator("[data-pane-id]").count(), 3);
  assert.equal(await mountOf("t1"), firstMount);
  assert.equal(await mountOf("t2"), second);
});

test("tabs are renamed, copied right after their source and closed", async () => {
  await page.locator("[data-tab-chip=t1] .tab-label").dblclick();
  await page.locator("[data-tab-chip=t1] input.tab-rename").fill("Scalp");
  await page.keyboard.press("Enter");
  await page.locator("[data-tab-chip=t1] .tab-label", { hasText: "Scalp" }).waitFor();

  await page.locator("[data-tab-chip=t1]").click({ button: "right" });
  await page.locator("[data-tab-context-menu] .menu-copy").click();
  const chips = pane("t1").locator("[data-tab-chip]");
  await until(async () => (await chips.count()) === 2, { what: "the copy beside its source" });
  const copyId = await chips.nth(1).getAttribute("data-tab-chip");
  assert.equal(await chips.nth(1).locator(".tab-label").textContent(), "Scalp (copy)");
  assert.equal(await chips.nth(1).getAttribute("data-active"), "true");
  let config = await stored();
  assert.equal(config.tabs.at(-1).id, copyId);
  assert.equal(config.tabs.find((t) => t.id === "t1").label, "Scalp");

  await page.locator(`[data-tab-chip="${copyId}"] .tab-close`).click();
  await page.locator(`[data-tab-chip="${copyId}"]`).waitFor({ state: "detached" });
  config = await stored();
  assert.deepEqual(config.tabs.map((t) => t.id), ["t1", "t2", "t3"]);
  assert.equal(await mountOf("t1"), firstMount);
});

test("a pane's screenshot lands on the clipboard or as a downloaded file", async () => {
  const copied = page.waitForEvent("console", { predicate: (m) => m.text().includes("[Screenshot] Copied to clipboard"), timeout: 20000 }).then(() => "clipboard");
  const downloaded = page.waitForEvent("download", { timeout: 20000 }).then((d) => {
    assert.match(d.suggestedFilename(), /^screenshot-\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.png$/);
    return "download";
  });
  await pane("t1").locator(".pane-screenshot").click();
  const how = await Promise.race([copied, downloaded]);
  copied.catch(() => {});
  downloaded.catch(() => {});
  if (how === "clipboard") {
    const types = await page.evaluate(async () => (await navigator.clipboard.read()).flatMap((i) => i.types));
    assert.ok(types.includes("image/png"), types.join(","));
  }
  // the capture's styles are gone again
  assert.equal(await page.locator("[data-pane-body] [style*='transparent !important']").count(), 0);
});

test("the tree and its sizes survive a reload", async () => {
  const before = (await stored()).dockRoot;
  assert.notDeepEqual(before.sizes, [0.5, 0.5]);
  await enter();
  await page.locator("[data-split-id][data-direction=vertical]").waitFor();
  const after = (await stored()).dockRoot;
  assert.deepEqual(after, before);
  assert.equal(await page.locator("[data-tab-chip=t1] .tab-label").textContent(), "Scalp");
});

test("the symbol search lists the connectors that answer, asks again after a failed round, and sets the tab's symbol", async () => {
  // every connector failing: nothing is kept as the fetched list
  failing.all = true;
  symbolCalls.length = 0;
  await pane("t1").locator(".symbol-button").click();
  const dialog = page.locator("#symbol-search");
  await dialog.waitFor();
  await until(() => symbolCalls.length === 2, { what: "both connectors asked" });
  assert.deepEqual([...symbolCalls].sort(), ["streaming", "zuv"]);
  await page.keyboard.press("Escape");
  await dialog.waitFor({ state: "detached" });

  // streaming answers now, zuv still fails: the next opening asks again and lists streaming's markets
  failing.all = false;
  symbolCalls.length = 0;
  await pane("t1").locator(".symbol-button").click();
  await until(() => symbolCalls.length === 2, { what: "a new round of calls" });
  // the fetched list (streaming's markets only) replaces the lists of the start-up
  await until(
    async () =>
      !(await page.locator("#symbol-search-footer").textContent()).includes("⏳") &&
      (await dialog.locator("[data-row-index][data-connector=zuv]").count()) === 0 &&
      (await dialog.locator("[data-row-index][data-connector=streaming]").count()) > 0,
    { what: "streaming's markets alone" },
  );

  await page.locator("#symbol-search-input").fill("eth");
  const top = dialog.locator("[data-row-index='0']");
  const ticker = await top.getAttribute("data-symbol");
  const connector = await top.getAttribute("data-connector");
  assert.match(ticker, /ETH/);
  await page.keyboard.press("Enter");
  await dialog.waitFor({ state: "detached" });
  await pane("t1").locator(".symbol-button", { hasText: ticker }).waitFor();
  const config = await stored();
  assert.equal(config.tabs.find((t) => t.id === "t1").symbol, ticker);
  assert.deepEqual(config.recentSymbols[0].ticker, ticker);
  assert.equal(config.recentSymbols[0].connectorId, connector);

  // a reopening for the same connectors asks nothing
  symbolCalls.length = 0;
  await pane("t1").locator(".symbol-button").click();
  await dialog.waitFor();
  await page.waitForTimeout(300);
  assert.deepEqual(symbolCalls, []);
  await page.keyboard.press("Escape");
});
