// Root-level rules kept apart from the component: configuration changes as the
// root accepts them, drawing style template events, theme and font attributes,
// and the publication of the latest prices.

import { normalizeAppTheme } from "./themes/appThemes";
import { DEFAULT_FONT_STACK, ensureUniqueTabLabels, type AppConfig } from "./config/configStore";
import { isObject } from "./config/storage";

export function acceptConfigChange(next: AppConfig): AppConfig {
  return { ...next, layoutMode: "dockable", tabs: ensureUniqueTabLabels(next.tabs) };
}

export function withStyleTemplateSaved(config: AppConfig, detail: unknown): AppConfig | null {
  if (!isObject(detail) || detail.id === undefined || detail.id === null) return null;
  const list = Array.isArray(config.drawingStyleTemplates) ? config.drawingStyleTemplates : [];
  return { ...config, drawingStyleTemplates: [...list, detail] };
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
