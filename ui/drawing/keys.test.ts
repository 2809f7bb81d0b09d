import { describe, expect, it } from "vitest";
import { isEditableTarget, keyAction } from "./keys";

describe("keyAction", () => {
  const k = (key: string, mods: { ctrl?: boolean; meta?: boolean; shift?: boolean } = {}) =>
    keyAction({ key, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, shiftKey: !!mods.shift });
  it.each([
    ["Delete", {}, "delete"],
    ["Backspace", {}, "delete"],
    ["z", { ctrl: true }, "undo"],
    ["Z", { meta: true, shift: true }, "redo"],
    ["y", { ctrl: true }, "redo"],
    ["d", { ctrl: true }, "duplicate"],
    ["c", { meta: true }, "copy"],
    ["v", { ctrl: true }, "paste"],
    ["ArrowUp", {}, "nudge"],
    ["Escape", {}, "escape"],
    ["Enter", {}, "enter"],
    ["z", {}, null],
    ["v", {}, null],
  ])("%s with %j: %s", (key, mods, want) => {
    expect(k(key, mods)?.kind ?? null).toBe(want);
  });
});

describe("isEditableTarget", () => {
  const el = (tagName: string, extra: Record<string, unknown> = {}) => ({ tagName, getAttribute: () => null, ...extra }) as unknown as EventTarget;
  it.each([
    ["an input", el("INPUT"), true],
    ["a text area", el("textarea"), true],
    ["a select", el("SELECT"), true],
    ["an editable element", el("DIV", { isContentEditable: true }), true],
    ["a contenteditable attribute", el("SPAN", { getAttribute: () => "" }), true],
    ["a plain element", el("DIV"), false],
    ["the window", null, false],
  ])("%s: %s", (_w, target, want) => {
    expect(isEditableTarget(target)).toBe(want);
  });
});
