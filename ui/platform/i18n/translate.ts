// Key lookup in the language dictionaries: the current language, then Russian, then the
// key itself. A language without a dictionary is looked up as Russian.
import en from "./en.json";
import ru from "./ru.json";

export type Lang = "ru" | "en";
export type Dictionary = Readonly<Record<string, string>>;
export type Translate = (key: string) => string;

export const dictionaries: Readonly<Record<string, Dictionary>> = { ru, en };

const has = (d: object, key: string) => Object.prototype.hasOwnProperty.call(d, key);

export function translate(lang: string, key: string): string {
  const d = has(dictionaries, lang) ? dictionaries[lang] : dictionaries.ru;
  if (has(d, key)) return d[key];
  if (has(dictionaries.ru, key)) return dictionaries.ru[key];
  return key;
}

export function makeTranslate(lang: string): Translate {
  return (key: string) => translate(lang, key);
}

/** Replaces every {name} of each value, in the order given, with the value's plain text; no escaping. */
export function fillPlaceholders(text: string, values: Record<string, string | number>): string {
  let out = text;
  for (const [name, value] of Object.entries(values)) out = out.split(`{${name}}`).join(String(value));
  return out;
}
