// The served page against the real backend: the embedded page loads, the bridge
// reaches the dispatcher, and calls without the token or from elsewhere are refused.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { request } from "node:http";
import { join } from "node:path";
import { startServe, launchBrowser } from "./harness.mjs";

let serve;
let browser;
let page;

before(async () => {
  serve = await startServe();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(serve.url);
});

after(async () => {
  await browser?.close();
  serve?.stop();
});

// One raw HTTP call, so that Host and Origin are exactly what the test says.
function rawPost(path, headers, body = "{}") {
  const { port } = new URL(serve.origin);
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, path, method: "POST", headers }, (res) => {
      let text = "";
      res.setEncoding("utf8");
      res.on("data", (c) => (text += c));
      res.on("end", () => resolve({ status: res.statusCode, text }));
    });
    req.on("error", reject);
    req.end(body);
  });
}

test("the entry page comes from the embedded set with its splash, and its ping reaches the backend", async () => {
  assert.equal(await page.title(), "Ordvane");
  const bg = await page.evaluate(() => getComputedStyle(document.getElementById("splash")).backgroundColor);
  assert.equal(bg, "rgb(22, 27, 34)");
  assert.equal(await page.locator("#splash img").getAttribute("alt"), "Ordvane");
  const status = page.locator("#backend-status[data-state=ok]");
  await status.waitFor({ timeout: 10000 });
  assert.equal(await status.textContent(), "Backend answered: pong");
  // the splash fades once the root has mounted and heard the backend
  await page.locator("#splash.fade-out").waitFor({ state: "attached", timeout: 5000 });
  const logo = await page.evaluate(async () => (await fetch("./logo.png")).headers.get("content-type"));
  assert.equal(logo, "image/png");
  await page.waitForFunction(() => getComputedStyle(document.getElementById("splash")).opacity === "0");
  await page.screenshot({ path: join(process.env.ORDVANE_SCREENSHOT_DIR || serve.home, "foundation.png") });
});

test("invoke resolves a command's result and rejects an unknown command with its text", async () => {
  const result = await page.evaluate(async () => {
    const b = window.__ordvane_bridge;
    const pong = await b.invoke("ping");
    const unknown = await b.invoke("no_such_command", {}).then(
      (v) => ({ resolved: v }),
      (e) => ({ rejected: e, type: typeof e }),
    );
    return { pong, unknown };
  });
  assert.equal(result.pong, "pong");
  assert.deepEqual(result.unknown, { rejected: "Command no_such_command not found", type: "string" });
});

test("a call without the token is refused with 401, from a foreign Origin with 403", async () => {
  const noToken = await page.evaluate(async () => {
    const r = await fetch("/invoke/ping", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
    return r.status;
  });
  assert.equal(noToken, 401);

  const host = new URL(serve.origin).host;
  const auth = { Authorization: `Bearer ${serve.token}`, "Content-Type": "application/json", Host: host };
  const good = await rawPost("/invoke/ping", auth);
  assert.deepEqual(good, { status: 200, text: '"pong"' });
  const wrongToken = await rawPost("/invoke/ping", { ...auth, Authorization: "Bearer 00" });
  assert.equal(wrongToken.status, 401);
  const foreign = await rawPost("/invoke/ping", { ...auth, Origin: "http://evil.example" });
  assert.equal(foreign.status, 403);
  const foreignHost = await rawPost("/invoke/ping", { ...auth, Host: "evil.example" });
  assert.equal(foreignHost.status, 403);

  // the event stream needs the token too
  const ws = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const s = new WebSocket(`ws://${location.host}/events`);
        s.onopen = () => resolve("open");
        s.onerror = () => resolve("refused");
      }),
  );
  assert.equal(ws, "refused");
});

test("listen opens the event stream with the token", async () => {
  const opened = await page.evaluate(async () => {
    const un = await window.__ordvane_bridge.listen("fetch-progress", () => {});
    un();
    return typeof un;
  });
  assert.equal(opened, "function");
});

test("an event emitted by the backend reaches a listener", async () => {
  const payload = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error("no event arrived")), 10000);
        window.__ordvane_bridge
          .listen("e2e-echo", (event) => {
            clearTimeout(timer);
            resolve(event.payload);
          })
          .then(() => window.__ordvane_bridge.invoke("plugin:event|emit", { event: "e2e-echo", payload: { n: 7, s: "ü" } }))
          .catch(reject);
      }),
  );
  assert.deepEqual(payload, { n: 7, s: "ü" });
});
