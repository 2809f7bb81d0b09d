// A scripted backend for interface tests: each command is given a JSON value to
// resolve with, a text to reject with, or a function; events are pushed by hand.
//
//   const fake = installFakeBridge();
//   fake.answer("ping", "pong");
//   fake.fail("save_zuv_api_key", "Ключ не может быть пустым");
//   fake.handle("fetch_symbols", (args) => [...]);
//   fake.emit("zuv-ws-status", { connected: true });
//   expect(fake.calls("ping")).toHaveLength(1);
//
// A command nobody scripted rejects with the backend's own "Command {} not found".

import { setTransport, type InvokeArgs, type InvokeOptions, type Transport } from "./bridge";

type Script = { kind: "value"; value: unknown } | { kind: "error"; text: string } | { kind: "fn"; fn: (args: unknown, options?: InvokeOptions) => unknown };

export interface FakeCall {
  cmd: string;
  args: unknown;
  options?: InvokeOptions;
}

export class FakeBridge implements Transport {
  private scripts = new Map<string, Script>();
  private deliver: ((name: string, payload: unknown) => void) | null = null;
  private listening = false;
  readonly log: FakeCall[] = [];
  /** Set to a text to make the next subscriptions fail with it. */
  listenError: string | null = null;

  answer(cmd: string, value: unknown): this {
    this.scripts.set(cmd, { kind: "value", value });
    return this;
  }

  fail(cmd: string, text: string): this {
    this.scripts.set(cmd, { kind: "error", text });
    return this;
  }

  /** The function's result resolves the call; a thrown value (or a rejected promise) rejects it as text. */
  handle(cmd: string, fn: (args: any, options?: InvokeOptions) => unknown): this {
    this.scripts.set(cmd, { kind: "fn", fn });
    return this;
  }

  calls(cmd?: string): FakeCall[] {
    return cmd === undefined ? [...this.log] : this.log.filter((c) => c.cmd === cmd);
  }

  /** Pushes one backend event to every listener of its name. */
  emit(event: string, payload: unknown = null): void {
    if (this.listening) this.deliver?.(event, payload);
  }

  get hasListeners(): boolean {
    return this.listening;
  }

  async invoke(cmd: string, args: InvokeArgs | Uint8Array | ArrayBuffer, options?: InvokeOptions): Promise<unknown> {
    this.log.push({ cmd, args, options });
    const s = this.scripts.get(cmd);
    if (!s) throw `Command ${cmd} not found`;
    if (s.kind === "error") throw s.text;
    if (s.kind === "value") return structuredClone(s.value);
    try {
      const v = await s.fn(args, options);
      return v === undefined ? null : v;
    } catch (e) {
      throw typeof e === "string" ? e : e instanceof Error ? e.message : String(e);
    }
  }

  openEvents(deliver: (name: string, payload: unknown) => void): Promise<void> {
    if (this.listenError !== null) return Promise.reject(this.listenError);
    this.deliver = deliver;
    this.listening = true;
    return Promise.resolve();
  }

  closeEvents(): void {
    this.listening = false;
  }
}

/** Makes a fresh fake the page's transport for `invoke` and `listen`. */
export function installFakeBridge(): FakeBridge {
  const fake = new FakeBridge();
  setTransport(fake);
  return fake;
}
