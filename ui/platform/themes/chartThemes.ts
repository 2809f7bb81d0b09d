// The chart colour themes: four base themes given whole, thirteen seeds that each give
// a dark and a light theme, moderate variants of the dark and light sets, and a set
// re-coloured for each named application theme. The catalogue is built once at load.

import {
  APP_THEME_PALETTES,
  DEFAULT_APP_FONT_FAMILY,
  NAMED_APP_THEMES,
  type AppThemePalette,
  type NamedAppThemeId,
  type Tone,
} from "./appThemes";

export interface ChartVisualDefaults {
  clusterGradientEnabled: boolean;
  disableOpacityInGradient: boolean;
  clusterGradientColor2: string;
  textShadowEnabled: boolean;
  textShadowColor: string;
  textShadowBlur: number;
  textStrokeEnabled: boolean;
  textStrokeColor: string;
  textStrokeWidth: number;
  crosshairColor: string;
  crosshairMarkerColor: string;
  crosshairMarkerTextColor: string;
}

export interface ChartColors {
  background: string;
  grid: string;
  scale: string;
  scaleText: string;
  scaleDivider: string;
  text: string;
  candleUpBg: string;
  candleUpBorder: string;
  candleUpShadow: string;
  candleDownBg: string;
  candleDownBorder: string;
  candleDownShadow: string;
  volume: string;
  trades: string;
  deltaPos: string;
  deltaNeg: string;
  bid: string;
  ask: string;
  strongBid: string;
  strongAsk: string;
  neutral: string;
  borderNeutral: string;
  profile: string;
  volumeArea: string;
  imbalance: string;
}

export interface ChartTheme {
  id: string;
  name: string;
  baseFontSize: number;
  baseFontWeight: number;
  fontFamily: string;
  visualDefaults: ChartVisualDefaults;
  colors: ChartColors;
}

export interface ChartThemeSeed {
  key: string;
  name: string;
  group: "crypto" | "game";
  pos: string;
  neg: string;
  volume: string;
  trades: string;
  profile: string;
  imbalance: string;
  darkBg: string;
  darkGrid: string;
  darkText: string;
}

export const CHART_FONT_FAMILY = DEFAULT_APP_FONT_FAMILY;
export const DEFAULT_CHART_THEME_ID = "mod-dark-game-cyberpunk";

// prettier-ignore
const SEED_ROWS: [string, string, "crypto" | "game", string, string, string, string, string, string, string, string, string][] = [
  ["bitcoin", "Bitcoin", "crypto", "#F7931A", "#E84142", "#5DA9FF", "#8D6CFF", "#6E7A90", "#FFC857", "#111111", "#2A2A2A", "#F2F2F2"],
  ["ethereum", "Ethereum", "crypto", "#7C84FF", "#FF5A8B", "#5FB3FF", "#9C7DFF", "#7280A0", "#FFD166", "#101421", "#27304A", "#EAF0FF"],
  ["solana", "Solana", "crypto", "#14F195", "#FF5DA2", "#4DB7FF", "#A46DFF", "#5F7192", "#FFE27A", "#0E0A1A", "#2E2050", "#F1ECFF"],
  ["bnb", "BNB", "crypto", "#F3BA2F", "#FF6B6B", "#4EA1FF", "#A77BFF", "#7B6E55", "#FFD447", "#171209", "#3A2E16", "#FFEDC8"],
  ["xrp", "XRP", "crypto", "#5DE2E7", "#FF6FA1", "#6FB6FF", "#AC86FF", "#688096", "#FFE084", "#0E1620", "#253A4E", "#E6F6FF"],
  ["cardano", "Cardano", "crypto", "#4D8DFF", "#FF6E9D", "#63A4FF", "#9D82FF", "#6E7B93", "#FFD369", "#0F1322", "#2A355A", "#EAF0FF"],
  ["dogecoin", "Dogecoin", "crypto", "#C2A633", "#FF7096", "#6FB0FF", "#A187FF", "#867A58", "#FFD978", "#1A1710", "#3F3724", "#F8F1DE"],
  ["toncoin", "Toncoin", "crypto", "#0098EA", "#FF6F8B", "#55B8FF", "#9A7FFF", "#607A96", "#FFD56A", "#0B1724", "#21405E", "#E6F6FF"],
  ["avalanche", "Avalanche", "crypto", "#E84142", "#FF7B7B", "#5EA5FF", "#A176FF", "#7A6A72", "#FFC46B", "#190F12", "#44222C", "#FFEDEF"],
  ["chainlink", "Chainlink", "crypto", "#2A5ADA", "#FF6CA4", "#4E8EFF", "#9A7CFF", "#6678A0", "#FFD05D", "#0D1222", "#24365C", "#E8EEFF"],
  ["valorant", "Valorant", "game", "#FF4655", "#8A2BE2", "#53A4FF", "#A76EFF", "#7D6672", "#FFC866", "#1A0E13", "#462235", "#FFEAF0"],
  ["gta", "GTA", "game", "#00C853", "#FF3D57", "#4FA1FF", "#A571FF", "#5F7368", "#FFD06A", "#0E1312", "#27413A", "#E8F6F1"],
  ["cyberpunk", "Cyberpunk 2077", "game", "#00E5FF", "#FF2EA6", "#4FA8FF", "#9A72FF", "#5D7890", "#FFE35A", "#0B1520", "#1F3F56", "#E5FBFF"],
];

