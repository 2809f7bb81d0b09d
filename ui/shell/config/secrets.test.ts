import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../bridge.fake";
import { defaultConfig, loadConfig, serializeConfig } from "./configStore";
import { hydrateSecrets, resetKnownSecrets, storeChangedSecrets } from "./secrets";
import { MemoryStore, setStore } from "./storage";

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
});
