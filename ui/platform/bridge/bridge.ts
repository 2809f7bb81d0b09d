// The interface's only way to the backend: `invoke` runs a named command with one
// object of arguments, `listen` hears named backend events. Two transports exist:
//
// - desktop window: the page posts {id, cmd, args} to the script message handler
//   `ordvane`; the backend answers by calling window.__ordvane_bridge.reply(id, ok,
//   value) and pushes events through window.__ordvane_bridge.event(name, payload).
// - serve mode (a plain browser on 127.0.0.1): POST /invoke/{cmd} with the launch
//   token from the page address as a bearer token; events come over one WebSocket
//   /events?token=..., opened on the first listen and reopened after a drop.
//
// The transport is picked once, at start (initBridge) or at the first use.

export type InvokeArgs = Record<string, unknown>;

export interface InvokeOptions {
  /** Extra request headers; the file-access calls send their path and options here. */
  headers?: Record<string, string>;
}

export interface BackendEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BackendEvent<T>) => void;
export type UnlistenFn = () => void;

export interface ListenOptions {
  /** Window or web-view label; the backend's events go to every window, so any label hears them. */
  target?: string;
}

/** What a transport offers the bridge; the scripted fake in bridge.fake.ts is one too. */
export interface Transport {
  invoke(cmd: string, args: InvokeArgs | Uint8Array | ArrayBuffer, options?: InvokeOptions): Promise<unknown>;
  /** Called before each new subscription; resolves once events can arrive. */
  openEvents(deliver: (name: string, payload: unknown) => void): Promise<void>;
  /** Called when the last subscription went away. */
  closeEvents?(): void;
}

/** The text of a failure: a string reason as it is, an error's message, anything else as text. */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

// ---------------------------------------------------------------------------
// Desktop window transport

interface MessageHandler {
  postMessage(message: string): void;
}

export interface DesktopWindow {
  webkit?: { messageHandlers?: { ordvane?: MessageHandler } };
  __ordvane_bridge?: unknown;
}

export function desktopHandler(w: unknown): MessageHandler | undefined {
  return (w as DesktopWindow | undefined)?.webkit?.messageHandlers?.ordvane;
}

export function createDesktopTransport(w: DesktopWindow): Transport {
  const handler = desktopHandler(w);
  if (!handler) throw new Error("the desktop message handler is missing");
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: string) => void }>();
  let nextId = 1;
  let deliver: ((name: string, payload: unknown) => void) | null = null;

  const hooks = {
    reply(id: number, ok: boolean, value: unknown) {
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (ok) p.resolve(value === undefined ? null : value);
      else p.reject(errorText(value));
    },
    event(name: string, payload: unknown) {
      deliver?.(name, payload);
    },
  };
  const existing = (w.__ordvane_bridge ?? {}) as Record<string, unknown>;
  w.__ordvane_bridge = Object.assign(existing, hooks);

  return {
    invoke(cmd, args, options) {
      if (args instanceof Uint8Array || args instanceof ArrayBuffer || options?.headers) {
        return Promise.reject(`Command ${cmd}: raw bodies and headers are not carried by the desktop window`);
      }
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        try {
          handler.postMessage(JSON.stringify({ id, cmd, args }));
        } catch (e) {
          pending.delete(id);
          reject(`Command ${cmd} could not be sent: ${errorText(e)}`);
        }
      });
    },
    openEvents(d) {
      deliver = d;
      return Promise.resolve();
    },
  };
}

// ---------------------------------------------------------------------------
// Serve transport

type FetchFn = (input: string, init: RequestInit) => Promise<Response>;

interface SocketLike {
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
  close(): void;
}

