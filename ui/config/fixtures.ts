// Test support: a record made of a few fields with every other field absent (and no
// tabs unless given), for code under test that reads only those fields. The fields
// are taken as they are, unchecked, the way a test sets up odd values on purpose.

import type { AppConfig, TabConfig } from "./schema";

export function configWith(fields: Record<string, unknown> = {}): AppConfig {
  return { version: 2, tabs: [], ...fields } as unknown as AppConfig;
}

/** A tab made of a few fields, as `configWith` makes a record. */
export function tabWith(fields: Record<string, unknown>): TabConfig {
  return fields as unknown as TabConfig;
}
