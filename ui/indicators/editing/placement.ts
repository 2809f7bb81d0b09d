// Where the settings popover opens: under its anchor, kept inside the window's width.

export function popoverPlacement(anchor: { left: number; bottom: number }, innerWidth: number, innerHeight: number) {
  const top = anchor.bottom + 6;
  const left = Math.min(anchor.left, innerWidth - 320);
  return { top, left, maxHeight: Math.max(220, innerHeight - top - 8) };
}
