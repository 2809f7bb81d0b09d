// The dropdown's arithmetic: what the closed control shows, where the menu goes and
// how the highlight moves with the keys.

export interface SelectOption {
  value: string;
  label: string;
}

export function selectDisplayText(value: string, options: readonly SelectOption[], placeholder?: string): string {
  const hit = options.find((o) => o.value === value);
  if (hit) return hit.label;
  if (value) return value;
  return placeholder ?? "";
}

export interface MenuPlacement {
  left: number;
  width: number;
  maxHeight: number;
  openUp: boolean;
  /** Distance of the menu's top from the window top (menu below the button). */
  top?: number;
  /** Distance of the menu's bottom from the window bottom (menu above the button, growing upwards). */
  bottom?: number;
}

export function selectMenuPlacement(
  button: { top: number; bottom: number; left: number; width: number },
  W: number,
  H: number,
  maxHeight = 220,
  menuMinWidth = 0,
): MenuPlacement {
  const width = Math.max(button.width, menuMinWidth);
  const below = H - button.bottom - 8;
  const above = button.top - 8;
  const openUp = below < 180 && above > below;
  const limit = Math.max(140, Math.min(maxHeight, openUp ? above : below));
  const left = Math.max(8, Math.min(button.left, W - 8 - width));
  return openUp
    ? { left, width, maxHeight: limit, openUp, bottom: H - (button.top - 2) }
    : { left, width, maxHeight: limit, openUp, top: button.bottom + 2 };
}

export function initialHighlight(value: string, options: readonly SelectOption[]): number {
  const i = options.findIndex((o) => o.value === value);
  return i >= 0 ? i : 0;
}

export type SelectKeyAction =
  | { kind: "open" }
  | { kind: "move"; index: number }
  | { kind: "choose"; index: number }
  | { kind: "close" }
  | { kind: "none" };

/** What a key does; every key that acts also suppresses its default. */
export function selectKey(key: string, open: boolean, highlight: number, count: number): SelectKeyAction {
  if (!open) return key === "ArrowDown" || key === "Enter" || key === " " ? { kind: "open" } : { kind: "none" };
  switch (key) {
    case "ArrowDown":
      return { kind: "move", index: Math.min(count - 1, highlight + 1) };
    case "ArrowUp":
      return { kind: "move", index: Math.max(0, highlight - 1) };
    case "Enter":
    case " ":
      return count > 0 ? { kind: "choose", index: highlight } : { kind: "close" };
    case "Escape":
      return { kind: "close" };
    default:
      return { kind: "none" };
  }
}
