// Progress channels: a command that reports progress takes a Channel among its
// arguments (sent as {"__channel__": id}); the backend then emits the event
// "ordvane-channel" with {id, index, message, end}. The channel hands messages to its
// callback strictly by index, holding back early arrivals, and unregisters itself once
// the message marked `end` has been handed over.
import { invoke, listen, type UnlistenFn } from "./bridge";

export const CHANNEL_EVENT = "ordvane-channel";

interface ChannelFrame {
  id: number;
  index: number;
  message: unknown;
  end?: boolean;
}

const open = new Map<number, Channel<any>>();
let nextId = 1;
let unlisten: Promise<UnlistenFn> | null = null;

function route(frame: unknown) {
  const f = frame as ChannelFrame;
  if (!f || typeof f.id !== "number" || typeof f.index !== "number") return;
  open.get(f.id)?.receive(f.index, f.message, f.end === true);
}

function register(c: Channel<any>) {
  open.set(c.id, c);
  if (!unlisten) {
    unlisten = listen(CHANNEL_EVENT, (e) => route(e.payload));
    unlisten.catch(() => {
      unlisten = null;
    });
  }
}

function unregister(c: Channel<any>) {
  open.delete(c.id);
  if (open.size === 0 && unlisten) {
    const u = unlisten;
    unlisten = null;
    void u.then((f) => f(), () => {});
  }
}

export class Channel<T = unknown> {
  readonly id = nextId++;
  onmessage: (message: T) => void;
  private expected = 0;
  private early = new Map<number, { message: T; end: boolean }>();
  private closed = false;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.onmessage = onmessage;
    register(this);
  }

  /** Resolves once the channel listens for its messages. */
  ready(): Promise<void> {
    return (unlisten ?? Promise.resolve()).then(() => undefined);
  }

  receive(index: number, message: T, end: boolean): void {
    if (this.closed || index < this.expected) return;
    this.early.set(index, { message, end });
    for (let next = this.early.get(this.expected); next; next = this.early.get(this.expected)) {
      this.early.delete(this.expected);
      this.expected++;
      this.onmessage(next.message);
      if (next.end) {
        this.close();
        return;
      }
    }
  }

  close(): void {
    if (this.closed) return;
    this.closed = true;
    this.early.clear();
    unregister(this);
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

/** Releases a backend resource (such as a downloaded update) by the id a command returned. */
export function closeResource(rid: number): Promise<unknown> {
  return invoke("plugin:resources|close", { rid });
}
