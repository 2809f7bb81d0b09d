// Workspaces: named copies of the whole configuration kept in local storage, the
// hidden "__last_session__" record, export and import files, and the two-way
// sync with the account service (immediate requests, a queue of failed ones, a
// full merge by update time).

import { importOrdvaneConfigFromJson, loadConfig, serializeConfig, stripSecrets } from "./persist";
import { ACTIVE_WORKSPACE_KEY, CONFIG_KEY, LAST_SESSION_ID, WORKSPACES_KEY, type AppConfig } from "./schema";
import { withKnownSecrets } from "./secrets";
import { readKey, removeKey, writeKey } from "../platform/storage";
import { isNumber, isObject, randomBase36 } from "../platform/values";

export const SYNC_QUEUE_KEY = "workspace_sync_queue";

export interface Workspace {
  id: string;
  name: string;
  config: string;
  createdAt: number;
  updatedAt: number;
}

export interface WorkspaceSyncItem {
  workspace_id: string;
  action: "save" | "delete";
  timestamp: number;
}

export interface CloudWorkspace {
  workspace_id: string;
  name: string;
  config: unknown;
  updated_at: string;
}

// ---------------------------------------------------------------------------
// Account session: the service's base address and the bearer token (empty when
// nobody is signed in). The sign-in itself lives elsewhere; it sets these.

type FetchFn = (url: string, init: RequestInit) => Promise<Response>;

const session: { baseUrl: string; token: string; fetch: FetchFn } = {
  baseUrl: "",
  token: "",
  fetch: (url, init) => globalThis.fetch(url, init),
};

export function setAccountSession(options: { baseUrl?: string; token?: string; fetch?: FetchFn }): void {
  if (options.baseUrl !== undefined) session.baseUrl = options.baseUrl.replace(/\/+$/, "");
  if (options.token !== undefined) session.token = options.token;
  if (options.fetch !== undefined) session.fetch = options.fetch;
}

export function isSignedIn(): boolean {
  return session.token !== "";
}

// ---------------------------------------------------------------------------
// Local list

export function newWorkspaceId(): string {
  return `ws_${Date.now().toString(36)}_${randomBase36(6)}`;
}

function isWorkspace(v: unknown): v is Workspace {
  return isObject(v) && typeof v.id === "string" && typeof v.name === "string" && typeof v.config === "string";
}

export function listWorkspaces(includeHidden = true): Workspace[] {
  try {
    const v = JSON.parse(readKey(WORKSPACES_KEY) ?? "[]");
    if (!Array.isArray(v)) return [];
    const list = v.filter(isWorkspace);
    return includeHidden ? list : list.filter((w) => w.id !== LAST_SESSION_ID);
  } catch {
    return [];
  }
}

function writeWorkspaces(list: Workspace[]): void {
  writeKey(WORKSPACES_KEY, JSON.stringify(list));
}

/** A stored configuration text without any secret it may carry from older versions. */
function withoutSecrets(configText: string): string {
  try {
    const v = JSON.parse(configText);
    if (!isObject(v)) return configText;
    const hasSecret = "telegramBotToken" in v || (isObject(v.calendarSettings) && "jblankedApiKey" in v.calendarSettings);
    return hasSecret ? JSON.stringify(stripSecrets(v)) : configText;
  } catch {
    return configText;
  }
}

// The sends started by the local operations, so that a view can show their outcome
// (a failed send leaves the workspace pending) once they are over.
const inFlight = new Set<Promise<unknown>>();

function track(send: Promise<unknown>): void {
  const p = send.catch(() => {}).finally(() => inFlight.delete(p));
  inFlight.add(p);
}

/** Resolves once the account-service sends started so far have ended. */
export async function cloudSendsSettled(): Promise<void> {
  await Promise.allSettled([...inFlight]);
}

function sendIfSignedIn(w: Workspace): void {
  if (!isSignedIn()) return;
  let config: unknown;
  try {
    config = JSON.parse(w.config);
  } catch {
    return; // a configuration text that does not parse is not sent
  }
  track(putCloudWorkspace(w.id, w.name, config));
}

export function createWorkspace(name: string, config: AppConfig): Workspace {
  const now = Date.now();
  const w: Workspace = { id: newWorkspaceId(), name: name.trim(), config: serializeConfig(config), createdAt: now, updatedAt: now };
  writeWorkspaces([...listWorkspaces(), w]);
  sendIfSignedIn(w);
  return w;
}

export function renameWorkspace(id: string, name: string): void {
  const list = listWorkspaces();
  const i = list.findIndex((w) => w.id === id);
  if (i < 0) return;
  list[i] = { ...list[i], name: name.trim(), updatedAt: Date.now() };
  writeWorkspaces(list);
  sendIfSignedIn(list[i]);
}

