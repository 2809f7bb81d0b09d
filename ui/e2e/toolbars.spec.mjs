// The tab toolbars, the pane side panels and the liquidation-maps tab: a theme choice
// from the toolbar re-colours the tab, visual templates and apply-to-all rewrite the
// stored tabs, side panels open inside their tab's pane and hide with it, and the map
// frames (served by a local test page) can neither reach the command bridge nor
// navigate the program's page away.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { homeWithKey, launchBrowser, startFakeZuv, startServe, until, seedConfig } from "./harness.mjs";

const KEY = "e2e-toolbars-key";
let fake;
let serve;
let browser;
let page;
let mapSite;
let appOrigin = "";

const tab = (id, type, symbol, extra = {}) => ({ id, type, symbol, interval: "15m", connectorId: "streaming", exchange: "binancef", presetId: "candles", label: "", ...extra });

// What every framed map page tries once loaded; the test reads the answers in each frame.
const probePage = () => `<!doctype html><html><body><h1>map</h1><script>
window.__probe = (async () => {
  const out = { referrer: document.referrer, href: location.href };
  try { out.topHref = String(window.top.location.href); } catch (e) { out.topHref = "blocked"; }
  try { out.bridge = typeof window.top.__ordvane_bridge; } catch (e) { out.bridge = "blocked"; }
  out.webkit = typeof window.webkit;
  try { const r = await fetch(${JSON.stringify(appOrigin)} + "/invoke/ping", { method: "POST", body: "{}" }); out.invoke = r.status; } catch (e) { out.invoke = "refused"; }
  try { window.top.location.href = ${JSON.stringify(appOrigin)} + "/?navigated=1"; out.nav = "assigned"; } catch (e) { out.nav = "blocked"; }
  return out;
})();
</script></body></html>`;

function startMapSite() {
  return new Promise((resolve) => {
    const server = createServer((req, res) => {
      res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
      res.end(probePage());
    });
    server.listen(0, "127.0.0.1", () => resolve({ origin: `http://127.0.0.1:${server.address().port}`, stop: () => server.close() }));
  });
}

before(async () => {
  fake = await startFakeZuv();
  mapSite = await startMapSite();
  const home = homeWithKey(KEY, "toolbars");
  const sites = Object.fromEntries(["KUVREL", "COINGLASS", "COUNTERFLOW", "COINPERPS"].map((s) => [`ORDVANE_LIQMAP_${s}_ORIGIN`, mapSite.origin]));
  serve = await startServe({ ORDVANE_ZUV_ORIGIN: fake.origin, ...sites }, { home });
  appOrigin = serve.origin;
  browser = await launchBrowser({ localOnly: true, viewport: { width: 2600, height: 1000 } });
  page = await browser.newPage();

  const connectors = [{ id: "zuv", enabled: true }, { id: "streaming", enabled: true, endpoint: fake.origin }];
  const tabs = [
    tab("c1", "chart", "BTCUSDT", {
      presetConfig: { themeId: "classic-light", colorOverrides: { background: "#fafafa" } },
      indicatorSettings: { volumeProfile: { enabled: false, colorScheme: "heatmap", profileOpacity: 56, barCornerRadius: 8, rowCount: 24 } },
    }),
    tab("c2", "chart", "ETHUSDT"),
    tab("n1", "notifications-tab", ""),
    tab("k1", "economic-calendar-tab", ""),
    tab("p1", "profiles-tab", "BTCUSDT"),
    tab("l1", "liquidation-maps-tab", ""),
  ];
  const pane = (id, tabIds) => ({ id, type: "pane", tabIds, activeTabId: tabIds[0] });
  const dockRoot = { id: "root", type: "split", direction: "horizontal", sizes: [0.33, 0.34, 0.33], children: [pane("pa", ["c1"]), pane("pb", ["c2", "n1", "k1", "p1"]), pane("pc", ["l1"])] };
  const config = JSON.stringify({ version: 2, tabs, dockRoot, connectors, language: "en", appTheme: "light", layoutMode: "dockable" });
  await seedConfig(page, config, { workspace: { id: "ws_toolbars", name: "Toolbars desk" } });
  await page.goto(serve.url);
  await page.locator("#startup[data-phase=select]").waitFor({ timeout: 15000 });
  await page.locator("#startup-start").click();
  await page.locator("#dock-layout").waitFor({ timeout: 30000 });
  await page.waitForFunction(() => window.__ordvane_charts?.c1?.published?.surfaceSettled === true, null, { timeout: 30000 });
});

after(async () => {
  await browser?.close();
  serve?.stop();
  fake?.stop();
  mapSite?.stop();
});

const paneOf = (id) => page.locator(`[data-pane-id=${id}]`);
const storedTabs = () =>
  page.evaluate(() => {
    window.dispatchEvent(new Event("beforeunload"));
    return JSON.parse(localStorage.getItem("ordvaneConfig")).tabs;
  });
