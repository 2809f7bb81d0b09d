// The indicator lists, the settings popover and indicator alert rules on the real chart
// of the demo tab (demo=1, against the fake market-data service, which also stands in
// for the Telegram Bot API): an indicator added from the drawer's list and edited in its
// popover changes the chart at once and survives a reload; an RSI rule raised against
// the live results shows a toast, a notification entry and a Bot API message; the
// indicator widget tab shows panes only.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServe, startFakeZuv, launchBrowser, until, homeWithKey, seedConfig, nextConfig } from "./harness.mjs";

const KEY = "e2e-indicators-ui-key";
const TOKEN = "1234567:E2E-indicators-ui-token";
const CHAT = "-1001234567890";
const TAB = "demo-tab";
let fake;
let serve;
let browser;
let page;

const BASE = {
  version: 2,
  language: "en",
  telegramEnabled: true,
  telegramChatId: CHAT,
  tabs: [{ id: "tab-n", type: "notifications-tab", label: "N", symbol: "BTCUSDT" }],
};

before(async () => {
  fake = await startFakeZuv(["--require-key", KEY]);
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ORDVANE_TELEGRAM_ORIGIN: fake.origin }, { home: homeWithKey(KEY, "indui") });
  const stored = await fetch(`${serve.origin}/invoke/set_secret`, {
    method: "POST",
    headers: { Authorization: `Bearer ${serve.token}`, Origin: serve.origin, "Content-Type": "application/json" },
    body: JSON.stringify({ name: "telegramBotToken", value: TOKEN }),
  });
  assert.equal(stored.status, 200);
  browser = await launchBrowser({ localOnly: true });
  page = await browser.newPage();
  await page.setViewportSize({ width: 1400, height: 900 });
  await seedConfig(page, BASE, { when: "empty" });
  await page.clock.install();
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
});

const messages = async () => (await fetch(`${fake.origin}/__fake/telegram/messages`)).json();
const chart = (fn, arg) => page.evaluate(([f, a]) => new Function("h", "a", `return (${f})(h, a)`)(window.__ordvane_charts?.[a.id], a), [fn.toString(), { id: TAB, ...arg }]);
const storedConfig = () =>
  page.evaluate(() => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig"));
  });
const storedTab = async (id = TAB) => (await storedConfig()).tabs.find((t) => t.id === id);
const popover = () => page.locator("[data-indicator-popover=rsi]");
/** Types into a popover number field and leaves it, which commits. */
async function commit(name, text) {
  const field = popover().locator(`input[name=${name}]`);
  await field.fill(text);
  await field.press("Enter");
}

async function load() {
  await page.goto(`${serve.url}&demo=1`);
  const chip = page.locator(`[data-tab-chip=${TAB}]`);
  await chip.waitFor({ timeout: 30000 });
  await chip.click();
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.published.surfaceSettled === true, TAB, { timeout: 30000 });
  await page.clock.fastForward(16_000);
}

const rsiLast = () => chart((h) => {
  const r = h.indicatorResults?.rsi;
  return r ? r.y[r.y.length - 1] : null;
});

test("an indicator added from the list and edited in its popover changes the chart at once and survives a reload", { timeout: 120000 }, async () => {
  await load();
  assert.equal((await storedTab()).indicatorSettings.rsi.enabled, false);
  // the toolbar's indicator menu opens the drawer in the pane's side panel
  await page.locator(".indicators-menu").first().click();
  await page.locator(".full-indicator-settings").first().click();
  const drawer = page.locator("[data-indicator-drawer]");
  await drawer.getByRole("button", { name: "Add Indicator" }).click();
  await drawer.locator("[data-indicator-add-menu]").getByRole("button", { name: "RSI", exact: true }).click();
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.panes.has("rsi"), TAB, { timeout: 20000 });
  await until(async () => typeof (await rsiLast()) === "number", { what: "the RSI results of the chart" });
  const before = await rsiLast();

  await drawer.getByRole("button", { name: /: RSI$/ }).click();
  await popover().waitFor();
  // a period below 2 is raised to 2 on commit, and the field shows the stored value
  await commit("period", "1");
  assert.equal(await popover().locator("input[name=period]").inputValue(), "2");
  await until(async () => (await rsiLast()) !== before, { what: "the RSI recomputed with the new period" });
  // a press outside closes the popover
  await page.mouse.click(5, 300);
  await popover().waitFor({ state: "detached" });
  await page.keyboard.press("Escape");
  await drawer.waitFor({ state: "detached" });

  const stored = (await storedTab()).indicatorSettings.rsi;
  assert.deepEqual([stored.enabled, stored.period], [true, 2]);
  await load();
  await page.waitForFunction((id) => window.__ordvane_charts?.[id]?.panes.has("rsi"), TAB, { timeout: 20000 });
  const panel = page.locator("[data-indicator-panel]");
  await panel.getByRole("button", { name: "Expand" }).click();
  await panel.locator("[data-panel-row=rsi]").hover();
  await panel.getByRole("button", { name: "Settings RSI" }).click();
  const field = popover().locator("input[name=period]");
  assert.equal(await field.inputValue(), "2");
  // Escape after typing puts the stored value back and commits nothing
  await field.fill("30");
  await field.press("Escape");
  assert.equal(await field.inputValue(), "2");
  assert.equal((await storedTab()).indicatorSettings.rsi.period, 2);
  await page.mouse.click(5, 300);
  await popover().waitFor({ state: "detached" });
});

