// The toolbar's pure part: the indicator menu's switch and the request helpers that
// turn a toolbar choice into a tab change.

import { isObject } from "../../platform/values";

type Settings = Record<string, unknown>;

/** The settings with one record's `enabled` flipped; null when that record or its flag does not exist. */
export function indicatorMenuToggle(settings: Settings | undefined, key: string): Settings | null {
  const rec = settings?.[key];
  if (!isObject(rec) || typeof (rec as Settings).enabled !== "boolean") return null;
  return { ...settings, [key]: { ...(rec as Settings), enabled: !(rec as Settings).enabled } };
}

/** The intervals every chart toolbar offers. */
export const TOOLBAR_INTERVALS = ["1m", "5m", "15m", "30m", "1h", "4h", "1d", "1w"] as const;