const stored = async (id) => (await storedTabs()).find((t) => t.id === id);
const chartOf = (id, fn) => page.evaluate(([id, f]) => new Function("h", `return (${f})(h)`)(window.__ordvane_charts?.[id]), [id, fn.toString()]);
const lightness = (hex) => {
  const n = parseInt(hex.slice(1, 7), 16);
  return 0.299 * (n >> 16) + 0.587 * ((n >> 8) & 255) + 0.114 * (n & 255);
};

async function openAppearance(paneId) {
  await paneOf(paneId).locator(".open-chart-appearance").click();
  await paneOf(paneId).locator(".chart-appearance-panel").waitFor();
}
async function closePopover() {
  await page.keyboard.press("Escape");
  await page.locator(".chart-appearance-panel").waitFor({ state: "detached" });
}

test("switching a tab to another light theme from its toolbar re-colours the chart and its indicators", async () => {
  await openAppearance("pa");
  await paneOf("pa").locator(".chart-theme-select").click();
  const options = page.locator("[role=option]");
  const count = await options.count();
  assert.ok(count > 1, "the light app theme offers several chart themes");
  await options.nth(count - 1).click();
  await until(async () => (await stored("c1")).presetConfig.themeId !== "classic-light", { what: "the new theme stored" });
  const c1 = await stored("c1");
  assert.deepEqual(c1.presetConfig.colorOverrides, {}, "the overrides are cleared");
  const vp = c1.indicatorSettings.volumeProfile;
  assert.equal(vp.colorScheme, "blue");
  assert.equal(vp.profileOpacity, 38);
  assert.equal(vp.barCornerRadius, 6);
  assert.equal(vp.rowCount, 24, "the record's other fields stay");
  assert.match(c1.indicatorSettings.fvg.bullishColor, /^#[0-9a-fA-F]{8}$/);
  await until(() => chartOf("c1", (h) => h.themeColors.background !== "#fafafa"), { what: "the chart in its new theme" });
  const bg = await chartOf("c1", (h) => h.themeColors.background);
  assert.ok(lightness(bg) > 150, `the chart shows a light background (${bg})`);
  await closePopover();
});

// (light colours: under a light app theme a dark background override is dropped)
test("a visual template applies to another tab and to all tabs; apply-to-all rewrites every tab kind", async () => {
  await openAppearance("pa");
  await page.fill("input[name=color-background]", "EEDDCC");
  await page.press("input[name=color-background]", "Enter");
  await until(() => chartOf("c1", (h) => h.themeColors.background === "#EEDDCC"), { what: "the override on c1" });
  await page.fill("input[name=visualTemplateName]", "Across");
  await page.click(".save-visual-template");
  await until(
    () =>
      page.evaluate(() => {
        window.dispatchEvent(new Event("beforeunload"));
        return (JSON.parse(localStorage.getItem("ordvaneConfig")).visualTemplates ?? []).some((t) => t.name === "Across");
      }),
    { what: "the template stored" },
  );
  await closePopover();

  // the other chart, in the next pane, takes the template through its own toolbar
  await openAppearance("pb");
  await paneOf("pb").locator(".visual-template-select").click();
  await page.click("[role=option]:has-text('Across')");
  await paneOf("pb").locator(".apply-visual-template").click();
  await until(() => chartOf("c2", (h) => h.themeColors.background === "#EEDDCC"), { what: "the template on c2" });
  const before = await storedTabs();
  assert.equal(before.find((t) => t.id === "n1").presetConfig?.colorOverrides?.background, undefined, "only c2 took it");

  // to all: every tab of every kind
  await paneOf("pb").locator(".apply-visual-template-all").click();
  await until(async () => (await storedTabs()).every((t) => t.presetConfig?.colorOverrides?.background === "#EEDDCC"), { what: "the template in every tab" });
  await closePopover();

  // apply-to-all from c1 after a new override: the look of c1 in every tab, whatever its kind
  await openAppearance("pa");
  await page.fill("input[name=color-background]", "DDEEFF");
  await page.press("input[name=color-background]", "Enter");
  await until(async () => (await stored("c1")).presetConfig.colorOverrides.background === "#DDEEFF", { what: "the new override" });
  await paneOf("pa").locator(".apply-all").click();
  const c1 = await stored("c1");
  const all = await storedTabs();
  assert.deepEqual(all.map((t) => t.type).sort(), ["chart", "chart", "economic-calendar-tab", "liquidation-maps-tab", "notifications-tab", "profiles-tab"]);
  for (const t of all) {
    assert.equal(t.presetConfig.themeId, c1.presetConfig.themeId, t.id);
    assert.deepEqual(t.presetConfig.colorOverrides, c1.presetConfig.colorOverrides, t.id);
    assert.deepEqual(t.presetConfig.crosshair, c1.presetConfig.crosshair, t.id);
  }
  await until(() => chartOf("c2", (h) => h.themeColors.background === "#DDEEFF"), { what: "c2 with c1's look" });
  await closePopover();
});

test("side panels open inside their tab's pane and hide with it while another pane is maximised", async () => {
  // settings and alerts open in pane a; the toolbar's alerts panel starts without a price
  await paneOf("pa").locator(".open-chart-settings").click();
  await paneOf("pa").locator("[data-side-panel=settings] .chart-settings-panel").waitFor();
  assert.equal(await paneOf("pb").locator(".chart-settings-panel").count(), 0);
  await paneOf("pa").locator(".open-alerts").click();
  const alerts = paneOf("pa").locator("[data-side-panel=alerts] .price-alerts-panel");
  await alerts.waitFor();
  assert.equal(await alerts.locator("input[name=price]").inputValue().catch(() => ""), "");
  // the order book sits at the right edge of its pane
  await paneOf("pa").locator(".toggle-dom").click();
  const book = paneOf("pa").locator(".order-book-panel");
  await book.waitFor();
  const [paneBox, bookBox] = [await paneOf("pa").boundingBox(), await book.boundingBox()];
  assert.ok(Math.abs(paneBox.x + paneBox.width - (bookBox.x + bookBox.width)) < 4, "the book ends at the pane's right edge");

  // another pane maximised: pane a and its panels leave the screen, and come back after
  await paneOf("pb").locator(".pane-maximize").click();
  await until(async () => (await page.getAttribute("#dock-layout", "data-maximized")) === "pb", { what: "pane b maximised" });
  assert.equal(await page.locator(".chart-settings-panel").isVisible(), false);
  assert.equal(await page.locator(".order-book-panel").isVisible(), false);
  await paneOf("pb").locator(".pane-maximize").click();
  await paneOf("pa").locator(".chart-settings-panel").waitFor({ state: "visible" });
  await paneOf("pa").locator(".order-book-panel").waitFor({ state: "visible" });

  // a panel follows its tab: opening settings for c2 moves it to pane b
  await paneOf("pb").locator(".open-chart-settings").click();
  await paneOf("pb").locator("[data-side-panel=settings] .chart-settings-panel").waitFor();
  assert.equal(await paneOf("pa").locator(".chart-settings-panel").count(), 0);
  await page.keyboard.press("Escape");
  await paneOf("pa").locator(".toggle-dom").click();
});

test("four map sites fill a 2 x 2 grid of frames that cannot reach the bridge or navigate the page away", async () => {
  const maps = paneOf("pc");
  for (const id of ["coinperps", "kuvrel", "coinglass", "counterflow"]) await maps.locator(`[data-map-button=${id}]`).click();
  await until(async () => JSON.stringify((await stored("l1")).liquidationMapsSelected) === JSON.stringify(["coinperps", "kuvrel", "coinglass", "counterflow"]), { what: "the chosen list in order" });
  const grid = maps.locator(".liq-map-grid");
  assert.equal(await grid.getAttribute("data-columns"), "2");
  assert.equal(await grid.getAttribute("data-rows"), "2");
  const frames = maps.locator("iframe");
  await until(async () => (await frames.count()) === 4, { what: "four frames" });
  const boxes = [];
  for (let i = 0; i < 4; i++) {
    const f = frames.nth(i);
    assert.equal(await f.getAttribute("referrerpolicy"), "no-referrer");
    const sandbox = (await f.getAttribute("sandbox")).split(/\s+/);
    assert.ok(!sandbox.some((s) => s.startsWith("allow-top-navigation")), `no top navigation: ${sandbox}`);
    boxes.push(await f.boundingBox());
  }
  assert.equal(new Set(boxes.map((b) => Math.round(b.x))).size, 2, "two columns");
  assert.equal(new Set(boxes.map((b) => Math.round(b.y))).size, 2, "two rows");
  assert.ok(boxes[0].x < boxes[1].x && boxes[0].y === boxes[1].y, "the first two side by side in list order");

  const framed = () => page.frames().filter((f) => f.url().startsWith(mapSite.origin));
  await until(() => framed().length === 4, { what: "four framed pages" });
  const paths = framed().map((f) => new URL(f.url()).pathname).sort();
  assert.deepEqual(paths, ["/", "/bitcoin-liquidation-heatmap", "/liquidation-heatmap/", "/pro/futures/LiquidationHeatMap"]);
  for (const f of framed()) {
    const probe = await f.evaluate(() => window.__probe);
    assert.equal(probe.referrer, "", "no referrer reaches the site");
    assert.equal(probe.topHref, "blocked", "the program's address (and its token) stays hidden");
    assert.equal(probe.bridge, "blocked");
    assert.equal(probe.webkit, "undefined");
    assert.equal(probe.invoke, "refused", "the command route refuses the framed page");
    assert.ok(!probe.href.includes(serve.token));
  }
  await page.waitForTimeout(300);
  assert.equal(page.url(), serve.url, "the main page was not navigated away");
  assert.ok(await page.locator("#dock-layout").isVisible());

  // switching one off and the last ones off: three columns, then the hint
  await maps.locator("[data-map-button=kuvrel]").click();
  await until(async () => (await grid.getAttribute("data-columns")) === "3", { what: "three columns" });
  for (const id of ["coinperps", "coinglass", "counterflow"]) await maps.locator(`[data-map-button=${id}]`).click();
  await maps.locator(".liq-hint").waitFor();
  assert.equal("liquidationMapsSelected" in (await stored("l1")), false);
});
