// The shared widgets on the gallery page, served by the real backend: two themes,
// the dropdown's placement and keys, a toast's life, and outside text shown as text.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { startServe, launchBrowser } from "./harness.mjs";

let serve;
let browser;

before(async () => {
  serve = await startServe();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  serve?.stop();
});

const galleryUrl = (theme, lang = "en") => `${serve.origin}/shell/gallery.html?token=${serve.token}&theme=${theme}&lang=${lang}`;
const shotDir = () => process.env.ORDVANE_SCREENSHOT_DIR || serve.home;

async function openGallery(theme, lang, viewport = { width: 1100, height: 700 }) {
  const page = await browser.newPage();
  await page.setViewportSize(viewport);
  await page.goto(galleryUrl(theme, lang));
  await page.locator("[data-testid=interval-select] button").waitFor();
  return page;
}

test("the widgets follow the application theme (one screenshot per theme)", async () => {
  for (const [theme, bg, text] of [
    ["moderate-dark", "rgb(13, 17, 23)", "rgb(226, 232, 240)"],
    ["light", "rgb(245, 246, 248)", "rgb(26, 29, 36)"],
  ]) {
    const page = await openGallery(theme, "en");
    const colors = await page.evaluate(() => {
      const s = getComputedStyle(document.body);
      return [s.backgroundColor, s.color, s.fontSize];
    });
    assert.deepEqual(colors, [bg, text, "12px"], theme);
    assert.equal(await page.locator("h3").first().textContent(), "Interface");
    // the page itself never scrolls
    const scroll = await page.evaluate(() => [document.documentElement.scrollHeight <= innerHeight, getComputedStyle(document.body).overflow]);
    assert.deepEqual(scroll, [true, "hidden"]);
    await page.locator("[data-testid=color-value]").locator("..").locator("button").first().click();
    await page.locator("[data-alpha-color-popup=true]").waitFor();
    await page.screenshot({ path: join(shotDir(), `widgets-${theme}.png`) });
    await page.close();
  }
});

test("the dropdown opens below or above by the room it has and works with the keyboard", async () => {
  const page = await openGallery("moderate-dark", "en");
  const button = page.locator("[data-testid=interval-select] button");
  const menu = page.locator("[data-darkselect-menu=true]");

  await button.click();
  await menu.waitFor();
  let b = await button.boundingBox();
  let m = await menu.boundingBox();
  assert.ok(m.y >= b.y + b.height, "opens below when there is room");
  assert.equal(await menu.getAttribute("role"), "listbox");
  await page.mouse.click(1000, 650); // a press outside closes it
  await menu.waitFor({ state: "detached" });

  // a lower dropdown with about 150 px under it and more above: the menu opens upwards
  const low = page.locator("[data-testid=compact-select] button");
  b = await low.boundingBox();
  await page.setViewportSize({ width: 1100, height: Math.round(b.y + b.height + 150) });
  await low.click();
  await menu.waitFor();
  b = await low.boundingBox();
  m = await menu.boundingBox();
  assert.ok(m.y + m.height <= b.y, "opens above near the bottom edge");
  assert.ok(m.height <= 220);
  await low.click();
  await menu.waitFor({ state: "detached" });
  await page.setViewportSize({ width: 1100, height: 700 });

  // keys: ArrowDown opens on the selected option (5m), ArrowDown moves to 15m, Enter chooses
  await button.focus();
  await page.keyboard.press("ArrowDown");
  await menu.waitFor();
  assert.equal(await menu.locator("[data-highlighted]").textContent(), "5m");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await menu.waitFor({ state: "detached" });
  assert.equal(await page.locator("[data-testid=interval-value]").textContent(), "15m");
  // ArrowUp stops at the first option; Escape closes and gives the focus back
  await page.keyboard.press("Enter");
  await menu.waitFor();
  for (let i = 0; i < 5; i++) await page.keyboard.press("ArrowUp");
  assert.equal(await menu.locator("[data-highlighted]").textContent(), "1m");
  await page.keyboard.press("Escape");
  await menu.waitFor({ state: "detached" });
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-haspopup")), "listbox");
  assert.equal(await page.locator("[data-testid=interval-value]").textContent(), "15m");
  await page.close();
});

