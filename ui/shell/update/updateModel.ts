// What the update notice decides apart from its card: whether a found release is
// newer than the running one, and the install with its progress.

import { invoke, listen } from "../bridge";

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

/** Asks the shell's updater for the configured feed; null when there is nothing newer. */
export async function checkForUpdate(currentVersion: string): Promise<UpdateInfo | null> {
  const u = await invoke<ShellUpdate | null>("plugin:updater|check", {});
  if (!u || typeof u.version !== "string") return null;
  if (!isNewerVersion(u.version, currentVersion)) return null;
  return { version: u.version, notes: u.body ?? "", pub_date: u.date ?? "" };
}

/** Downloads and installs the signed package, reporting whole percents. */
export async function installUpdate(onPercent: (pct: number) => void): Promise<void> {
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
      }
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
