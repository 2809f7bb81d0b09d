import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { renderToString } from "react-dom/server";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { I18nProvider } from "../platform/i18n/I18nProvider";
import { resetAccountSession, signIn, signOut, startAccountSession } from "./account";
import { defaultConfig } from "./defaults";
import { MemoryStore, setStore } from "../platform/storage";
import { WorkspaceDialog } from "./WorkspaceDialog";
import { createWorkspace, isSignedIn, listWorkspaces, setAccountSession, workspaceFileText } from "./workspaces";

const TOKEN = "acct-SECRET-7f3a";
let mem: MemoryStore;
let fake: FakeBridge;
let vault: Map<string, string>;
let requests: Array<{ url: string; method: string; auth: string | undefined; body: string }>;

beforeEach(() => {
  mem = new MemoryStore();
  setStore(mem);
  resetAccountSession();
  vault = new Map();
  fake = installFakeBridge()
    .answer("account_service_origin", "http://account.test/")
    .handle("get_secret", ({ name }) => vault.get(name) ?? null)
    .handle("set_secret", ({ name, value }) => void vault.set(name, value))
    .handle("delete_secret", ({ name }) => void vault.delete(name));
  requests = [];
  setAccountSession({
    fetch: async (url, init) => {
      const headers = (init.headers ?? {}) as Record<string, string>;
      requests.push({ url, method: init.method ?? "GET", auth: headers.Authorization, body: String(init.body ?? "") });
      return Response.json({ workspaces: [] });
    },
  });
});
afterEach(() => {
  setStore(null);
  resetAccountSession();
  vi.restoreAllMocks();
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("account session", () => {
  it("starts from the backend's address and the stored token", async () => {
    vault.set("accountToken", TOKEN);
    expect(await startAccountSession()).toBe("http://account.test");
    expect(isSignedIn()).toBe(true);
    createWorkspace("A", defaultConfig());
    await settle();
    expect(requests.map((r) => [r.method, r.url.replace(/ws_.*/, "ID"), r.auth])).toEqual([
      ["PUT", "http://account.test/api/v1/workspaces/ID", `Bearer ${TOKEN}`],
    ]);
  });

  it("starts signed out without a stored token, and without an address when the backend has none", async () => {
    fake.fail("account_service_origin", "Command account_service_origin not found");
    vi.spyOn(console, "warn").mockImplementation(() => {});
    expect(await startAccountSession()).toBe("");
    expect(isSignedIn()).toBe(false);
  });

  it("signing in puts the token into the secret store only; uploads carry it in the header, never in the body", async () => {
    await startAccountSession();
    await signIn(`  ${TOKEN} `);
    expect(fake.calls("set_secret").map((c) => c.args)).toEqual([{ name: "accountToken", value: TOKEN }]);
    expect(isSignedIn()).toBe(true);
    const w = createWorkspace("Desk", { ...defaultConfig(), telegramBotToken: "bot-SECRET" });
    await settle();
    expect(requests).toHaveLength(1);
    expect(requests[0].auth).toBe(`Bearer ${TOKEN}`);
    expect(requests[0].body).not.toContain("SECRET");
    expect([...mem.map.values()].join("\n")).not.toContain(TOKEN);
    expect(workspaceFileText(listWorkspaces().find((x) => x.id === w.id)!)).not.toContain(TOKEN);
  });

  it("a refused store keeps the user signed out; a refused delete keeps the user signed in", async () => {
    await startAccountSession();
    fake.fail("set_secret", "the secret store is locked");
    await expect(signIn(TOKEN)).rejects.toBe("the secret store is locked");
    await expect(signIn("   ")).rejects.toThrow();
    expect(isSignedIn()).toBe(false);
    fake.handle("set_secret", () => {});
    await signIn(TOKEN);
    fake.fail("delete_secret", "no");
    await expect(signOut()).rejects.toBe("no");
    expect(isSignedIn()).toBe(true);
    fake.handle("delete_secret", ({ name }) => void vault.delete(name));
    await signOut();
    expect(isSignedIn()).toBe(false);
    expect(fake.calls("delete_secret").at(-1)?.args).toEqual({ name: "accountToken" });
  });
});

describe("workspace dialog account row", () => {
  const render = () =>
    renderToString(
      createElement(I18nProvider, { lang: "en" }, createElement(WorkspaceDialog, { open: true, onClose() {}, selectedId: "", onSelect() {}, onChanged() {} })),
    );

  it.each([
    ["signed out", "", ["account-token", "account-sign-in", "Sign in"], ["workspace-sync", "workspace-sync-badge", "account-sign-out"]],
    ["signed in", TOKEN, ["account-signed-in", "account-sign-out", "Sign out", "workspace-sync", "workspace-sync-badge"], ["account-token"]],
  ])("%s", (_name, token, present, absent) => {
    createWorkspace("Desk", defaultConfig());
    setAccountSession({ token });
    const html = render();
    for (const p of present) expect(html).toContain(p);
    for (const a of absent) expect(html).not.toContain(a);
    expect(html).not.toContain(TOKEN);
  });
});