export const CHART_THEME_SEEDS: readonly ChartThemeSeed[] = SEED_ROWS.map(
  ([key, name, group, pos, neg, volume, trades, profile, imbalance, darkBg, darkGrid, darkText]) => ({
    key, name, group, pos, neg, volume, trades, profile, imbalance, darkBg, darkGrid, darkText,
  }),
);

// The four base themes, given whole. Column order: classic-dark, classic-light, mono-dark, mono-light.
type Four<T> = [T, T, T, T];
// prettier-ignore
const BASE_VISUALS: { [K in keyof ChartVisualDefaults]: Four<ChartVisualDefaults[K]> } = {
  clusterGradientEnabled: [true, true, true, true],
  disableOpacityInGradient: [false, false, false, false],
  clusterGradientColor2: ["#0D0D0F", "#FFFFFF", "#0B0B0D", "#FFFFFF"],
  textShadowEnabled: [true, false, true, false],
  textShadowColor: ["#000000AA", "#00000055", "#000000B0", "#00000044"],
  textShadowBlur: [1.5, 1, 1.5, 1],
  textStrokeEnabled: [false, true, false, true],
  textStrokeColor: ["#000000", "#FFFFFF", "#000000", "#FFFFFF"],
  textStrokeWidth: [1, 1, 1, 1],
  crosshairColor: ["#22C55E", "#16A34A", "#D1D5DB", "#374151"],
  crosshairMarkerColor: ["#22C55E", "#16A34A", "#D1D5DB", "#374151"],
  crosshairMarkerTextColor: ["#F8FAFC", "#111827", "#F9FAFB", "#111827"],
};
// prettier-ignore
const BASE_COLORS: Record<keyof ChartColors, Four<string>> = {
  background: ["#0D0D0F", "#FFFFFF", "#0B0B0D", "#FFFFFF"],
  grid: ["#2A2A2E", "#E5E5E7", "#25262B", "#E5E7EB"],
  scale: ["#0D0D0F", "#FFFFFF", "#0B0B0D", "#FFFFFF"],
  scaleText: ["#D4D4DC", "#27272A", "#D1D5DB", "#374151"],
  scaleDivider: ["#3A3A40", "#D4D4D8", "#363740", "#D1D5DB"],
  text: ["#E8E8ED", "#18181B", "#E5E7EB", "#111827"],
  candleUpBg: ["#22C55E", "#22C55E", "#D1D5DB", "#4B5563"],
  candleUpBorder: ["#16A34A", "#16A34A", "#E5E7EB", "#374151"],
  candleUpShadow: ["#15803D", "#15803D", "#9CA3AF", "#9CA3AF"],
  candleDownBg: ["#EF4444", "#EF4444", "#6B7280", "#9CA3AF"],
  candleDownBorder: ["#DC2626", "#DC2626", "#9CA3AF", "#6B7280"],
  candleDownShadow: ["#B91C1C", "#B91C1C", "#4B5563", "#D1D5DB"],
  volume: ["#3B82F6", "#3B82F6", "#9CA3AF", "#6B7280"],
  trades: ["#A855F7", "#7C3AED", "#A1A1AA", "#4B5563"],
  deltaPos: ["#22C55E", "#16A34A", "#E5E7EB", "#374151"],
  deltaNeg: ["#EF4444", "#DC2626", "#6B7280", "#9CA3AF"],
  bid: ["#1E90FF", "#1E90FF", "#D1D5DB", "#4B5563"],
  ask: ["#DF35B6", "#DF35B6", "#9CA3AF", "#9CA3AF"],
  strongBid: ["#001C99", "#001C99", "#F3F4F6", "#1F2937"],
  strongAsk: ["#C01798", "#C01798", "#6B7280", "#6B7280"],
  neutral: ["#52C0C0C0", "#80A0A0A0", "#8B96A780", "#80808080"],
  borderNeutral: ["#78788C", "#646478", "#71717A", "#6B7280"],
  profile: ["#6B7280", "#6B7280", "#A1A1AA", "#6B7280"],
  volumeArea: ["#10808080", "#20808080", "#9CA3AF55", "#6B728033"],
  imbalance: ["#F59E0B", "#D97706", "#F3F4F6", "#374151"],
};

