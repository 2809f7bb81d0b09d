import { describe, expect, it } from "vitest";
import { createElement } from "react";
import { renderToString } from "react-dom/server";
import en from "./en.json";
import ru from "./ru.json";
import { I18nProvider, useI18n } from "./I18nProvider";
import { fillPlaceholders, makeTranslate, translate } from "./translate";

const RU_ONLY = ["deltaPlus", "deltaMinus", "trades", "bid", "ask", "strongBid", "strongAsk", "profile", "valueArea", "imbalance", "heatmap", "opacityPct", "solid", "dash", "dot"].map((n) => `appearance.${n}`);

describe("dictionaries", () => {
  const count = (d: Record<string, string>, ns: string) => Object.keys(d).filter((k) => k.split(".")[0] === ns).length;

  it.each([
    ["settings", 57, 57],
    ["watermark", 17, 17],
    ["ind", 411, 411],
    ["alerts", 52, 52],
    ["notif", 13, 13],
    ["toast", 5, 5],
    ["calendar", 19, 19],
    ["dom", 34, 34],
    ["alertCfg", 6, 6],
    ["toolbar", 97, 97],
    ["layout", 27, 27],
    ["theme", 4, 4],
    ["chartSettings", 82, 82],
    ["drawing", 25, 25],
    ["alert", 39, 39],
    ["alertDef", 25, 25],
    ["appearance", 81, 66],
    ["common", 3, 3],
    ["domFilter", 17, 17],
    ["chartError", 3, 3],
    ["drawLayer", 111, 111],
    ["symbolSearch", 14, 14],
    ["connector", 2, 2],
    ["indLabel", 50, 50],
    ["indPanel", 11, 11],
    ["indSettings", 12, 12],
    ["vpSettings", 69, 69],
    ["tpo", 4, 4],
    ["misc", 7, 7],
    ["chart", 4, 4],
    ["update", 9, 9],
    ["workspace", 19, 19],
    ["startup", 20, 20],
    ["conn", 6, 6],
    ["drop", 5, 5],
    ["liq", 4, 4],
    ["preset", 40, 40]
  ])("namespace %s holds %i Russian and %i English keys", (ns, nRu, nEn) => {
    expect(count(ru, ns)).toBe(nRu);
    expect(count(en, ns)).toBe(nEn);
  });

  it("English has Russian's keys less the fifteen Russian-only ones; no text is empty, marked up or broken", () => {
    expect(Object.keys(ru)).toHaveLength(1404);
    expect(Object.keys(en)).toHaveLength(1389);
    const missing = Object.keys(ru).filter((k) => !(k in en));
    expect(missing.sort()).toEqual([...RU_ONLY].sort());
    expect(Object.keys(en).every((k) => k in ru)).toBe(true);
    for (const d of [ru, en] as Record<string, string>[]) {
      for (const [k, v] of Object.entries(d)) {
        expect(v.trim(), k).not.toBe("");
        expect(v, k).not.toMatch(/<\/?[a-z][^>]*>|\n/i);
      }
    }
  });

  it("braces occur only in the keys that take placeholders", () => {
    const withPlaceholders = ["toolbar.apiTickWarning", "drawing.foundTabs", "drawing.noOtherTabs", "dom.iceberg", "conn.attempt", "update.downloading"];
    for (const d of [ru, en] as Record<string, string>[]) {
      const braced = Object.keys(d).filter((k) => /[{}]/.test(d[k]));
      expect(braced.sort()).toEqual([...withPlaceholders].sort());
    }
  });
});

describe("lookup", () => {
  it.each([
    ["en", "appearance.strongBid", "Сильный Bid"],
    ["en", "appearance.valueArea", "Зона стоимости"],
    ["en", "settings.langRu", "Русский"],
    ["ru", "settings.langEn", "English"],
    ["en", "indLabel.whaleRetailDelta", "Whale vs Retail"],
    ["en", "settings.title", "Application Settings"],
    ["ru", "settings.title", "Настройки приложения"],
    ["de", "settings.title", "Настройки приложения"],
    ["en", "no.such.key", "no.such.key"],
    ["ru", "toString", "toString"],
    ["en", "settings.cacheEntries", "Entries: "],
    ["ru", "settings.cacheEntries", "Записей: "],
  ])("%s %s -> %j", (lang, key, text) => {
    expect(translate(lang, key)).toBe(text);
  });

  it("every Russian-only key falls back to Russian under English", () => {
    const t = makeTranslate("en");
    for (const k of RU_ONLY) expect(t(k)).toBe((ru as Record<string, string>)[k]);
  });

  it("placeholders: every occurrence, plain values, names the text lacks change nothing", () => {
    const t = makeTranslate("en");
    expect(fillPlaceholders(t("toolbar.apiTickWarning"), { min: 5, current: 2 })).toBe(
      "API returns data with step ×5. Tick set to ×2, history will use ×5.",
    );
    expect(fillPlaceholders(makeTranslate("ru")("drawing.foundTabs"), { count: 1, symbol: "BTCUSDT" })).toBe("Найдено 1 вкладок с BTCUSDT");
    expect(fillPlaceholders(t("drawing.noOtherTabs"), { symbol: t("drawing.thisSymbol") })).toBe("No other tabs with this symbol");
    expect(fillPlaceholders(t("conn.attempt"), { n: 3, other: "x" })).toBe("Attempt 3...");
    expect(fillPlaceholders(t("update.downloading"), { pct: "<b>" })).toBe("Downloading… <b>%");
  });
});

describe("provider", () => {
  function Probe({ k }: { k: string }) {
    const { lang, t } = useI18n();
    return createElement("span", null, `${lang}:${t(k)}`);
  }

  it("outside a provider: Russian, and t returns the key", () => {
    expect(renderToString(createElement(Probe, { k: "settings.title" }))).toBe("<span>ru:settings.title</span>");
  });

  it("inside: the provider's language with fallbacks", () => {
    const html = renderToString(createElement(I18nProvider, { lang: "en" }, createElement(Probe, { k: "appearance.dot" })));
    expect(html).toBe("<span>en:Точки</span>");
  });
});
