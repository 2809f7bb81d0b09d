// What the volume profile settings form shows for a key and what it reads from a
// typed number; the form itself only lays these out.

/** The colour a colour control shows when neither the record nor the theme has one. */
export const VP_FORM_COLOR_FALLBACKS: Readonly<Record<string, string>> = Object.freeze({
  profileColor: "#9ca3af",
  valueAreaColor: "#6b7280",
  pocLineColor: "#ef4444",
  pocLabelColor: "#ef4444",
  vahValLineColor: "#ffffff",
  vahValLabelColor: "#ffffff",
  barBorderColor: "#6b7280",
  patternLabelColor: "#eab308",
  valuesColor: "#ffffff",
});

/** The theme colour each colour control falls back to before its fixed colour. */
export const VP_FORM_THEME_KEYS: Readonly<Record<string, string>> = Object.freeze({
  barBorderColor: "profile",
  profileColor: "profile",
  valueAreaColor: "volumeArea",
  pocLineColor: "strongAsk",
  pocLabelColor: "strongAsk",
  vahValLineColor: "strongBid",
  vahValLabelColor: "strongBid",
  patternLabelColor: "imbalance",
  valuesColor: "text",
});

/** A stored value, else the control's own fallback (nothing is written for it). */
export function shownValue<T>(record: Record<string, unknown>, key: string, fallback: T): T {
  const v = record[key];
  return v === undefined || v === null ? fallback : (v as T);
}

/** A colour control's colour: the record's, else the theme's, else the fixed fallback. */
export function shownColor(record: Record<string, unknown>, key: string, themeColors?: Record<string, unknown> | null, fallback?: string): string {
  const own = record[key];
  if (typeof own === "string" && own !== "") return own;
  const themeKey = VP_FORM_THEME_KEYS[key];
  const fromTheme = themeKey && themeColors ? themeColors[themeKey] : undefined;
  if (typeof fromTheme === "string" && fromTheme !== "") return fromTheme;
  return fallback ?? VP_FORM_COLOR_FALLBACKS[key] ?? "#ffffff";
}

/**
 * A number field's text as the number to hand on: a finite number (an empty text is
 * 0), raised to `min` when below it; undefined for anything else.
 */
export function readNumberText(text: string, min?: number): number | undefined {
  const n = Number(text);
  if (!Number.isFinite(n)) return undefined;
  return min !== undefined && n < min ? min : n;
}

/** The record with the given keys changed. */
export function withChange(record: Record<string, unknown>, patch: Record<string, unknown>): Record<string, unknown> {
  return { ...record, ...patch };
}