const BASE_IDS = ["classic-dark", "classic-light", "mono-dark", "mono-light"] as const;
const BASE_NAMES = ["Классическая тёмная", "Классическая светлая", "Монохромная тёмная", "Монохромная светлая"];

function baseTheme(i: 0 | 1 | 2 | 3): ChartTheme {
  const pick = <T extends object>(rows: T) =>
    Object.fromEntries(Object.entries(rows).map(([k, v]) => [k, (v as unknown[])[i]]));
  return {
    id: BASE_IDS[i],
    name: BASE_NAMES[i],
    baseFontSize: 12,
    baseFontWeight: 600,
    fontFamily: CHART_FONT_FAMILY,
    visualDefaults: pick(BASE_VISUALS) as unknown as ChartVisualDefaults,
    colors: pick(BASE_COLORS) as unknown as ChartColors,
  };
}

// ---------------------------------------------------------------------------
// Colour helpers

const HEX6 = /^#[0-9a-fA-F]{6}$/;
const HEX6_OR_8 = /^#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

const hex2 = (n: number) => n.toString(16).toUpperCase().padStart(2, "0");

/** Moves a #RRGGBB colour towards white (amount > 0) or black (amount < 0); other texts pass unchanged. */
export function shiftColor(color: string, amount: number): string {
  if (typeof color !== "string" || !HEX6.test(color)) return color;
  const a = Math.max(-1, Math.min(1, amount));
  let out = "#";
  for (let i = 1; i < 7; i += 2) {
    const c = parseInt(color.slice(i, i + 2), 16);
    const shifted = a >= 0 ? c + (255 - c) * a : c * (1 + a);
    out += hex2(Math.max(0, Math.min(255, Math.floor(shifted + 0.5))));
  }
  return out;
}

/** True for a #RRGGBB or #RRGGBBAA colour whose weighted brightness is above 150; false otherwise. */
export function isLightColor(color: string): boolean {
  if (typeof color !== "string" || !HEX6_OR_8.test(color)) return false;
  const r = parseInt(color.slice(1, 3), 16);
  const g = parseInt(color.slice(3, 5), 16);
  const b = parseInt(color.slice(5, 7), 16);
  return 0.299 * r + 0.587 * g + 0.114 * b > 150;
}

// ---------------------------------------------------------------------------
// Generation

function toneText(tone: Tone) {
  const light = tone === "light";
  return {
    textShadowEnabled: !light,
    textShadowColor: light ? "#00000044" : "#000000AA",
    textShadowBlur: light ? 1 : 1.5,
    textStrokeEnabled: light,
    textStrokeColor: light ? "#FFFFFF" : "#000000",
    textStrokeWidth: light ? 1 : 0.8,
    crosshairMarkerTextColor: light ? "#111827" : "#F8FAFC",
  };
}

const groupName = (g: ChartThemeSeed["group"]) => (g === "crypto" ? "Crypto" : "Game");

function seedId(seed: ChartThemeSeed, mode: Tone, index: number): string {
  return index === 0 ? mode : `${mode}-${seed.group}-${seed.key}`;
}

