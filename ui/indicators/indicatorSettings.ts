// The indicator defaults and the normaliser that every stored tab's indicator
// settings pass through.

import { isObject, type Json } from "../shell/config/storage";

const INDICATOR_KEYS = ["sma", "ema", "vwap", "bb", "volumeProfile", "domOnChart"];

export function defaultIndicatorSettings(): Record<string, Json> {
  const out: Record<string, Json> = {};
  for (const k of INDICATOR_KEYS) out[k] = { enabled: false };
  return out;
}

export function normalizeIndicatorSettings(stored: unknown): Record<string, Json> {
  const out = defaultIndicatorSettings();
  if (!isObject(stored)) return out;
  for (const k of Object.keys(out)) {
    const v = stored[k];
    if (isObject(v) && ("enabled" in v || "opacity" in v)) out[k] = { ...out[k], ...v };
  }
  return out;
}
