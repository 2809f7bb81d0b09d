// What the update notice decides apart from its card: the check against the update
// server and its timers, whether a found release is newer than the running one,
// and the install through the shell's updater with its progress.

import { invoke, listen } from "../../platform/bridge/bridge";

export interface UpdateInfo {
  version: string;
  notes: string;
  pub_date: string;
}

export const FIRST_CHECK_MS = 10_000;
export const CHECK_PERIOD_MS = 1_800_000;

/** Numeric dotted versions compared part by part; a pre-release tag sorts below its release. */
export function isNewerVersion(candidate: string, current: string): boolean {
  const parse = (v: string) => {
    const [core, pre] = v.trim().replace(/^v/i, "").split("-", 2);
    return { parts: core.split(".").map((p) => Number.parseInt(p, 10) || 0), pre: pre ?? "" };
  };
  const a = parse(candidate);
  const b = parse(current);
  for (let i = 0; i < Math.max(a.parts.length, b.parts.length); i++) {
    const x = a.parts[i] ?? 0;
    const y = b.parts[i] ?? 0;
    if (x !== y) return x > y;
  }
  if (a.pre === b.pre) return false;
  if (a.pre === "") return true;
  if (b.pre === "") return false;
  return a.pre > b.pre;
}

interface ShellUpdate {
  rid: number;
  currentVersion?: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

type FetchFn = (url: string, init?: RequestInit) => Promise<Response>;

/**
 * Asks the update server for a release. Only status 200 with a version newer than
 * the running one counts; any other answer means there is nothing to offer.
 */
export async function checkForUpdate(serverUrl: string, currentVersion: string, doFetch: FetchFn = (u, i) => fetch(u, i)): Promise<UpdateInfo | null> {
  const r = await doFetch(`${serverUrl}/api/v1/updater/linux/x86_64/${encodeURIComponent(currentVersion)}`, { method: "GET" });
  if (r.status !== 200) return null;
  const body: unknown = await r.json();
  if (typeof body !== "object" || body === null) return null;
  const { version, notes, pub_date } = body as Record<string, unknown>;
  if (typeof version !== "string" || !isNewerVersion(version, currentVersion)) return null;
  return { version, notes: typeof notes === "string" ? notes : "", pub_date: typeof pub_date === "string" ? pub_date : "" };
}

/**
 * The check timers: the first check FIRST_CHECK_MS after the server address and the
 * version are both known, then every CHECK_PERIOD_MS; a change of either starts
 * both timers over, an empty one stops them.
 */
export class UpdatePoller {
  private key: string | null = null;
  private first: ReturnType<typeof setTimeout> | undefined;
  private every: ReturnType<typeof setInterval> | undefined;

  constructor(private readonly check: (serverUrl: string, currentVersion: string) => void) {}

  set(serverUrl: string, currentVersion: string): void {
    const key = serverUrl && currentVersion ? JSON.stringify([serverUrl, currentVersion]) : null;
    if (key === this.key) return;
    this.stop();
    this.key = key;
    if (key === null) return;
    this.first = setTimeout(() => {
      this.check(serverUrl, currentVersion);
      this.every = setInterval(() => this.check(serverUrl, currentVersion), CHECK_PERIOD_MS);
    }, FIRST_CHECK_MS);
  }

  stop(): void {
    clearTimeout(this.first);
    clearInterval(this.every);
    this.first = this.every = undefined;
    this.key = null;
  }
}

/** Downloads and installs the signed package, reporting whole percents and the end of the download. */
export async function installUpdate(onPercent: (pct: number) => void, onFinished: () => void = () => {}): Promise<void> {
  const u = await invoke<ShellUpdate | null>("plugin:updater|check", {});
  if (!u) return new Promise(() => {}); // nothing to install: the card stays at 0 %
  let total = 0;
  let done = 0;
  const stop = await listen<{ rid: number; event: string; data?: { contentLength?: number; chunkLength?: number } }>(
    "updater-progress",
    ({ payload }) => {
      if (payload.rid !== u.rid) return;
      if (payload.event === "Started") total = payload.data?.contentLength ?? 0;
      else if (payload.event === "Progress") {
        done += payload.data?.chunkLength ?? 0;
        if (total > 0) onPercent(Math.round((done / total) * 100));
      } else if (payload.event === "Finished") onFinished();
    },
  );
  try {
    await invoke("plugin:updater|download_and_install", { rid: u.rid });
  } finally {
    stop();
  }
}

export async function relaunch(): Promise<void> {
  try {
    await invoke("plugin:process|restart", {});
  } catch {
    location.reload();
  }
}