export function seedChartTheme(seed: ChartThemeSeed, mode: Tone, id: string): ChartTheme {
  const light = mode === "light";
  const bg = light ? "#FFFFFF" : seed.darkBg;
  const grid = light ? "#E8ECF3" : seed.darkGrid;
  const text = light ? "#111827" : seed.darkText;
  return {
    id,
    name: `${groupName(seed.group)} • ${seed.name} ${light ? "Light" : "Dark"}`,
    baseFontSize: 12,
    baseFontWeight: 600,
    fontFamily: CHART_FONT_FAMILY,
    visualDefaults: {
      clusterGradientEnabled: true,
      disableOpacityInGradient: false,
      clusterGradientColor2: bg,
      ...toneText(mode),
      crosshairColor: seed.pos,
      crosshairMarkerColor: seed.pos,
      crosshairMarkerTextColor: light ? "#111827" : "#F8FAFC",
    },
    colors: {
      background: bg,
      grid,
      scale: bg,
      scaleText: text,
      scaleDivider: grid,
      text,
      candleUpBg: seed.pos,
      candleUpBorder: seed.pos,
      candleUpShadow: `${seed.pos}CC`,
      candleDownBg: seed.neg,
      candleDownBorder: seed.neg,
      candleDownShadow: `${seed.neg}CC`,
      volume: seed.volume,
      trades: seed.trades,
      deltaPos: seed.pos,
      deltaNeg: seed.neg,
      bid: shiftColor(seed.pos, light ? -0.06 : 0.05),
      ask: shiftColor(seed.neg, light ? -0.04 : 0.04),
      strongBid: shiftColor(seed.pos, light ? -0.3 : -0.2),
      strongAsk: shiftColor(seed.neg, light ? -0.28 : -0.18),
      neutral: "#8B96A780",
      borderNeutral: light ? "#707A8A" : "#6A7488",
      profile: seed.profile,
      volumeArea: light ? "#4B638B33" : "#4B638B66",
      imbalance: seed.imbalance,
    },
  };
}

function titleCaseId(id: string): string {
  return id
    .split("-")
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(" ");
}

export function paletteChartTheme(source: ChartTheme, appTheme: NamedAppThemeId, id: string): ChartTheme {
  const p: AppThemePalette = APP_THEME_PALETTES[appTheme];
  const { crosshairMarkerTextColor, ...text } = toneText(p.tone);
  return {
    ...source,
    id,
    name: `${titleCaseId(appTheme)} • ${source.name.replace(/ (Dark|Light)$/, "")}`,
    visualDefaults: {
      ...source.visualDefaults,
      clusterGradientColor2: p.bg,
      ...text,
      crosshairMarkerTextColor,
    },
    colors: {
      ...source.colors,
      background: p.bg,
      scale: p.bg,
      grid: p.grid,
      scaleDivider: p.grid,
      text: p.text,
      scaleText: p.text,
      volumeArea: p.tone === "light" ? "#4B638B33" : "#4B638B66",
    },
  };
}

/** The moderate id of a source id: mod-dark-/mod-light- and the id without its tone prefix ("dark"/"light" give "base"). */
export function moderateId(sourceId: string, tone: Tone): string {
  let rest = sourceId;
  if (rest === "dark" || rest === "light") rest = "base";
  else if (rest.startsWith("dark-")) rest = rest.slice(5);
  else if (rest.startsWith("light-")) rest = rest.slice(6);
  return `mod-${tone}-${rest}`;
}

export function moderateChartTheme(source: ChartTheme, tone: Tone, sourceId = source.id): ChartTheme {
  const dark = tone === "dark";
  const bg = shiftColor(source.colors.background, dark ? 0.12 : -0.03);
  const grid = shiftColor(source.colors.grid, dark ? 0.18 : -0.06);
  const text = shiftColor(source.colors.text, dark ? 0.02 : -0.04);
  const va = source.colors.volumeArea;
  const eight = /^#[0-9a-fA-F]{8}$/.test(va);
  const volumeArea = dark ? (eight ? va : `${va}66`) : eight ? `${va.slice(0, 7)}33` : `${va}33`;
  return {
    ...source,
    id: moderateId(sourceId, tone),
    name: `MOD • ${source.name}`,
    visualDefaults: {
      ...source.visualDefaults,
      clusterGradientColor2: bg,
      textShadowEnabled: dark,
      textStrokeEnabled: !dark,
    },
    colors: { ...source.colors, background: bg, scale: bg, grid, scaleDivider: grid, text, scaleText: text, volumeArea },
  };
}

