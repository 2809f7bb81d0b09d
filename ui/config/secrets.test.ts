import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../platform/bridge/bridge.fake";
import { loadConfig, serializeConfig } from "./persist";
import { defaultConfig } from "./defaults";
import { hydrateSecrets, resetKnownSecrets, secretOf, storeChangedSecrets, withKnownSecrets, withSecretsOf } from "./secrets";
import type { AppConfig } from "./schema";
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

  // The start as the root runs it: the fill from the store, a bundled default record
  // replacing the live one, and saves of the live record, in any order. The calendar
  // key's answer is held back so that a step can fall between the store's answers.
  type Step = "bundled" | "save";
  it.each<[string, Step[], Step[]]>([
    ["the fill ends before the bundled record arrives", [], ["bundled", "save"]],
    ["the bundled record arrives while the fill runs", ["bundled"], ["save"]],
    ["the record is saved between the store's answers", ["save"], ["bundled", "save"]],
    ["the bundled record and a save both fall within the fill", ["bundled", "save"], ["save"]],
  ])("%s: the stored secrets survive", async (_n, during, after) => {
    vault.set("telegramBotToken", "T1");
    vault.set("jblankedApiKey", "K1");
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    fake.handle("get_secret", async ({ name }) => {
      if (name === "jblankedApiKey") await held;
      return vault.get(name) ?? null;
    });
    let live: AppConfig = loadConfig();
    const setAndSave = (next: AppConfig) => {
      live = next;
      storeChangedSecrets(next);
    };
    const run = (step: Step) =>
      step === "bundled" ? setAndSave(withKnownSecrets({ ...defaultConfig(), autoSaveIntervalSec: 77 })) : setAndSave({ ...live, language: "en" });
    const fill = hydrateSecrets(live, (c) => (live = withSecretsOf(live, c)));
    await new Promise((r) => setTimeout(r, 0)); // the bot token has been answered
    expect(fake.calls("get_secret")).toHaveLength(2);
    during.forEach(run);
    release();
    await fill;
    after.forEach(run);
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.calls("delete_secret")).toHaveLength(0);
    expect(vault).toEqual(new Map([["telegramBotToken", "T1"], ["jblankedApiKey", "K1"]]));
    expect([secretOf(live, "telegramBotToken"), secretOf(live, "jblankedApiKey"), live.autoSaveIntervalSec]).toEqual(["T1", "K1", 77]);
  });
});
