import { describe, expect, it } from "vitest";
import { installFakeBridge } from "../bridge.fake";
import { checkForUpdate, installUpdate, isNewerVersion } from "./updateModel";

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

  it("offers only a newer release", async () => {
    const fake = installFakeBridge();
    fake.answer("plugin:updater|check", null);
    expect(await checkForUpdate("0.1.0")).toBeNull();
    fake.answer("plugin:updater|check", { rid: 1, version: "0.0.5", body: "old" });
    expect(await checkForUpdate("0.1.0")).toBeNull();
    fake.answer("plugin:updater|check", { rid: 1, version: "0.2.0", body: "notes", date: null });
    expect(await checkForUpdate("0.1.0")).toEqual({ version: "0.2.0", notes: "notes", pub_date: "" });
  });

  it("reports download progress of its own package", async () => {
    const fake = installFakeBridge();
    fake.answer("plugin:updater|check", { rid: 4, version: "0.2.0" });
    fake.handle("plugin:updater|download_and_install", async () => {
      fake.emit("updater-progress", { rid: 4, event: "Started", data: { contentLength: 200 } });
      fake.emit("updater-progress", { rid: 9, event: "Progress", data: { chunkLength: 200 } });
      fake.emit("updater-progress", { rid: 4, event: "Progress", data: { chunkLength: 50 } });
      fake.emit("updater-progress", { rid: 4, event: "Progress", data: { chunkLength: 150 } });
      fake.emit("updater-progress", { rid: 4, event: "Finished", data: {} });
    });
    const seen: number[] = [];
    await installUpdate((p) => seen.push(p));
    expect(seen).toEqual([25, 100]);
  });
});
