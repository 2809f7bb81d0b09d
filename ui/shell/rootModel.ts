// Root-level rules kept apart from the component: configuration changes as the
// root accepts them, drawing style template events, theme and font attributes.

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