export function deleteWorkspace(id: string): void {
  writeWorkspaces(listWorkspaces().filter((w) => w.id !== id));
  if (getActiveWorkspaceId() === id) setActiveWorkspaceId(null);
  if (isSignedIn()) track(deleteCloudWorkspace(id));
}

export function loadWorkspace(id: string): AppConfig | null {
  const list = listWorkspaces();
  const i = list.findIndex((x) => x.id === id);
  if (i < 0) return null;
  const w = list[i];
  const clean = withoutSecrets(w.config);
  if (!writeKey(CONFIG_KEY, clean)) return null;
  let plain: unknown;
  if (clean !== w.config) {
    // a record from before secrets left the stored text: read its values, then drop them from it
    plain = JSON.parse(w.config);
    list[i] = { ...w, config: clean };
    writeWorkspaces(list);
  }
  return withKnownSecrets(loadConfig(), plain);
}

export function getActiveWorkspaceId(): string | null {
  const id = readKey(ACTIVE_WORKSPACE_KEY);
  return id ? id : null;
}

export function setActiveWorkspaceId(id: string | null): void {
  if (id) writeKey(ACTIVE_WORKSPACE_KEY, id);
  else removeKey(ACTIVE_WORKSPACE_KEY);
}

// ---------------------------------------------------------------------------
// Files

export function workspaceFileName(w: Pick<Workspace, "name">): string {
  return `workspace-${w.name.replace(/\s+/g, "-")}.json`;
}

export function workspaceFileText(w: Workspace): string {
  return JSON.stringify({ type: "ordvane-workspace", version: 1, workspace: { name: w.name, config: withoutSecrets(w.config) } }, null, 2);
}

function dateName(): string {
  return `Workspace ${new Date().toLocaleDateString()}`;
}

/** The file name without its folder and a final ".json" in any case: the fallback workspace name. */
export function importFallbackName(pathOrName: string): string {
  const last = pathOrName.split(/[\\/]/).pop() ?? "";
  return last.replace(/\.json$/i, "");
}