test("an RSI rule entering its zone on the live results: toast, notification entry and Bot API message", { timeout: 120000 }, async () => {
  await load();
  const panel = page.locator("[data-indicator-panel]");
  if (await panel.getByRole("button", { name: "Expand" }).isVisible()) await panel.getByRole("button", { name: "Expand" }).click();
  await panel.locator("[data-panel-row=rsi]").hover();
  await panel.getByRole("button", { name: "Settings RSI" }).click();
  await popover().waitFor();
  // no value lies outside these bounds: the zone is normal while the rule is set up
  await commit("overbought", "101");
  await commit("oversold", "-1");
  await popover().getByRole("button", { name: /Alerts|Notifications/ }).click();
  const dialog = popover().locator("[data-alert-rule-dialog]");
  await dialog.waitFor();
  await dialog.getByText("Overbought", { exact: true }).click();
  await until(async () => (await storedTab()).indicatorSettings.rsi.alertRules?.[0]?.enabled === true, { what: "the rule stored" });
  const rules = (await storedTab()).indicatorSettings.rsi.alertRules;
  assert.deepEqual(rules.map((r) => [r.eventType, r.enabled, r.mode, r.sound]), [["overbought", true, "repeat", "tick"], ["oversold", false, "repeat", "tick"]]);
  await dialog.getByRole("button", { name: "Close" }).click();
  assert.match(await popover().locator("[data-alerts-button]").textContent(), /\(1\)/);

  const before = (await messages()).length;
  // every RSI value is now at or above the threshold: the zone is entered
  await commit("overbought", "0");
  const toast = page.locator("[data-pane-id] [data-toast-id]").first();
  await toast.waitFor({ timeout: 10000 });
  assert.match(await toast.textContent(), /RSI/);
  await until(async () => (await messages()).length > before, { what: "the alert's message at the Bot API" });
  const text = JSON.parse((await messages()).slice(before)[0].body).text;
  assert.match(text, /<b>BTCUSDT<\/b> \[1m\]/);
  assert.match(text, /RSI — Overbought @ .* \(RSI \d+\.\d\)/);
  await page.mouse.click(5, 300);

  await page.locator("[data-tab-chip=tab-n]").click();
  const log = page.locator("[data-pane-id] .notifications-tab");
  await log.waitFor();
  assert.match(await log.locator(".notif-message").first().textContent(), /RSI — Overbought/);
});

test("the indicator widget tab shows sub-chart panes only and switches RSI with its divergence", { timeout: 120000 }, async () => {
  const config = await storedConfig();
  const demo = config.tabs.find((t) => t.id === TAB);
  const widget = {
    ...demo,
    id: "tab-w",
    type: "indicator-widget-tab",
    label: "W",
    indicatorSettings: { ...demo.indicatorSettings, rsi: { ...demo.indicatorSettings.rsi, enabled: false, alertRules: [] }, cvd: { ...demo.indicatorSettings.cvd, enabled: true } },
  };
  config.tabs.push(widget);
  config.dockRoot = { id: "dock-root", type: "pane", tabIds: config.tabs.map((t) => t.id), activeTabId: "tab-w" };
  await nextConfig(page, config);
  await page.goto(`${serve.url}&demo=1`);
  const chip = page.locator("[data-tab-chip=tab-w]");
  await chip.waitFor({ timeout: 30000 });
  await chip.click();
  const view = page.locator("[data-indicator-widget]");
  await view.waitFor();
  await page.waitForFunction(() => window.__ordvane_charts?.["tab-w-widget"]?.panes.has("cvd"), null, { timeout: 30000 });
  // the price pane is folded away: only the panes take room
  const main = await view.locator(".chart-main-column").evaluate((el) => el.getBoundingClientRect().height);
  assert.ok(main <= 1, `the price pane's column is ${main} px high`);
  const rsiButton = view.locator("[data-widget-toggles]").getByRole("button", { name: "RSI with Divergence", exact: true });
  await rsiButton.click();
  await until(async () => {
    const s = (await storedTab("tab-w")).indicatorSettings;
    return s.rsi.enabled === true && s.rsiDivergence.enabled === true;
  }, { what: "RSI and its divergence switched on together" });
  await page.waitForFunction(() => window.__ordvane_charts?.["tab-w-widget"]?.panes.has("rsi"), null, { timeout: 20000 });
});
