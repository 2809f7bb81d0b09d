import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../../platform/bridge/bridge.fake";
import { argText, DebugLog, rejectionEntry, timeStamp, writeLogFile } from "./debugLog";

const at = new Date(2026, 0, 2, 14, 5, 9, 42);

describe("debug log", () => {
  it("stamps local time with milliseconds", () => {
    expect(timeStamp(at)).toBe("14:05:09.042");
  });

  it("writes nothing until something was captured, then only after new entries", () => {
    const log = new DebugLog();
    expect(log.takeFile()).toBeNull();
    log.add("warn", "first", undefined, at);
    const text = log.takeFile(new Date(Date.UTC(2026, 0, 2, 13, 5, 9, 42)));
    expect(text).toBe(
      "=== Ordvane Debug Log ===\nGenerated: 2026-01-02T13:05:09.042Z\nEntries: 1 (total captured: 1)\n" +
        "=".repeat(50) + "\n\n[14:05:09.042] [WARN] first",
    );
    expect(log.takeFile()).toBeNull();
  });

  it("keeps 500 entries, writes the last 200, cuts messages and stacks", () => {
    const log = new DebugLog();
    for (let i = 0; i < 600; i++) log.add("warn", `w${i}`, undefined, at);
    log.add("error", "x".repeat(2000), "a\nb\nc\nd\ne\nf\ng", at);
    const text = log.takeFile() as string;
    expect(log.ring).toHaveLength(500);
    expect(text).toContain("Entries: 200 (total captured: 500)");
    expect(text).toContain("[WARN] w401\n\n");
    expect(text).not.toContain("w400\n");
    expect(text.endsWith(`[ERROR] ${"x".repeat(500)}\n  a\n  b\n  c\n  d\n  e`)).toBe(true);
  });

  it("turns console arguments into text", () => {
    const e = new Error("boom");
    expect([e, "and"].map(argText).join(" ")).toBe(`boom\n${e.stack} and`);
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    expect(argText({ a: 1 })).toBe('{"a":1}');
    expect(argText(cyclic)).toBe("[object Object]");
    expect(argText(undefined)).toBe("undefined");
  });

  it.each([
    ["an error", Object.assign(new Error("gone"), { stack: "Error: gone\n  at x" }), ["gone", "Error: gone\n  at x"]],
    ["a text", "nope", ["nope", undefined]],
    ["an object carrying a stack", { stack: "at y", toString: () => "odd" }, ["odd", "at y"]],
    ["nothing", undefined, ["undefined", undefined]],
  ])("an unhandled rejection of %s", (_name, reason, want) => {
    expect(rejectionEntry(reason)).toEqual(want);
  });

  it.each([
    ["the desktop takes it", [], ["desktop"], true],
    ["the desktop refuses, home takes it", ["desktop"], ["desktop", "home"], true],
    ["both refuse", ["desktop", "home"], ["desktop", "home"], false],
  ])("writes the file by folder: %s", async (_name, refusing, tried, ok) => {
    const fake = installFakeBridge().handle("plugin:fs|write_text_file", ({ options }) => {
      if (refusing.includes(options.baseDir)) throw "refused";
    });
    const done = await writeLogFile("text").then(() => true, () => false);
    expect(done).toBe(ok);
    expect(fake.calls("plugin:fs|write_text_file").map((c) => c.args)).toEqual(
      tried.map((baseDir) => ({ path: "ordvane-debug.log", data: "text", options: { baseDir } })),
    );
  });
});
