// The layer's keys: which key events it may act on, and what each one asks for.

/** Key events typed into a field (inputs, text areas, selects, editable elements) are not the layer's. */
export function isEditableTarget(target: EventTarget | null): boolean {
  const el = target as (HTMLElement & { isContentEditable?: boolean }) | null;
  if (!el || typeof el !== "object" || !("tagName" in el)) return false;
  const tag = String(el.tagName).toUpperCase();
  if (tag === "INPUT" || tag === "TEXTAREA" || tag === "SELECT") return true;
  if (el.isContentEditable) return true;
  const ce = typeof el.getAttribute === "function" ? el.getAttribute("contenteditable") : null;
  return ce !== null && ce !== "false";
}

export type KeyAction =
  | { kind: "escape" }
  | { kind: "enter" }
  | { kind: "delete" }
  | { kind: "undo" }
  | { kind: "redo" }
  | { kind: "duplicate" }
  | { kind: "copy" }
  | { kind: "paste" }
  | { kind: "nudge"; dx: number; dy: number };

type KeyLike = Pick<KeyboardEvent, "key" | "ctrlKey" | "metaKey" | "shiftKey">;

export function keyAction(e: KeyLike): KeyAction | null {
  const mod = e.ctrlKey || e.metaKey;
  const k = e.key;
  if (k === "Escape") return { kind: "escape" };
  if (k === "Enter") return { kind: "enter" };
  if (k === "Delete" || k === "Backspace") return { kind: "delete" };
  if (mod) {
    const l = k.toLowerCase();
    if (l === "z") return e.shiftKey ? { kind: "redo" } : { kind: "undo" };
    if (l === "y") return { kind: "redo" };
    if (l === "d") return { kind: "duplicate" };
    if (l === "c") return { kind: "copy" };
    if (l === "v") return { kind: "paste" };
  }
  if (k === "ArrowLeft") return { kind: "nudge", dx: -1, dy: 0 };
  if (k === "ArrowRight") return { kind: "nudge", dx: 1, dy: 0 };
  if (k === "ArrowUp") return { kind: "nudge", dx: 0, dy: 1 };
  if (k === "ArrowDown") return { kind: "nudge", dx: 0, dy: -1 };
  return null;
}
