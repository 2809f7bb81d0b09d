import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { saveConfig, serializeConfig } from "./persist";
import { defaultConfig } from "./defaults";
import { MemoryStore, setStore } from "../platform/storage";
import {
  cloudSendsSettled,
  createWorkspace,
  deleteWorkspace,
  getActiveWorkspaceId,
  getWorkspaceSyncStatus,
  importFallbackName,
  importWorkspaceText,
  listWorkspaces,
  loadWorkspace,
  putCloudWorkspace,
  deleteCloudWorkspace,
  renameWorkspace,
  setAccountSession,
  setActiveWorkspaceId,
  syncQueue,
  syncWorkspaces,
  workspaceFileName,
  workspaceFileText,
  type Workspace,
} from "./workspaces";

let mem: MemoryStore;

// A scripted account service: a map of workspaces, and per-request overrides.
interface Req { method: string; url: string; auth: string | null; body: unknown }
class FakeService {
  records = new Map<string, { workspace_id: string; name: string; config: unknown; updated_at: string }>();
  requests: Req[] = [];
  failNext: Array<number | "network"> = [];
  fetch = vi.fn(async (url: string, init: RequestInit = {}) => {
    const method = init.method ?? "GET";
    const auth = (init.headers as Record<string, string>)?.Authorization ?? null;
    this.requests.push({ method, url, auth, body: init.body ? JSON.parse(init.body as string) : undefined });
    const f = this.failNext.shift();
    if (f === "network") throw new TypeError("Failed to fetch");
    if (typeof f === "number") return new Response("no", { status: f });
    const m = /\/api\/v1\/workspaces(?:\/(.+))?$/.exec(url);
    const id = m?.[1] ? decodeURIComponent(m[1]) : null;
    if (!id) return Response.json({ workspaces: [...this.records.values()].map(({ config: _c, ...rest }) => rest) });
    if (method === "GET") return this.records.has(id) ? Response.json(this.records.get(id)) : new Response("", { status: 404 });
    if (method === "PUT") {
      const b = JSON.parse(init.body as string);
      this.records.set(id, { workspace_id: id, name: b.name, config: b.config, updated_at: new Date().toISOString() });
      return Response.json({ ok: true });
    }
    this.records.delete(id);
    return new Response(null, { status: 204 });
  });
  put(id: string, name: string, config: unknown, updatedMs: number) {
    this.records.set(id, { workspace_id: id, name, config, updated_at: new Date(updatedMs).toISOString() });
  }
}
let svc: FakeService;

beforeEach(() => {
  mem = new MemoryStore();
  setStore(mem);
  svc = new FakeService();
  setAccountSession({ baseUrl: "http://account.test", token: "", fetch: svc.fetch as never });
});
afterEach(() => {
  setStore(null);
  vi.useRealTimers();
});

const signIn = () => setAccountSession({ token: "tok" });
const settle = () => new Promise((r) => setTimeout(r, 0));
const names = () => listWorkspaces(false).map((w) => w.name);

describe("local list", () => {
  it("keeps only well-formed entries and hides the last session on request", () => {
    mem.setItem("workspaces", JSON.stringify([{ id: "a", name: "A", config: "{}" }, { id: 1, name: "B", config: "{}" }, "x"]));
    saveConfig(defaultConfig());
    saveConfig(defaultConfig());
    expect(listWorkspaces().map((w) => w.id)).toEqual(["a", "__last_session__"]);
    expect(listWorkspaces(false).map((w) => w.id)).toEqual(["a"]);
    mem.setItem("workspaces", "nope");
    expect(listWorkspaces()).toEqual([]);
  });

  it("creates, renames, loads and deletes", () => {
    const w = createWorkspace("  Main  ", { ...defaultConfig(), language: "en" });
    expect(w.id).toMatch(/^ws_[0-9a-z]+_[0-9a-z]{0,6}$/);
    expect(w).toMatchObject({ name: "Main", config: serializeConfig({ ...defaultConfig(), language: "en" }) });
    renameWorkspace(w.id, " Other ");
    renameWorkspace("missing", "x");
    expect(names()).toEqual(["Other"]);
    expect(loadWorkspace(w.id)?.language).toBe("en");
    expect(JSON.parse(mem.getItem("ordvaneConfig") as string).language).toBe("en");
    expect(loadWorkspace("missing")).toBeNull();
    setActiveWorkspaceId(w.id);
    expect(getActiveWorkspaceId()).toBe(w.id);
    deleteWorkspace(w.id);
    expect(names()).toEqual([]);
    expect(mem.getItem("activeWorkspaceId")).toBeNull();
    setActiveWorkspaceId("");
    expect(getActiveWorkspaceId()).toBeNull();
  });
});

