import { createContext, useContext, useMemo, type ReactNode } from "react";
import { makeTranslate, type Translate } from "./translate";

export interface I18nValue {
  lang: string;
  t: Translate;
}

const outside: I18nValue = { lang: "ru", t: (key: string) => key };
const I18nContext = createContext<I18nValue>(outside);

/** Hands its subtree the language and a `t` that keeps its identity until the language changes. */
export function I18nProvider({ lang, children }: { lang: string; children?: ReactNode }) {
  const value = useMemo<I18nValue>(() => ({ lang, t: makeTranslate(lang) }), [lang]);
  return <I18nContext.Provider value={value}>{children}</I18nContext.Provider>;
}

export function useI18n(): I18nValue {
  return useContext(I18nContext);
}
