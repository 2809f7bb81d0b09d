// The commit rules of the settings forms' number fields, apart from the view.

/**
 * What leaving a number field commits: the number read from the trimmed text (an empty
 * text or "-" reads 0), or null when the text is no finite number and nothing is committed.
 */
export function committedNumber(text: string): number | null {
  const s = text.trim();
  if (s === "" || s === "-") return 0;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
}

/** The second field's rule: empty reads 0, a number below `min` becomes `min`; null for no number. */
export function committedMinNumber(text: string, min?: number): number | null {
  const s = text.trim();
  const n = s === "" ? 0 : Number(s);
  if (!Number.isFinite(n)) return null;
  return min !== undefined && n < min ? min : n;
}

/** The text a field shows for a stored value: with a placeholder 0 shows as empty. */
export function shownText(value: number, placeholder?: string): string {
  if (placeholder !== undefined && value === 0) return "";
  return Number.isFinite(value) ? String(value) : "";
}