function buildCatalogue() {
  const [classicDark, classicLight, monoDark, monoLight] = ([0, 1, 2, 3] as const).map(baseTheme);
  const darkSeeds = CHART_THEME_SEEDS.map((s, i) => seedChartTheme(s, "dark", seedId(s, "dark", i)));
  const lightSeeds = CHART_THEME_SEEDS.map((s, i) => seedChartTheme(s, "light", seedId(s, "light", i)));

  const modDark = [
    moderateChartTheme(classicDark, "dark"),
    moderateChartTheme(monoDark, "dark", "dark-mono"),
    ...darkSeeds.map((t) => moderateChartTheme(t, "dark")),
  ];
  const modLight = [
    moderateChartTheme(classicLight, "light"),
    moderateChartTheme(monoLight, "light", "light-mono"),
    ...lightSeeds.map((t) => moderateChartTheme(t, "light")),
  ];

  const byApp: Record<string, string[]> = {
    dark: [classicDark, monoDark, ...darkSeeds].map((t) => t.id),
    light: [classicLight, monoLight, ...lightSeeds].map((t) => t.id),
    "moderate-dark": modDark.map((t) => t.id),
    "moderate-light": modLight.map((t) => t.id),
  };

  const named: ChartTheme[] = [];
  for (const a of NAMED_APP_THEMES) {
    const light = APP_THEME_PALETTES[a].tone === "light";
    const seeds = light ? lightSeeds : darkSeeds;
    const list = [
      paletteChartTheme(light ? classicLight : classicDark, a, `${a}-classic`),
      paletteChartTheme(light ? monoLight : monoDark, a, `${a}-mono`),
      ...seeds.map((t, i) => {
        const s = CHART_THEME_SEEDS[i];
        return paletteChartTheme(t, a, i === 0 ? `${a}-base` : `${a}-${s.group}-${s.key}`);
      }),
    ];
    byApp[a] = list.map((t) => t.id);
    named.push(...list);
  }

  const all = [classicDark, classicLight, monoDark, monoLight, ...modDark, ...modLight, ...darkSeeds, ...lightSeeds, ...named];
  return { all, byApp };
}

const catalogue = buildCatalogue();

export const chartThemes: readonly ChartTheme[] = catalogue.all;
export const chartThemeIdsByAppTheme: Readonly<Record<string, readonly string[]>> = catalogue.byApp;
const byId = new Map(chartThemes.map((t) => [t.id, t]));

export function getChartTheme(id: string | null | undefined): ChartTheme | undefined {
  return typeof id === "string" ? byId.get(id) : undefined;
}

export function isLightChartTheme(id: string | null | undefined): boolean {
  const t = getChartTheme(id);
  return !!t && isLightColor(t.colors.background);
}

export function getChartThemeVisualDefaults(id: string | null | undefined): ChartVisualDefaults | undefined {
  return getChartTheme(id)?.visualDefaults;
}

/** A chart theme id that belongs to the application theme: the given one when it fits, else the theme's fallback. */
export function chartThemeForAppTheme(id: string | null | undefined, appTheme: string): string {
  const known = typeof id === "string" && id !== "" && byId.has(id);
  if ((NAMED_APP_THEMES as readonly string[]).includes(appTheme)) {
    return known && id!.startsWith(`${appTheme}-`) ? id! : `${appTheme}-classic`;
  }
  if (appTheme === "moderate-dark") return known && id!.startsWith("mod-dark-") ? id! : "mod-dark-classic-dark";
  if (appTheme === "moderate-light") return known && id!.startsWith("mod-light-") ? id! : "mod-light-classic-light";
  const wantLight = appTheme === "light";
  if (
    known &&
    !id!.startsWith("mod-dark-") &&
    !id!.startsWith("mod-light-") &&
    !NAMED_APP_THEMES.some((a) => id!.startsWith(`${a}-`)) &&
    isLightChartTheme(id) === wantLight
  ) {
    return id!;
  }
  return wantLight ? "classic-light" : "classic-dark";
}

const BASE_LABEL_KEYS: Record<string, string> = {
  "classic-dark": "theme.classicDark",
  "classic-light": "theme.classicLight",
  "mono-dark": "theme.monoDark",
  "mono-light": "theme.monoLight",
};

export function chartThemeOptions(appTheme: string, t?: (key: string) => string): { value: string; label: string }[] {
  const ids = chartThemeIdsByAppTheme[appTheme] ?? chartThemeIdsByAppTheme.dark;
  return ids.map((id) => {
    const theme = byId.get(id)!;
    if (t) {
      if (BASE_LABEL_KEYS[id]) return { value: id, label: t(BASE_LABEL_KEYS[id]) };
      const m = /^mod-(dark|light)-(base|mono)$/.exec(id);
      if (m) {
        const base = m[2] === "base" ? `classic-${m[1]}` : `mono-${m[1]}`;
        return { value: id, label: `MOD • ${t(BASE_LABEL_KEYS[base])}` };
      }
    }
    return { value: id, label: theme.name };
  });
}
