// The bot token and the calendar key live in the backend secret store. The record
// in memory carries them so that the settings read and write them like any other
// field; the serializer strips them, and these helpers fill them in at start,
// move an old plain value into the store, and pass on every change.

import { hasBackend, invoke } from "../platform/bridge/bridge";
import { saveConfig } from "./persist";
import { CONFIG_KEY, type AppConfig } from "./schema";
import { readKey } from "../platform/storage";
import { isObject } from "../platform/values";

export const SECRET_NAMES = ["telegramBotToken", "jblankedApiKey"] as const;
type SecretName = (typeof SECRET_NAMES)[number];

export function secretOf(config: AppConfig, name: SecretName): string | undefined {
  return name === "telegramBotToken" ? config.telegramBotToken : config.calendarSettings?.jblankedApiKey;
}

/** A secret as a stored record of an older version may hold it in plain text; `record` is the parsed stored value. */
function plainSecretOf(record: unknown, name: SecretName): string | undefined {
  if (!isObject(record)) return undefined;
  const v = name === "telegramBotToken" ? record.telegramBotToken : isObject(record.calendarSettings) ? record.calendarSettings.jblankedApiKey : undefined;
  return typeof v === "string" ? v : undefined;
}

export function withSecret(config: AppConfig, name: SecretName, value: string | undefined): AppConfig {
  if (name === "telegramBotToken") {
    const next = { ...config };
    if (value === undefined) delete next.telegramBotToken;
    else next.telegramBotToken = value;
    return next;
  }
  if (value === undefined && !config.calendarSettings) return config;
  const cal = { ...config.calendarSettings };
  if (value === undefined) delete cal.jblankedApiKey;
  else cal.jblankedApiKey = value;
  return { ...config, calendarSettings: cal };
}

/** Whether the stored record still holds a secret in plain text (written by an older version). */
function storedHasPlainSecret(): boolean {
  const text = readKey(CONFIG_KEY);
  if (!text) return false;
  try {
    const v: unknown = JSON.parse(text);
    return SECRET_NAMES.some((name) => plainSecretOf(v, name) !== undefined);
  } catch {
    return false;
  }
}

let known: Partial<Record<SecretName, string | undefined>> = {};

/**
 * At start: a plain value the loader found moves into the store (and the stored
 * record is rewritten without it); otherwise the store's value fills the record.
 */
export async function hydrateSecrets(config: AppConfig): Promise<AppConfig> {
  if (!hasBackend()) return config;
  let next = config;
  let moved = false;
  for (const name of SECRET_NAMES) {
    const plain = secretOf(config, name);
    if (plain !== undefined && plain !== "") {
      try {
        await invoke("set_secret", { name, value: plain });
        known[name] = plain;
        moved = true;
      } catch {
        console.warn("[Secrets] could not move a stored secret into the secret store");
      }
      continue;
    }
    try {
      const stored = await invoke<unknown>("get_secret", { name });
      known[name] = typeof stored === "string" ? stored : undefined;
      if (typeof stored === "string") next = withSecret(next, name, stored);
    } catch {
      known[name] = undefined;
    }
  }
  if (moved && storedHasPlainSecret()) saveConfig(next);
  return next;
}

/** Passes changed secrets to the store; an emptied one is deleted there. */
export function storeChangedSecrets(config: AppConfig): void {
  if (!hasBackend()) return;
  for (const name of SECRET_NAMES) {
    const value = secretOf(config, name);
    if ((value ?? "") === (known[name] ?? "")) continue;
    known[name] = value;
    const call = value ? invoke("set_secret", { name, value }) : invoke("delete_secret", { name });
    call.catch(() => console.warn("[Secrets] the secret store refused a change"));
  }
}

/**
 * The record with every secret it lacks filled in: from `plain` (a record written
 * before secrets left the stored text; its value then moves into the store with the
 * next change) or else from what the store is known to hold. Records read from
 * storage never carry secrets, so without this a switch of workspace would look
 * like the user emptying the fields, and the store would drop them.
 */
export function withKnownSecrets(config: AppConfig, plain?: unknown): AppConfig {
  let next = config;
  for (const name of SECRET_NAMES) {
    if (secretOf(next, name)) continue;
    const old = plainSecretOf(plain, name);
    const value = old || known[name];
    if (value) next = withSecret(next, name, value);
  }
  return next;
}

/** Forgets what the store is known to hold; for tests. */
export function resetKnownSecrets(): void {
  known = {};
}
