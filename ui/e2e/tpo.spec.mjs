// A profiles tab against the real backend and the fake market-data service: TPO
// profiles drawn over the fake's bars, merged right and left and expanded again from
// the right-click menu, a POC price copied to the clipboard, a level plotted as a
// horizontal line, and a tab template saved and applied from the settings panel.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, startFakeZuv, launchBrowser, until, homeWithKey, seedConfig } from "./harness.mjs";

const KEY = "e2e-tpo-key";
// the demo start keeps a stored tab of this id in front, whatever its kind
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

const stored = {
  version: 2,
  language: "en",
  connectors: [{ id: "zuv", enabled: true }, { id: "streaming", enabled: false }],
  tabs: [{
    id: TAB, type: "profiles-tab", label: "TPO", symbol: "BTCUSDT", interval: "30m", connectorId: "zuv", exchange: "binancef",
    presetId: "volume-profile", presetConfig: {}, historyDays: 4, indicatorSettings: {},
    tpoSettings: { themeId: "dark", general: { ticksPerRow: 500, profileSpacing: 0 }, session: { period: "daily" } },
  }],
};

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin }, { home: homeWithKey(KEY, "tpo") });
  browser = await launchBrowser({ localOnly: true, permissions: ["clipboard-read", "clipboard-write"] });
  page = await browser.newPage();
  await page.setViewportSize({ width: 1600, height: 900 });
  await seedConfig(page, JSON.stringify(stored));
  await page.goto(`${serve.url}&demo=1`);
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, TAB, { timeout: 30000 });
  await page.waitForFunction(() => JSON.parse(document.querySelector("canvas.tpo-overlay")?.dataset.boxes ?? "[]").length >= 3, null, { timeout: 20000 });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

/** The drawn profiles: [left, top, right, bottom, session start] in page pixels. */
async function boxes() {
  return page.evaluate(() => {
    const c = document.querySelector("canvas.tpo-overlay");
    const r = c.getBoundingClientRect();
    return JSON.parse(c.dataset.boxes).map(([l, t, rr, b, s]) => [r.left + l, r.top + t, r.left + rr, r.top + b, s]);
  });
}
const shownCount = () => page.evaluate(() => Number(document.querySelector("canvas.tpo-overlay")?.dataset.tpoProfiles ?? 0));
const storedTab = () => page.evaluate((id) => JSON.parse(localStorage.getItem("ordvaneConfig")).tabs.find((t) => t.id === id), TAB);

/** Right-clicks the profile drawn at position `i` of the boxes (negative counts from the end). */
async function openMenu(i) {
  // the boxes are read again for each try: a repaint after a merge or a live bar may move them
  const menu = page.locator(".tpo-context-menu");
  await until(async () => {
    const [l, t, r, b] = (await boxes()).at(i);
    await page.mouse.click((l + r) / 2, t + Math.min(4, (b - t) / 2), { button: "right" });
    return menu.waitFor({ timeout: 2000 }).then(() => true, () => false);
  }, { timeout: 20000, what: "the profile's context menu" });
}
const item = (text) => page.locator(".tpo-context-menu [role=menuitem]", { hasText: text });

async function saveNow() {
  await page.evaluate(() => window.dispatchEvent(new Event("beforeunload")));
}

test("a profiles tab draws TPO profiles over the fake's bars, with its toolbar in the pane header", async () => {
  assert.ok((await shownCount()) >= 3);
  assert.equal(await page.locator(".pane-toolbar .profiles-toolbar .profiles-interval").inputValue(), "30m");
  assert.ok(await page.locator(".pane-toolbar .hide-indicators").isVisible());
  await openMenu(0);
  assert.equal(await item("Expand").getAttribute("aria-disabled"), "true");
  assert.equal(await item("Merge left").getAttribute("aria-disabled"), "true");
  await page.mouse.click(5, 5);
  await page.locator(".tpo-context-menu").waitFor({ state: "detached" });
});

test("merge right, merge left and expand change the displayed profiles and the stored groups", async () => {
  const n = await shownCount();
  const starts = (await boxes()).map((b) => b[4]);
  await openMenu(0);
  await item("Merge right").click();
  await page.waitForFunction((k) => Number(document.querySelector("canvas.tpo-overlay").dataset.tpoProfiles) === k, n - 1);
  await openMenu(-1);
  await item("Merge left").click();
  await page.waitForFunction((k) => Number(document.querySelector("canvas.tpo-overlay").dataset.tpoProfiles) === k, n - 2);
  await saveNow();
  const groups = (await storedTab()).tpoSettings.mergeGroups;
  assert.equal(groups.length, 2);
  assert.deepEqual(groups[0], [starts[0], starts[1]]);

  await openMenu(0);
  await item("Expand").click();
  await page.waitForFunction((k) => Number(document.querySelector("canvas.tpo-overlay").dataset.tpoProfiles) === k, n - 1);
  await saveNow();
  assert.equal((await storedTab()).tpoSettings.mergeGroups.length, 1);
});

test("copy puts a profile's POC price on the clipboard", async () => {
  await openMenu(0);
  await item("Prices").click();
  await item("POC").click();
  const label = await item("Copy").innerText();
  const price = label.replace(/^Copy\s*/, "").trim();
  assert.match(price, /^\d+(\.\d+)?$/);
  await item("Copy").click();
  await page.locator(".tpo-context-menu").waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), price);
});

test("plot ray adds a horizontal line at the chosen level to the tab's drawings", async () => {
  await openMenu(0);
  await item("Prices").click();
  await item("VAH").click();
  const price = Number((await item("Copy").innerText()).replace(/^Copy\s*/, ""));
  await item("Plot ray").click();
  await until(async () => {
    await saveNow();
    const shapes = (await storedTab()).drawingShapes ?? [];
    return shapes.length === 1 && shapes[0].type === "hline-shape" && shapes[0].y === price && shapes[0].style.showPriceLabels === true;
  }, { what: "the plotted line in the tab's drawings" });
});

test("a tab template is saved from the settings panel and applied back", async () => {
  await page.locator(".profiles-settings").click();
  const modal = page.locator(".tpo-settings-modal");
  await modal.waitFor();
  await modal.locator(".tpo-template-name").fill("  Session look ");
  await modal.locator(".tpo-template-save").click();
  assert.equal(await modal.locator(".tpo-template-name").inputValue(), "");
  const spacing = modal.locator('[data-field="general.profileSpacing"]');
  await spacing.fill("7");
  await until(async () => {
    await saveNow();
    return (await storedTab()).tpoSettings.general.profileSpacing === 7;
  }, { what: "the typed spacing stored" });

  const option = modal.locator(".tpo-template-select option", { hasText: "Session look" });
  await modal.locator(".tpo-template-select").selectOption(await option.getAttribute("value"));
  await modal.locator(".tpo-template-apply").click();
  await until(async () => (await spacing.inputValue()) === "0", { what: "the template's spacing back in the field" });
  await saveNow();
  const cfg = await page.evaluate(() => JSON.parse(localStorage.getItem("ordvaneConfig")));
  const tpl = cfg.tabTemplates.find((t) => t.name === "Session look");
  assert.equal(tpl.type, "profiles-tab");
  assert.equal(tpl.tpoSettings.themeId, "dark");
  assert.equal(cfg.tabs.find((t) => t.id === TAB).tpoSettings.general.profileSpacing, 0);
  await page.keyboard.press("Escape");
  await modal.waitFor({ state: "detached" });
});
