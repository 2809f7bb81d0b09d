import { describe, expect, it, vi } from "vitest";
import {
  createBridge,
  createDesktopTransport,
  createServeTransport,
  invoke,
  listen,
  type BackendEvent,
  type DesktopWindow,
} from "./bridge";
import { installFakeBridge } from "./bridge.fake";

const PAGE = "http://127.0.0.1:4321/?token=abc123";

function fakeFetch(status: number, body: string) {
  return vi.fn(async (_url: string, _init: RequestInit) => new Response(body, { status }));
}

class FakeSocket {
  static all: FakeSocket[] = [];
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: unknown) => void) | null = null;
  onerror: ((ev: unknown) => void) | null = null;
  closed = false;
  constructor(readonly url: string) {
    FakeSocket.all.push(this);
  }
  close() {
    this.closed = true;
  }
  opened() {
    this.onopen?.({});
  }
  frame(text: string) {
    this.onmessage?.({ data: text });
  }
  dropped() {
    this.onclose?.({});
  }
}

function serveWithSockets() {
  FakeSocket.all = [];
  const timers: { fn: () => void; ms: number }[] = [];
  const t = createServeTransport({
    pageUrl: PAGE,
    fetch: fakeFetch(200, "null"),
    WebSocket: FakeSocket,
    setTimeout: (fn, ms) => {
      timers.push({ fn, ms });
      return timers.length;
    },
    clearTimeout: () => {},
  });
  return { bridge: createBridge(t), timers };
}

describe("serve transport calls", () => {
  it("posts the arguments with the launch token and answers the JSON result", async () => {
    const f = fakeFetch(200, '{"a":[1,2]}');
    const t = createServeTransport({ pageUrl: PAGE, fetch: f });
    await expect(t.invoke("plugin:fs|read file", { path: "/x" })).resolves.toEqual({ a: [1, 2] });
    const [url, init] = f.mock.calls[0];
    expect(url).toBe("http://127.0.0.1:4321/invoke/plugin%3Afs%7Cread%20file");
    expect(init.method).toBe("POST");
    expect((init.headers as Record<string, string>).Authorization).toBe("Bearer abc123");
    expect(init.body).toBe('{"path":"/x"}');
  });

  it.each([
    [200, "", "resolves", null],
    [200, "null", "resolves", null],
    [200, '"pong"', "resolves", "pong"],
    [400, "Command nope not found", "rejects", "Command nope not found"],
    [401, "missing or wrong token", "rejects", "Command c was refused by the backend with HTTP 401: missing or wrong token"],
    [403, "forbidden origin", "rejects", "Command c was refused by the backend with HTTP 403: forbidden origin"],
    [500, "", "rejects", "Command c was refused by the backend with HTTP 500"],
    [200, "<html>", "rejects", "Command c: the backend answered with a body that is not JSON"],
  ])("status %i with body %j %s with %j", async (status, body, how, expected) => {
    const t = createServeTransport({ pageUrl: PAGE, fetch: fakeFetch(status, body) });
    const p = t.invoke("c", {});
    if (how === "resolves") await expect(p).resolves.toEqual(expected);
    else await expect(p).rejects.toBe(expected);
  });

  it("rejects with a text when the backend cannot be reached, never with the token", async () => {
    const t = createServeTransport({
      pageUrl: PAGE,
      fetch: async () => {
        throw new TypeError("Failed to fetch");
      },
    });
    const err = await t.invoke("ping", {}).catch((e) => e);
    expect(typeof err).toBe("string");
    expect(err).toContain("could not be reached");
    expect(err).not.toContain("abc123");
  });

  it("sends raw bytes as an octet stream with the caller's headers", async () => {
    const f = fakeFetch(200, "null");
    const t = createServeTransport({ pageUrl: PAGE, fetch: f });
    const bytes = new TextEncoder().encode("log line");
    await t.invoke("plugin:fs|write_text_file", bytes, { headers: { path: "/tmp/x.log" } });
    const init = f.mock.calls[0][1];
    const h = init.headers as Record<string, string>;
    expect(h["Content-Type"]).toBe("application/octet-stream");
    expect(h.path).toBe("/tmp/x.log");
    expect(h.Authorization).toBe("Bearer abc123");
    expect(init.body).toBe(bytes);
  });
});