test("a toast slides in, fades 600 ms before its end and leaves at 6000 ms", async () => {
  const page = await browser.newPage();
  await page.clock.install();
  await page.goto(galleryUrl("moderate-dark", "en"));
  await page.locator("[data-testid=interval-select] button").waitFor();
  await page.clock.pauseAt(Date.now() + 1000);
  await page.getByRole("button", { name: "Test Connection" }).click();
  const toast = page.locator("[data-toast-id]");
  await toast.waitFor();
  await page.clock.runFor(50);
  assert.equal(await toast.getAttribute("data-state"), "shown");
  assert.equal(await toast.locator(".toast-title").textContent(), "Alert triggered");
  assert.equal(await toast.locator(".toast-message").textContent(), "BTCUSDT crossed 64,251");
  await page.clock.runFor(5300);
  assert.equal(await toast.getAttribute("data-state"), "shown");
  await page.clock.runFor(100);
  assert.equal(await toast.getAttribute("data-state"), "fading");
  await page.clock.runFor(600);
  await toast.waitFor({ state: "detached" });

  // the close button dismisses at once
  await page.getByRole("button", { name: "Test Connection" }).click();
  await toast.waitFor();
  await page.clock.runFor(1000);
  await toast.getByRole("button", { name: "Close" }).click();
  await toast.waitFor({ state: "detached" });
  await page.close();
});

test("a backend error text is shown as text, never as markup", async () => {
  const page = await openGallery("light", "ru");
  await page.locator("[data-testid=backend-error-btn]").click();
  const box = page.locator("[data-testid=backend-error]");
  await page.waitForFunction(() => document.querySelector("[data-testid=backend-error]")?.textContent !== "");
  assert.equal(await box.textContent(), "Command <img src=x onerror=alert(1)> not found");
  assert.equal(await box.locator("img").count(), 0);
  await page.close();
});

test("the colour picker reports only real changes, in its own form", async () => {
  const page = await openGallery("moderate-dark", "en");
  const value = page.locator("[data-testid=color-value]");
  const swatch = value.locator("..").locator("button").first();
  const popup = page.locator("[data-alpha-color-popup=true]");
  await swatch.click();
  await popup.getByRole("button", { name: "OK" }).click();
  await popup.waitFor({ state: "detached" });
  assert.equal(await value.textContent(), "#1E90FF80", "OK alone reports nothing");

  await swatch.click();
  assert.equal(await popup.locator("[data-testid=color-text]").textContent(), "#1E90FF80 (50%)");
  await popup.locator("input[type=range][aria-label=A]").fill("255");
  assert.equal(await value.textContent(), "#1E90FF");
  await popup.locator("input[type=number][aria-label='R value']").fill("");
  assert.equal(await value.textContent(), "#0090FF", "a number field without a number counts as 0");
  await popup.locator("button[title='#FF0000']").click();
  assert.equal(await value.textContent(), "#FF0000");
  await page.keyboard.press("Escape");
  await popup.waitFor({ state: "detached" });
  await page.close();
});

test("component classes win over utilities for the same property; checkboxes show the accent mark", async () => {
  const page = await openGallery("moderate-dark", "en");
  const button = page.getByRole("button", { name: "Test Connection" });
  await button.hover();
  await page.waitForTimeout(250); // the hover transition (0.15 s)
  const hovered = await button.evaluate((el) => {
    const s = getComputedStyle(el);
    return [s.backgroundColor, s.color];
  });
  // --input-bg-hover #0000005c (the panel-input rule) and the accent text of the utility
  assert.deepEqual(hovered, ["rgba(0, 0, 0, 0.36)", "rgb(56, 139, 253)"]);

  const box = page.locator("input[type=checkbox]").first();
  const mark = () => box.evaluate((el) => getComputedStyle(el, "::before").transform);
  assert.equal(await mark(), "matrix(1, 0, 0, 1, 0, 0)");
  await box.click();
  await page.waitForTimeout(150);
  assert.equal(await mark(), "matrix(0, 0, 0, 0, 0, 0)");
  await page.close();
});