export interface ServeOptions {
  /** The page address; its ?token= is the launch token. */
  pageUrl: string;
  fetch?: FetchFn;
  WebSocket?: new (url: string) => SocketLike;
  /** Delay before the n-th reconnect (n from 0). */
  backoffMs?: (attempt: number) => number;
  setTimeout?: (fn: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
}

export const defaultBackoff = (attempt: number) => Math.min(250 * 2 ** attempt, 5000);

export function createServeTransport(opts: ServeOptions): Transport {
  const page = new URL(opts.pageUrl);
  const token = page.searchParams.get("token") ?? "";
  const base = page.origin;
  const doFetch: FetchFn = opts.fetch ?? ((i, init) => fetch(i, init));
  const WS = opts.WebSocket ?? (globalThis.WebSocket as unknown as new (url: string) => SocketLike);
  const backoff = opts.backoffMs ?? defaultBackoff;
  const later = opts.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
  const cancelLater = opts.clearTimeout ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));

  let deliver: ((name: string, payload: unknown) => void) | null = null;
  let socket: SocketLike | null = null;
  let open = false;
  let wanted = false;
  let attempt = 0;
  let retry: unknown = null;
  // Subscriptions waiting for the socket's first opening.
  let waiting: { resolve: () => void; reject: (e: string) => void }[] = [];

  function connect() {
    retry = null;
    const wsUrl = new URL("/events", base);
    wsUrl.protocol = page.protocol === "https:" ? "wss:" : "ws:";
    wsUrl.searchParams.set("token", token);
    let s: SocketLike;
    try {
      s = new WS(wsUrl.toString());
    } catch (e) {
      failWaiting(`the event stream could not be opened: ${errorText(e)}`);
      scheduleReconnect();
      return;
    }
    socket = s;
    s.onopen = () => {
      open = true;
      attempt = 0;
      const w = waiting;
      waiting = [];
      w.forEach((p) => p.resolve());
    };
    s.onmessage = (ev) => {
      if (typeof ev.data !== "string") return;
      let frame: unknown;
      try {
        frame = JSON.parse(ev.data);
      } catch {
        return;
      }
      if (frame && typeof frame === "object" && typeof (frame as { event?: unknown }).event === "string") {
        const f = frame as { event: string; payload?: unknown };
        deliver?.(f.event, f.payload ?? null);
      }
    };
    s.onerror = () => {};
    s.onclose = () => {
      if (socket !== s) return;
      socket = null;
      const wasOpen = open;
      open = false;
      if (!wasOpen) failWaiting("the event stream could not be opened");
      scheduleReconnect();
    };
  }

  function failWaiting(text: string) {
    const w = waiting;
    waiting = [];
    w.forEach((p) => p.reject(text));
  }

  function scheduleReconnect() {
    if (!wanted || retry !== null) return;
    retry = later(connect, backoff(attempt++));
  }

  return {
    async invoke(cmd, args, options) {
      const headers: Record<string, string> = { ...(options?.headers ?? {}), Authorization: `Bearer ${token}` };
      let body: BodyInit;
      if (args instanceof Uint8Array || args instanceof ArrayBuffer) {
        headers["Content-Type"] = "application/octet-stream";
        body = args as BodyInit;
      } else {
        headers["Content-Type"] = "application/json";
        body = JSON.stringify(args);
      }
      let res: Response;
      try {
        res = await doFetch(`${base}/invoke/${encodeURIComponent(cmd)}`, { method: "POST", headers, body });
      } catch (e) {
        throw `Command ${cmd}: the backend could not be reached (${errorText(e)})`;
      }
      const text = await res.text().catch(() => "");
      if (res.status === 200) {
        if (text === "") return null;
        try {
          return JSON.parse(text);
        } catch {
          throw `Command ${cmd}: the backend answered with a body that is not JSON`;
        }
      }
      if (res.status === 400) throw text;
      const detail = text.trim() ? `: ${text.trim()}` : "";
      throw `Command ${cmd} was refused by the backend with HTTP ${res.status}${detail}`;
    },
    openEvents(d) {
      deliver = d;
      wanted = true;
      if (open) return Promise.resolve();
      return new Promise<void>((resolve, reject) => {
        waiting.push({ resolve, reject });
        if (!socket && retry === null) connect();
      });
    },
    closeEvents() {
      wanted = false;
      if (retry !== null) cancelLater(retry);
      retry = null;
      attempt = 0;
      const s = socket;
      socket = null;
      open = false;
      s?.close();
    },
  };
}

// ---------------------------------------------------------------------------
// The bridge proper: a transport plus the local table of event handlers.

