import { describe, expect, it, vi } from "vitest";
import { installFakeBridge } from "../../platform/bridge/bridge.fake";
import { checkForUpdate, installUpdate, isNewerVersion, UpdatePoller } from "./updateModel";

describe("update notice", () => {
  it.each([
    ["0.2.0", "0.1.0", true],
    ["0.1.0", "0.1.0", false],
    ["0.0.9", "0.1.0", false],
    ["0.1.10", "0.1.9", true],
    ["1.0", "0.9.9", true],
    ["v1.2.0", "1.2.0", false],
    ["1.2.0", "1.2.0-beta", true],
    ["1.2.0-beta", "1.2.0", false],
  ])("%s over %s: %s", (a, b, want) => {
    expect(isNewerVersion(a, b)).toBe(want);
  });

  const server = (status: number, body?: unknown) => {
    const seen: Array<{ url: string; init?: RequestInit }> = [];
    const fn = async (url: string, init?: RequestInit) => {
      seen.push({ url, init });
      return new Response(body === undefined ? null : JSON.stringify(body), { status });
    };
    return { fn, seen };
  };

  it.each([
    ["204", 204, undefined, null],
    ["404", 404, { version: "9.9.9" }, null],
    ["the running version", 200, { version: "0.3.6", notes: "same" }, null],
    ["an older version", 200, { version: "0.3.5", notes: "old" }, null],
    ["no version", 200, { notes: "x" }, null],
    ["a newer version", 200, { version: "0.4.0", notes: "n", pub_date: "2026-01-02T00:00:00Z" }, { version: "0.4.0", notes: "n", pub_date: "2026-01-02T00:00:00Z" }],
    ["a newer version without notes", 200, { version: "0.3.7" }, { version: "0.3.7", notes: "", pub_date: "" }],
  ])("the server answering %s gives %j", async (_name, status, body, want) => {
    const s = server(status, body);
    expect(await checkForUpdate("http://upd.test", "0.3.6", s.fn)).toEqual(want);
    expect(s.seen).toHaveLength(1);
    expect(s.seen[0].url).toBe("http://upd.test/api/v1/updater/linux/x86_64/0.3.6");
    expect(s.seen[0].init?.headers).toBeUndefined();
  });

  it("checks 10 s after both values are known, then every 30 minutes, and starts over when one changes", () => {
    vi.useFakeTimers();
    try {
      const checks: string[] = [];
      const poller = new UpdatePoller((url, v) => checks.push(`${url} ${v}`));
      poller.set("", "0.1.0");
      poller.set("http://a", "");
      vi.advanceTimersByTime(60_000);
      expect(checks).toEqual([]);
      poller.set("http://a", "0.1.0");
      vi.advanceTimersByTime(9_999);
      expect(checks).toEqual([]);
      vi.advanceTimersByTime(1);
      poller.set("http://a", "0.1.0"); // same values: the timers run on
      vi.advanceTimersByTime(1_800_000);
      expect(checks).toEqual(["http://a 0.1.0", "http://a 0.1.0"]);
      vi.advanceTimersByTime(1_000_000);
      poller.set("http://a", "0.2.0");
      vi.advanceTimersByTime(1_000_000);
      expect(checks).toHaveLength(3);
      expect(checks[2]).toBe("http://a 0.2.0");
      poller.set("http://b", "0.2.0");
      vi.advanceTimersByTime(9_000);
      poller.stop();
      vi.advanceTimersByTime(10_000_000);
      expect(checks).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("reports download progress of its own package", async () => {
    const fake = installFakeBridge();
    fake.answer("plugin:updater|check", { rid: 4, version: "0.2.0" });
    const seen: Array<number | string> = [];
    fake.handle("plugin:updater|download_and_install", async () => {
      fake.emit("updater-progress", { rid: 4, event: "Started", data: { contentLength: 200 } });
      fake.emit("updater-progress", { rid: 9, event: "Progress", data: { chunkLength: 200 } });
      fake.emit("updater-progress", { rid: 4, event: "Progress", data: { chunkLength: 50 } });
      fake.emit("updater-progress", { rid: 4, event: "Progress", data: { chunkLength: 150 } });
      fake.emit("updater-progress", { rid: 4, event: "Finished", data: {} });
      seen.push("installer returns"); // the card may show Restart before the call completes
    });
    await installUpdate((p) => seen.push(p), () => seen.push("finished"));
    expect(seen).toEqual([25, 100, "finished", "installer returns"]);
  });
});