describe("files", () => {
  const ws = (name: string, config = serializeConfig(defaultConfig())): Workspace => ({ id: "w", name, config, createdAt: 1, updatedAt: 1 });

  it("export text and name round-trip through import", () => {
    const w = ws("My   Big Layout");
    expect(workspaceFileName(w)).toBe("workspace-My-Big-Layout.json");
    const text = workspaceFileText(w);
    expect(text.split("\n")[1]).toBe('  "type": "ordvane-workspace",');
    expect(Object.keys(JSON.parse(text))).toEqual(["type", "version", "workspace"]);
    const back = importWorkspaceText(text, "ignored") as Workspace;
    expect(back).toMatchObject({ name: "My   Big Layout", config: w.config });
    expect(back.id).not.toBe("w");
    expect(names()).toEqual(["My   Big Layout"]);
  });

  it.each([
    ["config as object", { type: "ordvane-workspace", version: 1, workspace: { name: "A", config: { version: 2 } } }],
    ["config of version 1", { type: "ordvane-workspace", version: 1, workspace: { name: "A", config: '{"version":1}' } }],
    ["bare version 1", { version: 1, tabs: [] }],
    ["no JSON", "{nope"],
  ])("imports nothing for %s", (_n, file) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(importWorkspaceText(typeof file === "string" ? file : JSON.stringify(file), "X")).toBeNull();
    expect(listWorkspaces()).toEqual([]);
    vi.restoreAllMocks();
  });

  it("names imports by file name, then by date", () => {
    const file = JSON.stringify({ type: "ordvane-workspace", version: 1, workspace: { name: "  ", config: serializeConfig(defaultConfig()) } });
    expect(importWorkspaceText(file, importFallbackName("/home/u/My Layout.JSON"))?.name).toBe("My Layout");
    const bare = "\uFEFF" + serializeConfig(defaultConfig());
    expect(importWorkspaceText(bare, null)?.name).toBe(`Workspace ${new Date().toLocaleDateString()}`);
    expect(importWorkspaceText(bare, " Named ")?.name).toBe("Named");
  });

  it("drops plain secrets that old files carry", () => {
    const old = JSON.stringify({ ...JSON.parse(serializeConfig(defaultConfig())), telegramBotToken: "TOKSECRET", calendarSettings: { jblankedApiKey: "KEYSECRET" } });
    const file = JSON.stringify({ type: "ordvane-workspace", version: 1, workspace: { name: "Old", config: old } });
    importWorkspaceText(file, null);
    expect(mem.getItem("workspaces")).not.toContain("SECRET");
    expect(workspaceFileText(ws("x", old))).not.toContain("SECRET");
  });
});

describe("account service requests", () => {
  it("with nobody signed in, list changes send and queue nothing", async () => {
    const w = createWorkspace("A", defaultConfig());
    renameWorkspace(w.id, "B");
    deleteWorkspace(w.id);
    await settle();
    expect(svc.requests).toEqual([]);
    expect(syncQueue()).toEqual([]);
  });

  it("sends list changes with the bearer token once signed in", async () => {
    signIn();
    const w = createWorkspace("A", defaultConfig());
    await settle();
    expect(svc.requests[0]).toMatchObject({ method: "PUT", url: `http://account.test/api/v1/workspaces/${w.id}`, auth: "Bearer tok" });
    expect(svc.requests[0].body).toEqual({ name: "A", config: JSON.parse(w.config) });
    deleteWorkspace(w.id);
    await settle();
    expect(svc.requests[1]).toMatchObject({ method: "DELETE" });
    expect(svc.records.size).toBe(0);
  });

  it("queues failed saves once per workspace; a success clears them", async () => {
    signIn();
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(10);
    svc.failNext = [500];
    expect(await putCloudWorkspace("w/1", "A", {})).toBe(false);
    vi.setSystemTime(20);
    svc.failNext = ["network"];
    expect(await putCloudWorkspace("w/1", "A", {})).toBe(false);
    expect(syncQueue()).toEqual([{ workspace_id: "w/1", action: "save", timestamp: 20 }]);
    expect(svc.requests[0].url).toBe("http://account.test/api/v1/workspaces/w%2F1");
    expect(getWorkspaceSyncStatus("w/1")).toBe("pending");
    expect(await putCloudWorkspace("w/1", "A", {})).toBe(true);
    expect(syncQueue()).toEqual([]);
    expect(getWorkspaceSyncStatus("w/1")).toBe("synced");
  });

  it("a failed send of a rename is over, and the workspace pending, once the sends settle", async () => {
    signIn();
    const w = createWorkspace("A", defaultConfig());
    await cloudSendsSettled();
    expect(getWorkspaceSyncStatus(w.id)).toBe("synced");
    svc.failNext = [500];
    renameWorkspace(w.id, "B");
    await cloudSendsSettled();
    expect(getWorkspaceSyncStatus(w.id)).toBe("pending");
  });

  it("a refused delete leaves the queue alone; a network failure queues it", async () => {
    signIn();
    await putCloudWorkspace("a", "A", {}); // ok
    svc.failNext = ["network"];
    await putCloudWorkspace("b", "B", {});
    svc.failNext = [403];
    expect(await deleteCloudWorkspace("c")).toBe(false);
    expect(syncQueue().map((e) => e.workspace_id)).toEqual(["b"]);
    svc.failNext = ["network"];
    expect(await deleteCloudWorkspace("b")).toBe(false);
    expect(syncQueue().map((e) => [e.workspace_id, e.action])).toEqual([["b", "delete"]]);
  });

  it("strips secrets from uploads", async () => {
    signIn();
    await putCloudWorkspace("a", "A", { version: 2, telegramBotToken: "TOKSECRET", calendarSettings: { jblankedApiKey: "KEYSECRET", enabled: true } });
    expect(JSON.stringify(svc.requests[0].body)).not.toContain("SECRET");
  });
});