describe("serve transport events", () => {
  it("opens one socket lazily, resolves listen once it is open and routes frames by name", async () => {
    const { bridge } = serveWithSockets();
    expect(FakeSocket.all).toHaveLength(0);
    const got: BackendEvent[] = [];
    const p1 = bridge.listen("zuv-trade", (e) => got.push(e));
    const p2 = bridge.listen("zuv-ws-status", (e) => got.push(e));
    expect(FakeSocket.all).toHaveLength(1);
    expect(FakeSocket.all[0].url).toBe("ws://127.0.0.1:4321/events?token=abc123");
    FakeSocket.all[0].opened();
    await Promise.all([p1, p2]);
    const s = FakeSocket.all[0];
    s.frame('{"event":"zuv-trade","payload":{"p":1}}');
    s.frame("not json");
    s.frame('{"payload":3}');
    s.frame('{"event":"other","payload":2}');
    s.frame('{"event":"zuv-ws-status","payload":true}');
    expect(got.map((e) => [e.event, e.payload])).toEqual([
      ["zuv-trade", { p: 1 }],
      ["zuv-ws-status", true],
    ]);
  });

  it("reconnects with a growing back-off after a drop and keeps the handlers", async () => {
    const { bridge, timers } = serveWithSockets();
    const got: unknown[] = [];
    const p = bridge.listen("e", (e) => got.push(e.payload));
    FakeSocket.all[0].opened();
    await p;
    FakeSocket.all[0].dropped();
    expect(timers.map((t) => t.ms)).toEqual([250]);
    timers[0].fn();
    expect(FakeSocket.all).toHaveLength(2);
    FakeSocket.all[1].dropped(); // failed again before opening
    expect(timers.map((t) => t.ms)).toEqual([250, 500]);
    timers[1].fn();
    FakeSocket.all[2].opened();
    FakeSocket.all[2].frame('{"event":"e","payload":7}');
    expect(got).toEqual([7]);
  });

  it("rejects listen when the socket never opens, and closes the socket after the last unlisten", async () => {
    const { bridge } = serveWithSockets();
    const p = bridge.listen("e", () => {});
    FakeSocket.all[0].dropped();
    await expect(p).rejects.toBe("the event stream could not be opened");

    const u = bridge.listen("e", () => {});
    const s = FakeSocket.all.at(-1)!;
    s.opened();
    (await u)();
    expect(s.closed).toBe(true);
  });
});

describe("desktop transport", () => {
  function desktop() {
    const posted: string[] = [];
    const w: DesktopWindow & { __ordvane_bridge?: any } = {
      webkit: { messageHandlers: { ordvane: { postMessage: (m: string) => void posted.push(m) } } },
    };
    const bridge = createBridge(createDesktopTransport(w));
    return { w, posted, bridge };
  }

  it("posts {id, cmd, args} and settles each call by its id", async () => {
    const { w, posted, bridge } = desktop();
    const a = bridge.invoke("ping");
    const b = bridge.invoke("fetch_symbols", { connectorId: "zuv" });
    expect(posted.map((m) => JSON.parse(m))).toEqual([
      { id: 1, cmd: "ping", args: {} },
      { id: 2, cmd: "fetch_symbols", args: { connectorId: "zuv" } },
    ]);
    w.__ordvane_bridge.reply(2, false, "Command fetch_symbols is not available in this build yet");
    w.__ordvane_bridge.reply(1, true, "pong");
    w.__ordvane_bridge.reply(1, true, "late duplicate"); // ignored
    await expect(a).resolves.toBe("pong");
    await expect(b).rejects.toBe("Command fetch_symbols is not available in this build yet");
  });

  it("hands pushed events to every listener of the name, until unlisten", async () => {
    const { w, bridge } = desktop();
    const a: unknown[] = [];
    const b: unknown[] = [];
    const ua = await bridge.listen("tick", (e) => a.push(e.payload));
    await bridge.listen("tick", (e) => b.push(e.payload));
    const onceGot: unknown[] = [];
    await bridge.once("tick", (e) => onceGot.push(e.payload));
    w.__ordvane_bridge.event("tick", 1);
    ua();
    w.__ordvane_bridge.event("tick", 2);
    w.__ordvane_bridge.event("tock", 3);
    expect(a).toEqual([1]);
    expect(b).toEqual([1, 2]);
    expect(onceGot).toEqual([1]);
  });

  it("a failing handler does not keep the others from the event", async () => {
    const { w, bridge } = desktop();
    const spy = vi.spyOn(console, "error").mockImplementation(() => {});
    const got: unknown[] = [];
    await bridge.listen("x", () => {
      throw new Error("boom");
    });
    await bridge.listen("x", (e) => got.push(e.payload));
    w.__ordvane_bridge.event("x", "ok");
    expect(got).toEqual(["ok"]);
    spy.mockRestore();
  });
});

describe("scripted fake bridge", () => {
  it("answers, fails, records calls and emits through the page's invoke and listen", async () => {
    const fake = installFakeBridge();
    fake.answer("ping", "pong").fail("save_zuv_api_key", "Ключ не может быть пустым");
    fake.handle("echo", (args) => args.v);
    await expect(invoke("ping")).resolves.toBe("pong");
    await expect(invoke("save_zuv_api_key", { key: " " })).rejects.toBe("Ключ не может быть пустым");
    await expect(invoke("echo", { v: [1] })).resolves.toEqual([1]);
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
    expect(fake.calls("save_zuv_api_key")[0].args).toEqual({ key: " " });

    const got: unknown[] = [];
    const un = await listen("zuv-ws-status", (e) => got.push(e.payload));
    fake.emit("zuv-ws-status", { connected: true });
    un();
    fake.emit("zuv-ws-status", { connected: false });
    expect(got).toEqual([{ connected: true }]);
  });
});
