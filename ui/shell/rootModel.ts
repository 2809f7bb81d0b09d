// Root-level rules kept apart from the component: configuration changes as the
// root accepts them, drawing style template events, theme and font attributes,
// the chart themes kept in tune with the application theme, and the publication
// of the latest prices.

import { appThemeTone, normalizeAppTheme } from "../platform/themes/appThemes";
import { chartThemeForAppTheme, isLightColor } from "../platform/themes/chartThemes";
import { ensureUniqueTabLabels } from "../config/tabs";
import { DEFAULT_FONT_STACK, type AppConfig, type DrawingStyleTemplate } from "../config/schema";
import { isObject } from "../platform/values";

export function acceptConfigChange(next: AppConfig): AppConfig {
  return { ...next, layoutMode: "dockable", tabs: ensureUniqueTabLabels(next.tabs) };
}

export function withStyleTemplateSaved(config: AppConfig, detail: unknown): AppConfig | null {
  if (!isObject(detail) || detail.id === undefined || detail.id === null) return null;
  const list = Array.isArray(config.drawingStyleTemplates) ? config.drawingStyleTemplates : [];
  // the drawing layer raises the event with a whole template; only its id is checked here
  return { ...config, drawingStyleTemplates: [...list, detail as DrawingStyleTemplate] };
}

export function withStyleTemplateDeleted(config: AppConfig, detail: unknown): AppConfig | null {
  if (detail === undefined || detail === null) return null;
  const list = Array.isArray(config.drawingStyleTemplates) ? config.drawingStyleTemplates : [];
  return { ...config, drawingStyleTemplates: list.filter((t) => !(isObject(t) && t.id === detail)) };
}

export function applyThemeAndFont(root: HTMLElement, config: AppConfig): void {
  root.setAttribute("data-theme", normalizeAppTheme(config.appTheme));
  const font = typeof config.appFontFamily === "string" && config.appFontFamily.trim() ? config.appFontFamily : DEFAULT_FONT_STACK;
  root.style.setProperty("--app-font-family", font);
}

const HEX_COLOR = /^#(?:[0-9a-fA-F]{6}|[0-9a-fA-F]{8})$/;

/**
 * The configuration with every chart theme fitting the application theme: the
 * record's own chart theme, each tab's theme, and no tab background override
 * whose lightness contradicts the theme's tone. Null when everything already fits.
 */
export function withCoherentThemes(config: AppConfig): AppConfig | null {
  const app = normalizeAppTheme(config.appTheme);
  const tone = appThemeTone(app);
  const own = typeof config.themeId === "string" ? config.themeId : "";
  const chart = chartThemeForAppTheme(own || tone, app);
  let changed = false;
  const tabs = config.tabs.map((tab) => {
    const visual = isObject(tab.presetConfig) ? tab.presetConfig : {};
    const themeId = typeof visual.themeId === "string" ? visual.themeId : "";
    const wanted = chartThemeForAppTheme(themeId || chart, app);
    const overrides = isObject(visual.colorOverrides) ? visual.colorOverrides : {};
    const bg = overrides.background;
    const drop = typeof bg === "string" && HEX_COLOR.test(bg) && isLightColor(bg) !== (tone === "light");
    if (themeId === wanted && !drop) return tab;
    changed = true;
    const presetConfig: Record<string, unknown> = { ...visual, themeId: wanted };
    if (drop) {
      const { background: _dropped, ...rest } = overrides;
      presetConfig.colorOverrides = rest;
    }
    return { ...tab, presetConfig };
  });
  if (!changed && own === chart) return null;
  return { ...config, themeId: chart, tabs: changed ? tabs : config.tabs };
}

export const PRICE_PUBLISH_MS = 2000;

/**
 * Keeps the latest price of every symbol without a redraw and publishes a copy
 * at most once per PRICE_PUBLISH_MS, the first change after a publication
 * scheduling the next one.
 */
export class PricePublisher {
  latest: Record<string, number> = {};
  private pending: ReturnType<typeof setTimeout> | null = null;

  constructor(private readonly publish: (prices: Record<string, number>) => void) {}

  report(symbol: string, price: number): void {
    if (this.latest[symbol] === price) return;
    this.latest = { ...this.latest, [symbol]: price };
    if (this.pending !== null) return;
    this.pending = setTimeout(() => {
      this.pending = null;
      this.publish({ ...this.latest });
    }, PRICE_PUBLISH_MS);
  }

  stop(): void {
    if (this.pending !== null) clearTimeout(this.pending);
    this.pending = null;
  }
}
