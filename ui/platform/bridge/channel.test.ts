import { describe, expect, it } from "vitest";
import { installFakeBridge } from "./bridge.fake";
import { Channel, CHANNEL_EVENT } from "./channel";

describe("progress channels", () => {
  it("hands messages over by index, holds back early ones and stops after the final one", async () => {
    const fake = installFakeBridge();
    const got: unknown[] = [];
    const ch = new Channel<string>((m) => got.push(m));
    await ch.ready();
    expect(JSON.parse(JSON.stringify({ onEvent: ch }))).toEqual({ onEvent: { __channel__: ch.id } });

    fake.emit(CHANNEL_EVENT, { id: ch.id, index: 1, message: "b" });
    expect(got).toEqual([]);
    fake.emit(CHANNEL_EVENT, { id: ch.id + 1000, index: 0, message: "other channel" });
    fake.emit(CHANNEL_EVENT, { id: ch.id, index: 0, message: "a" });
    expect(got).toEqual(["a", "b"]);
    fake.emit(CHANNEL_EVENT, { id: ch.id, index: 1, message: "duplicate" });
    fake.emit(CHANNEL_EVENT, { id: ch.id, index: 3, message: "d", end: true });
    fake.emit(CHANNEL_EVENT, { id: ch.id, index: 2, message: "c" });
    expect(got).toEqual(["a", "b", "c", "d"]);
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.hasListeners).toBe(false); // the last channel unregistered
    fake.emit(CHANNEL_EVENT, { id: ch.id, index: 4, message: "after the end" });
    expect(got).toHaveLength(4);
  });
});
