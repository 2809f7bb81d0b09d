// The account session: the account service's base address comes from the backend
// setting, the account token from the backend secret store. Signing in stores the
// token there and hands it to the workspace sync; signing out deletes it. The
// token lives only in the secret store and in this page's memory.

import { invoke } from "../platform/bridge/bridge";
import { setAccountSession } from "./workspaces";

export const ACCOUNT_TOKEN_SECRET = "accountToken";

let ready: Promise<string> | null = null;

async function readSession(): Promise<string> {
  const origin = await invoke<unknown>("account_service_origin").then(
    (v) => (typeof v === "string" ? v.trim().replace(/\/+$/, "") : ""),
    (e) => {
      console.warn("[Account] the account service address is unknown:", e);
      return "";
    },
  );
  const token = await invoke<unknown>("get_secret", { name: ACCOUNT_TOKEN_SECRET }).then(
    (v) => (typeof v === "string" ? v : ""),
    () => "",
  );
  setAccountSession({ baseUrl: origin, token });
  return origin;
}

/**
 * Reads the address and the stored token once per page and opens the session with
 * them; answers the address ("" when the backend has none).
 */
export function startAccountSession(): Promise<string> {
  if (!ready) ready = readSession();
  return ready;
}

/** Resolves once the start-up read is over (at once when it never started). */
export function accountSessionSettled(): Promise<void> {
  return (ready ?? Promise.resolve("")).then(() => {});
}

/** Stores the token, then signs in with it; a refused store leaves the session as it was. */
export async function signIn(token: string): Promise<void> {
  const value = token.trim();
  if (!value) throw new Error("empty account token");
  await invoke("set_secret", { name: ACCOUNT_TOKEN_SECRET, value });
  setAccountSession({ token: value });
}

/** Deletes the stored token, then ends the session; a refused delete keeps it. */
export async function signOut(): Promise<void> {
  await invoke("delete_secret", { name: ACCOUNT_TOKEN_SECRET });
  setAccountSession({ token: "" });
}

/** Forgets the start-up read; for tests. */
export function resetAccountSession(): void {
  ready = null;
  setAccountSession({ baseUrl: "", token: "" });
}
