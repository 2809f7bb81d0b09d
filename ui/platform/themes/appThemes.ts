// The ten application themes: ids in the order the settings panel lists them, the
// dictionary key or fixed text of each label, and the tone that decides which chart
// themes belong to the theme.

export const APP_THEME_IDS = [
  "dark",
  "light",
  "moderate-dark",
  "moderate-light",
  "dracula",
  "nord",
  "solarized-dark",
  "solarized-light",
  "tokyo-night",
  "gruvbox-dark",
] as const;

export type AppThemeId = (typeof APP_THEME_IDS)[number];
export type Tone = "dark" | "light";

/** Themes whose label comes from the dictionary; the others carry a fixed name. */
export const APP_THEME_LABEL_KEYS: Partial<Record<AppThemeId, string>> = {
  dark: "settings.themeDark",
  light: "settings.themeLight",
  "moderate-dark": "settings.themeModDark",
  "moderate-light": "settings.themeModLight",
};

const FIXED_NAMES: Partial<Record<AppThemeId, string>> = {
  dracula: "Dracula",
  nord: "Nord",
  "solarized-dark": "Solarized Dark",
  "solarized-light": "Solarized Light",
  "tokyo-night": "Tokyo Night",
  "gruvbox-dark": "Gruvbox Dark",
};

export const DEFAULT_APP_THEME: AppThemeId = "moderate-dark";

export function isAppThemeId(value: unknown): value is AppThemeId {
  return typeof value === "string" && (APP_THEME_IDS as readonly string[]).includes(value);
}

export function normalizeAppTheme(value: unknown): AppThemeId {
  return isAppThemeId(value) ? value : "dark";
}

export function appThemeTone(id: unknown): Tone {
  return id === "light" || id === "moderate-light" || id === "solarized-light" ? "light" : "dark";
}

export function appThemeLabel(id: AppThemeId, t?: (key: string) => string): string {
  const key = APP_THEME_LABEL_KEYS[id];
  if (key) return t ? t(key) : key;
  return FIXED_NAMES[id] ?? id;
}

/** Background, grid and text of the six named themes, used to re-colour chart themes for them. */
export interface AppThemePalette {
  bg: string;
  grid: string;
  text: string;
  tone: Tone;
}

export const NAMED_APP_THEMES = ["dracula", "nord", "solarized-dark", "solarized-light", "tokyo-night", "gruvbox-dark"] as const;
export type NamedAppThemeId = (typeof NAMED_APP_THEMES)[number];

export const APP_THEME_PALETTES: Record<NamedAppThemeId, AppThemePalette> = {
  dracula: { bg: "#282a36", grid: "#363848", text: "#f8f8f2", tone: "dark" },
  nord: { bg: "#2e3440", grid: "#3b4252", text: "#eceff4", tone: "dark" },
  "solarized-dark": { bg: "#002b36", grid: "#073642", text: "#93a1a1", tone: "dark" },
  "solarized-light": { bg: "#fdf6e3", grid: "#eee8d5", text: "#657b83", tone: "light" },
  "tokyo-night": { bg: "#1a1b26", grid: "#24283b", text: "#a9b1d6", tone: "dark" },
  "gruvbox-dark": { bg: "#282828", grid: "#3c3836", text: "#ebdbb2", tone: "dark" },
};

/** The interface font: the configuration's default and the stack used for a blank setting. */
export const DEFAULT_APP_FONT_FAMILY = "'Exo 2', 'Segoe UI', system-ui, -apple-system, sans-serif";
