// Colour checks the painters make every frame, cached per colour text.
import { parseColorToUIntArgb } from "../core";

const visible = new Map<string, boolean>();

/** Whether a colour text paints anything (is given and not fully transparent). */
export function isVisibleColor(c: string | undefined): boolean {
  if (!c) return false;
  let v = visible.get(c);
  if (v === undefined) {
    v = parseColorToUIntArgb(c) >>> 24 !== 0;
    if (visible.size > 512) visible.clear();
    visible.set(c, v);
  }
  return v;
}

const opaque = new Map<string, boolean>();

/** Whether a colour text is fully opaque (painting it hides what was below). */
export function isOpaqueColor(c: string | undefined): boolean {
  if (!c) return false;
  let v = opaque.get(c);
  if (v === undefined) {
    v = parseColorToUIntArgb(c) >>> 24 === 255;
    if (opaque.size > 512) opaque.clear();
    opaque.set(c, v);
  }
  return v;
}