export function importWorkspaceText(text: string, fallbackName?: string | null): Workspace | null {
  try {
    const v = JSON.parse(text.trim().replace(/^\uFEFF/, ""));
    const fallback = typeof fallbackName === "string" && fallbackName.trim() !== "" ? fallbackName.trim() : null;
    const now = Date.now();
    let w: Workspace | null = null;
    if (isObject(v) && v.type === "ordvane-workspace" && v.version === 1 && v.workspace !== undefined) {
      const file = v.workspace;
      if (!isObject(file) || typeof file.config !== "string") return null;
      const inner = JSON.parse(file.config);
      if (!isObject(inner) || inner.version !== 2) return null;
      const name = typeof file.name === "string" && file.name.trim() !== "" ? file.name.trim() : (fallback ?? dateName());
      w = { id: newWorkspaceId(), name, config: withoutSecrets(file.config), createdAt: now, updatedAt: now };
    } else {
      const config = importOrdvaneConfigFromJson(text);
      if (!config) return null;
      w = { id: newWorkspaceId(), name: fallback ?? dateName(), config: serializeConfig(config), createdAt: now, updatedAt: now };
    }
    writeWorkspaces([...listWorkspaces(), w]);
    return w;
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------------------
// Sync queue

function readQueue(): WorkspaceSyncItem[] {
  try {
    const v = JSON.parse(readKey(SYNC_QUEUE_KEY) ?? "[]");
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}

export function syncQueue(): WorkspaceSyncItem[] {
  return readQueue();
}

function enqueue(id: string, action: WorkspaceSyncItem["action"]): void {
  const q = readQueue().filter((e) => e.workspace_id !== id);
  q.push({ workspace_id: id, action, timestamp: Date.now() });
  writeKey(SYNC_QUEUE_KEY, JSON.stringify(q));
}

function dequeue(id: string): void {
  writeKey(SYNC_QUEUE_KEY, JSON.stringify(readQueue().filter((e) => e.workspace_id !== id)));
}

export function getWorkspaceSyncStatus(id: string): "pending" | "synced" {
  return readQueue().some((e) => e.workspace_id === id) ? "pending" : "synced";
}

// ---------------------------------------------------------------------------
// Account service

function request(path: string, init: RequestInit = {}): Promise<Response> {
  const headers = { ...(init.headers as Record<string, string> | undefined), Authorization: `Bearer ${session.token}` };
  return session.fetch(`${session.baseUrl}/api/v1/workspaces${path}`, { ...init, headers });
}

export async function fetchCloudWorkspaces(): Promise<CloudWorkspace[]> {
  if (!isSignedIn()) return [];
  try {
    const r = await request("");
    if (!r.ok) return [];
    const body = await r.json();
    return isObject(body) && Array.isArray(body.workspaces) ? body.workspaces : [];
  } catch {
    return [];
  }
}

export async function fetchCloudWorkspace(id: string): Promise<CloudWorkspace | null> {
  if (!isSignedIn()) return null;
  try {
    const r = await request(`/${encodeURIComponent(id)}`);
    if (!r.ok) return null;
    const body = await r.json();
    return isObject(body) ? (body as unknown as CloudWorkspace) : null;
  } catch {
    return null;
  }
}

export async function putCloudWorkspace(id: string, name: string, config: unknown): Promise<boolean> {
  if (!isSignedIn()) {
    enqueue(id, "save");
    return false;
  }
  try {
    const body = JSON.stringify({ name, config: isObject(config) ? stripSecrets(config) : config });
    const r = await request(`/${encodeURIComponent(id)}`, { method: "PUT", headers: { "Content-Type": "application/json" }, body });
    if (r.ok) {
      dequeue(id);
      return true;
    }
  } catch {
    // network failure: queued below
  }
  enqueue(id, "save");
  return false;
}

export async function deleteCloudWorkspace(id: string): Promise<boolean> {
  if (!isSignedIn()) {
    enqueue(id, "delete");
    return false;
  }
  let r: Response;
  try {
    r = await request(`/${encodeURIComponent(id)}`, { method: "DELETE" });
  } catch {
    enqueue(id, "delete");
    return false;
  }
  if (!r.ok) return false;
  dequeue(id);
  return true;
}

function cloudConfigText(config: unknown): string {
  return withoutSecrets(typeof config === "string" ? config : JSON.stringify(config));
}

function updatedMs(c: CloudWorkspace): number {
  return Date.parse(c.updated_at);
}

async function putLocal(w: Workspace): Promise<void> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(w.config);
  } catch {
    return;
  }
  await putCloudWorkspace(w.id, w.name, parsed);
}

async function mergeOne(local: Workspace, remote: CloudWorkspace | undefined): Promise<void> {
  if (!remote) return putLocal(local);
  const remoteMs = updatedMs(remote);
  if (!isNumber(remoteMs) || !isNumber(local.updatedAt) || remoteMs === local.updatedAt) return;
  if (local.updatedAt > remoteMs) return putLocal(local);
  const full = await fetchCloudWorkspace(local.id);
  if (!full) return;
  const list = listWorkspaces();
  const i = list.findIndex((w) => w.id === local.id);
  if (i < 0) return;
  list[i] = { ...list[i], config: cloudConfigText(full.config), updatedAt: remoteMs };
  writeWorkspaces(list);
}

async function replayQueue(): Promise<void> {
  for (const item of readQueue()) {
    try {
      if (item.action === "delete") {
        await deleteCloudWorkspace(item.workspace_id);
        continue;
      }
      const w = listWorkspaces().find((x) => x.id === item.workspace_id);
      if (!w) dequeue(item.workspace_id);
      else await putLocal(w);
    } catch {
      // one entry's failure does not stop the others
    }
  }
}

let running: Promise<void> | null = null;

/** The full two-way merge; a call while one runs waits for that one instead of starting a second. */
export function syncWorkspaces(): Promise<void> {
  if (!running) running = runSync().finally(() => (running = null));
  return running;
}

async function runSync(): Promise<void> {
  if (!isSignedIn()) return;
  const local = listWorkspaces(false);
  const remote = await fetchCloudWorkspaces();
  if (local.length > 0 || remote.length > 0) {
    const byId = new Map(remote.filter(isObject).map((c) => [c.workspace_id, c]));
    for (const w of local) {
      try {
        await mergeOne(w, byId.get(w.id));
      } catch {
        // go on with the next workspace
      }
    }
    const localIds = new Set(local.map((w) => w.id));
    for (const c of remote) {
      if (!isObject(c) || localIds.has(c.workspace_id)) continue;
      try {
        const full = await fetchCloudWorkspace(c.workspace_id);
        if (!full) continue;
        const ms = updatedMs(c);
        const list = listWorkspaces();
        if (list.some((w) => w.id === c.workspace_id)) continue;
        list.push({ id: c.workspace_id, name: String(full.name ?? c.name), config: cloudConfigText(full.config), createdAt: ms, updatedAt: ms });
        writeWorkspaces(list);
      } catch {
        // go on
      }
    }
  }
  await replayQueue();
}
