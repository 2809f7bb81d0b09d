// The main window's controls and the opening of web addresses in the user's browser,
// through the desktop shell's commands. Every call is asynchronous and may fail (in
// serve mode the backend answers with stand-ins). Sizes handed in are logical pixels.

import { invoke } from "./bridge/bridge";

export interface Size {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  /** Physical pixels. */
  size: Size;
  position: { x: number; y: number };
  scaleFactor: number;
}

const logical = (size: Size) => ({ value: { Logical: { width: size.width, height: size.height } } });

function asSize(v: unknown): Size {
  const o = v as Partial<Size> | null;
  if (!o || typeof o.width !== "number" || typeof o.height !== "number") throw new Error("the window answered no size");
  return { width: o.width, height: o.height };
}

export const appWindow = {
  isMaximized: () => invoke<boolean>("plugin:window|is_maximized", {}).then(Boolean),
  isFullscreen: () => invoke<boolean>("plugin:window|is_fullscreen", {}).then(Boolean),
  scaleFactor: () => invoke<number>("plugin:window|scale_factor", {}).then((v) => (typeof v === "number" && v > 0 ? v : 1)),
  /** Physical pixels. */
  outerSize: () => invoke<unknown>("plugin:window|outer_size", {}).then(asSize),
  /** The monitor the window is on, or null when none is reported. */
  currentMonitor: () => invoke<Monitor | null>("plugin:window|current_monitor", {}).then((m) => m ?? null),
  setMinSize: (size: Size) => invoke<null>("plugin:window|set_min_size", logical(size)).then(() => undefined),
  setSize: (size: Size) => invoke<null>("plugin:window|set_size", logical(size)).then(() => undefined),
  maximize: () => invoke<null>("plugin:window|maximize", {}).then(() => undefined),
  setResizable: (value: boolean) => invoke<null>("plugin:window|set_resizable", { value }).then(() => undefined),
};

/** Asks the shell to open `url` in the user's browser; rejects when it cannot. */
export function openUrl(url: string): Promise<void> {
  return invoke<null>("plugin:opener|open_url", { url }).then(() => undefined);
}

/** Opens `url` in the user's browser, else in a new window of the web view. */
export function openExternal(url: string): Promise<void> {
  return openUrl(url).catch(() => {
    window.open(url, "_blank", "noopener,noreferrer");
  });
}
