import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { loadConfig, serializeConfig } from "./persist";
import { defaultConfig } from "./defaults";
import { hydrateSecrets, resetKnownSecrets, storeChangedSecrets } from "./secrets";
import { MemoryStore, setStore } from "../platform/storage";
import { createWorkspace, listWorkspaces, loadWorkspace } from "./workspaces";

let mem: MemoryStore;
let fake: FakeBridge;
let vault: Map<string, string>;
beforeEach(() => {
  mem = new MemoryStore();
  setStore(mem);
  resetKnownSecrets();
  vault = new Map();
  fake = installFakeBridge()
    .handle("get_secret", ({ name }) => vault.get(name) ?? null)
    .handle("set_secret", ({ name, value }) => void vault.set(name, value))
    .handle("delete_secret", ({ name }) => void vault.delete(name));
});
afterEach(() => {
  setStore(null);
  vi.restoreAllMocks();
});

describe("secrets", () => {
  it("moves plain values of an old record into the store and rewrites it without them", async () => {
    const old = { ...JSON.parse(serializeConfig(defaultConfig())), telegramBotToken: "123:TOKSECRET", calendarSettings: { jblankedApiKey: "KEYSECRET" } };
    mem.setItem("ordvaneConfig", JSON.stringify(old));
    const c = await hydrateSecrets(loadConfig());
    expect(vault).toEqual(new Map([["telegramBotToken", "123:TOKSECRET"], ["jblankedApiKey", "KEYSECRET"]]));
    expect(c.telegramBotToken).toBe("123:TOKSECRET");
    expect(mem.getItem("ordvaneConfig")).not.toContain("SECRET");
    expect(mem.getItem("workspaces")).not.toContain("SECRET");
  });

  it("fills the record from the store and passes only changes on", async () => {
    vault.set("telegramBotToken", "T1");
    const c = await hydrateSecrets(defaultConfig());
    expect(c.telegramBotToken).toBe("T1");
    expect(c.calendarSettings).toBeUndefined();
    storeChangedSecrets(c);
    expect(fake.calls("set_secret")).toHaveLength(0);
    storeChangedSecrets({ ...c, telegramBotToken: "T2", calendarSettings: { jblankedApiKey: "K" } });
    storeChangedSecrets({ ...c, telegramBotToken: "", calendarSettings: { jblankedApiKey: "K" } });
    await new Promise((r) => setTimeout(r, 0));
    expect(vault).toEqual(new Map([["jblankedApiKey", "K"]]));
  });

  it("keeps the stored secrets across a workspace switch and moves a workspace's old plain ones", async () => {
    vault.set("telegramBotToken", "T1");
    vault.set("jblankedApiKey", "K1");
    const live = await hydrateSecrets(loadConfig());
    const plain = createWorkspace("plain", live);
    const c = loadWorkspace(plain.id);
    expect(c?.telegramBotToken).toBe("T1");
    expect((c?.calendarSettings as { jblankedApiKey?: string }).jblankedApiKey).toBe("K1");
    storeChangedSecrets(c!);
    expect(fake.calls("delete_secret")).toHaveLength(0);
    // a record written before secrets left the stored text: its value is read, moved and dropped from it
    const old = { ...JSON.parse(serializeConfig(defaultConfig())), telegramBotToken: "OLDSECRET" };
    mem.setItem("workspaces", JSON.stringify([...listWorkspaces(), { id: "w-old", name: "old", config: JSON.stringify(old), createdAt: 1, updatedAt: 2 }]));
    const d = loadWorkspace("w-old");
    expect(d?.telegramBotToken).toBe("OLDSECRET");
    expect(mem.getItem("workspaces")).not.toContain("OLDSECRET");
    expect(listWorkspaces().find((w) => w.id === "w-old")?.updatedAt).toBe(2);
    storeChangedSecrets(d!);
    await new Promise((r) => setTimeout(r, 0));
    expect(vault.get("telegramBotToken")).toBe("OLDSECRET");
    expect(vault.get("jblankedApiKey")).toBe("K1");
  });
});
