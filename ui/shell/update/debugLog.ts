// The debug log: console errors and warnings, uncaught errors and unhandled
// rejections go into a bounded ring, and the newest entries are written as a
// plain-text file now and then so that a user can send it in.

import { errorText, invoke } from "../../platform/bridge/bridge";

export interface LogEntry {
  ts: string;
  level: "error" | "warn" | "unhandled";
  message: string;
  stack?: string;
}

export const LOG_FILE_NAME = "ordvane-debug.log";
const RING_SIZE = 500;
const WRITTEN = 200;
const MESSAGE_CHARS = 500;

const two = (n: number) => String(n).padStart(2, "0");
export function timeStamp(d: Date): string {
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}.${String(d.getMilliseconds()).padStart(3, "0")}`;
}

export function argText(a: unknown): string {
  if (a instanceof Error) return `${a.message}\n${a.stack ?? ""}`;
  if (typeof a === "string") return a;
  try {
    const j = JSON.stringify(a);
    return j === undefined ? String(a) : j;
  } catch {
    return String(a);
  }
}

/** An unhandled rejection's message and stack: an error's message, else the reason as text; the stack whenever the reason has one. */
export function rejectionEntry(reason: unknown): [string, string | undefined] {
  const stack = typeof reason === "object" && reason !== null && typeof (reason as { stack?: unknown }).stack === "string" ? (reason as { stack: string }).stack : undefined;
  return [errorText(reason), stack];
}

export class DebugLog {
  ring: LogEntry[] = [];
  captured = 0;
  writtenAt = 0;

  add(level: LogEntry["level"], message: string, stack?: string, now = new Date()): void {
    const e: LogEntry = { ts: timeStamp(now), level, message };
    if (stack) e.stack = stack;
    this.ring.push(e);
    if (this.ring.length > RING_SIZE) this.ring.splice(0, this.ring.length - RING_SIZE);
    this.captured++;
  }

  /** The file content, or null when nothing was captured since the last write. */
  takeFile(now = new Date()): string | null {
    if (this.captured === this.writtenAt) return null;
    this.writtenAt = this.captured;
    const entries = this.ring.slice(-WRITTEN);
    const head = [
      "=== Ordvane Debug Log ===",
      `Generated: ${now.toISOString()}`,
      `Entries: ${entries.length} (total captured: ${this.ring.length})`,
      "=".repeat(50),
      "",
      "",
    ].join("\n");
    const body = entries
      .map((e) => {
        let text = `[${e.ts}] [${e.level.toUpperCase()}] ${e.message.slice(0, MESSAGE_CHARS)}`;
        if (e.stack) text += "\n" + e.stack.split("\n").slice(0, 5).map((l) => `  ${l}`).join("\n");
        return text;
      })
      .join("\n\n");
    return head + body;
  }
}

let installed: DebugLog | null = null;

/** The file goes to the desktop folder, else to the home folder; the shell resolves both. */
export async function writeLogFile(data: string): Promise<void> {
  try {
    await invoke("plugin:fs|write_text_file", { path: LOG_FILE_NAME, data, options: { baseDir: "desktop" } });
  } catch {
    await invoke("plugin:fs|write_text_file", { path: LOG_FILE_NAME, data, options: { baseDir: "home" } });
  }
}

/** Installs the capture once per page. */
export function installDebugLogger(): DebugLog {
  if (installed) return installed;
  const log = new DebugLog();
  installed = log;
  const plainLog = console.log.bind(console);
  const origError = console.error.bind(console);
  const origWarn = console.warn.bind(console);
  console.error = (...args: unknown[]) => {
    origError(...args);
    const stack = (new Error().stack ?? "").split("\n").slice(2, 8).join("\n");
    log.add("error", args.map(argText).join(" "), stack || undefined);
  };
  console.warn = (...args: unknown[]) => {
    origWarn(...args);
    log.add("warn", args.map(argText).join(" "));
  };
  if (typeof window !== "undefined") {
    window.addEventListener("error", (ev) => {
      const stack = ev.error instanceof Error && ev.error.stack ? ev.error.stack : `${ev.filename}:${ev.lineno}:${ev.colno}`;
      log.add("error", String(ev.message), stack);
    });
    window.addEventListener("unhandledrejection", (ev) => {
      log.add("unhandled", ...rejectionEntry(ev.reason));
    });
    const write = () => {
      const text = log.takeFile();
      if (text !== null) writeLogFile(text).catch((e) => plainLog("[DebugLogger] Write failed:", e));
    };
    setTimeout(() => {
      write();
      setInterval(write, 30_000);
    }, 5000);
    window.addEventListener("beforeunload", write);
  }
  plainLog(`[DebugLogger] Initialized. Log file: ~/${LOG_FILE_NAME}`);
  return log;
}
