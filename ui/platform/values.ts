// Small helpers for values read from JSON, storage or the backend, whose shape is not
// known until it is checked, and the random texts of generated ids.

export type Json = Record<string, unknown>;

export function isObject(v: unknown): v is Json {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}

/** A string that is not empty, else undefined. */
export function nonEmptyText(v: unknown): string | undefined {
  return typeof v === "string" && v !== "" ? v : undefined;
}

export function isNumber(v: unknown): v is number {
  return typeof v === "number" && !Number.isNaN(v);
}

/** A random base-36 text of up to `max` characters. */
export function randomBase36(max: number): string {
  return Math.random().toString(36).slice(2, 2 + max);
}

/** Exactly `count` random digits of base `radix` (2 to 36). */
export function randomChars(radix: number, count: number): string {
  return Array.from({ length: count }, () => Math.floor(Math.random() * radix).toString(radix)).join("");
}