export interface Bridge {
  invoke<T = unknown>(cmd: string, args?: InvokeArgs | Uint8Array | ArrayBuffer, options?: InvokeOptions): Promise<T>;
  listen<T = unknown>(event: string, handler: EventHandler<T>, options?: ListenOptions): Promise<UnlistenFn>;
  once<T = unknown>(event: string, handler: EventHandler<T>, options?: ListenOptions): Promise<UnlistenFn>;
}

export function createBridge(transport: Transport): Bridge {
  const handlers = new Map<number, { event: string; handler: EventHandler }>();
  let nextId = 1;

  const deliver = (name: string, payload: unknown) => {
    for (const [id, h] of [...handlers]) {
      if (h.event !== name || !handlers.has(id)) continue;
      try {
        h.handler({ event: name, id, payload });
      } catch (e) {
        console.error(`[Bridge] a handler of ${name} failed:`, e);
      }
    }
  };

  const remove = (id: number) => {
    if (!handlers.delete(id)) return;
    if (handlers.size === 0) transport.closeEvents?.();
  };

  const bridge: Bridge = {
    invoke<T>(cmd: string, args?: InvokeArgs | Uint8Array | ArrayBuffer, options?: InvokeOptions) {
      try {
        return transport.invoke(cmd, args ?? {}, options) as Promise<T>;
      } catch (e) {
        return Promise.reject(errorText(e));
      }
    },
    async listen<T>(event: string, handler: EventHandler<T>, _options?: ListenOptions) {
      const id = nextId++;
      handlers.set(id, { event, handler: handler as EventHandler });
      try {
        await transport.openEvents(deliver);
      } catch (e) {
        remove(id);
        throw errorText(e);
      }
      return () => remove(id);
    },
    once<T>(event: string, handler: EventHandler<T>, options?: ListenOptions) {
      let unlisten: UnlistenFn | null = null;
      let done = false;
      const p = bridge.listen<T>(
        event,
        (e) => {
          if (done) return;
          done = true;
          unlisten?.();
          handler(e);
        },
        options,
      );
      return p.then((u) => {
        unlisten = u;
        if (done) u();
        return u;
      });
    },
  };
  return bridge;
}

// ---------------------------------------------------------------------------
// The page's bridge, picked at first use; tests swap the transport.

let active: Bridge | null = null;

function pickTransport(): Transport {
  const w = globalThis as unknown as DesktopWindow & { location?: Location };
  if (desktopHandler(w)) return createDesktopTransport(w);
  if (w.location) return createServeTransport({ pageUrl: w.location.href });
  throw new Error("no backend transport: neither the desktop window nor a served page");
}

function current(): Bridge {
  if (!active) active = createBridge(pickTransport());
  return active;
}

/** Picks the page's transport now (the entry script calls it before the first render). */
export function initBridge(): void {
  current();
}

/** Replaces the page's transport (tests; see bridge.fake.ts). */
export function setTransport(t: Transport): void {
  active = createBridge(t);
}

/** True where a backend can be reached: the desktop window or a served page with its token. */
export function hasBackend(): boolean {
  if (active) return true;
  const w = globalThis as unknown as DesktopWindow & { location?: Location };
  if (desktopHandler(w)) return true;
  try {
    return !!w.location && new URL(w.location.href).searchParams.has("token");
  } catch {
    return false;
  }
}

export function invoke<T = unknown>(
  cmd: string,
  args?: InvokeArgs | Uint8Array | ArrayBuffer,
  options?: InvokeOptions,
): Promise<T> {
  let b: Bridge;
  try {
    b = current();
  } catch (e) {
    return Promise.reject(errorText(e));
  }
  return b.invoke<T>(cmd, args, options);
}

export function listen<T = unknown>(event: string, handler: EventHandler<T>, options?: ListenOptions): Promise<UnlistenFn> {
  try {
    return current().listen<T>(event, handler, options);
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}

export function once<T = unknown>(event: string, handler: EventHandler<T>, options?: ListenOptions): Promise<UnlistenFn> {
  try {
    return current().once<T>(event, handler, options);
  } catch (e) {
    return Promise.reject(errorText(e));
  }
}
