import { useEffect, useState } from "react";
import { invoke } from "./bridge";

export const FALLBACK_VERSION = "0.1.0";

/** The application's version from the shell, or the fallback when the query fails. */
export async function getAppVersion(): Promise<string> {
  try {
    const v = await invoke<unknown>("plugin:app|version");
    return typeof v === "string" && v !== "" ? v : FALLBACK_VERSION;
  } catch {
    return FALLBACK_VERSION;
  }
}

export function useAppVersion(): string {
  const [version, setVersion] = useState(FALLBACK_VERSION);
  useEffect(() => {
    let live = true;
    void getAppVersion().then((v) => live && setVersion(v));
    return () => {
      live = false;
    };
  }, []);
  return version;
}