describe("syncWorkspaces", () => {
  const local = (id: string, name: string, updatedAt: number, config = '{"version":2,"n":"local"}') => ({ id, name, config, createdAt: 1, updatedAt });

  it("merges by update time", async () => {
    mem.setItem("workspaces", JSON.stringify([
      local("newer-here", "L1", 5000),
      local("newer-there", "Kept name", 1000),
      local("same", "S", 3000),
      local("only-here", "H", 10),
      local("__last_session__", "__last_session__", 99),
    ]));
    svc.put("newer-here", "R1", { v: "remote" }, 4000);
    svc.put("newer-there", "Remote name", { version: 2, n: "remote" }, 2000);
    svc.put("same", "S", '{"x":1}', 3000);
    svc.put("only-there", "R", '{"version":2,"n":"there"}', 7000);
    signIn();
    await syncWorkspaces();
    const byId = Object.fromEntries(listWorkspaces().map((w) => [w.id, w]));
    expect(svc.records.get("newer-here")?.config).toEqual({ version: 2, n: "local" });
    expect(byId["newer-there"]).toMatchObject({ name: "Kept name", config: '{"version":2,"n":"remote"}', updatedAt: 2000 });
    expect(byId["same"].config).toBe('{"version":2,"n":"local"}');
    expect(svc.records.has("only-here")).toBe(true);
    expect(byId["only-there"]).toMatchObject({ name: "R", config: '{"version":2,"n":"there"}', createdAt: 7000, updatedAt: 7000 });
    expect(svc.records.has("__last_session__")).toBe(false);
    expect(svc.requests.filter((r) => r.method === "PUT").map((r) => r.url.split("/").pop())).toEqual(["newer-here", "only-here"]);
  });

  it("two syncs at once do not append a service-only workspace twice", async () => {
    svc.put("r", "R", "{}", 7000);
    signIn();
    await Promise.all([syncWorkspaces(), syncWorkspaces()]);
    expect(listWorkspaces().map((w) => w.id)).toEqual(["r"]);
  });

  it("works through changes made while signed out", async () => {
    svc.put("gone", "G", "{}", 1000);
    mem.setItem("workspaces", JSON.stringify([local("gone", "G", 1000)]));
    const w = createWorkspace("Offline", defaultConfig());
    deleteWorkspace("gone");
    signIn();
    await syncWorkspaces();
    expect(svc.records.has(w.id)).toBe(true);
    expect(names()).toEqual(["Offline", "G"]);
  });

  it("replays the queue and drops saves of deleted workspaces", async () => {
    const kept = local("kept", "K", 1);
    mem.setItem("workspaces", JSON.stringify([kept]));
    mem.setItem("workspace_sync_queue", JSON.stringify([
      { workspace_id: "deleted", action: "save", timestamp: 1 },
      { workspace_id: "old", action: "delete", timestamp: 1 },
    ]));
    svc.put("old", "O", "{}", 1);
    svc.put("kept", "K", "{}", 1);
    signIn();
    await syncWorkspaces();
    expect(syncQueue()).toEqual([]);
    expect(svc.records.has("old")).toBe(false);
  });

  it("does nothing when nobody is signed in", async () => {
    await syncWorkspaces();
    expect(svc.requests).toEqual([]);
  });
});
