// The page's language: the current locale, its stored choice, lookups in the two string
// tables, and the in-place translation of keyed markup.
import { readStored, writeStored } from "./local-storage";
import { stringsEn, stringsFr } from "./strings";

/** The two languages of the page. */
export type Locale = "fr" | "en";

/** Values for the placeholders of a text, by placeholder name. */
export type TranslationValues = Readonly<Record<string, unknown>>;

type LocaleListener = (locale: Locale) => void;

const LOCALE_STORAGE_KEY = "talvo.locale.v1";
const TRANSLATED_ATTRIBUTES = ["aria-label", "title", "placeholder", "label"] as const;

let locale: Locale = loadLocale();
const listeners = new Set<LocaleListener>();

/** The stored choice: only the exact text "en" selects English. */
export function loadLocale(): Locale {
  return readStored(LOCALE_STORAGE_KEY) === "en" ? "en" : "fr";
}

/** The language in force. */
export function currentLocale(): Locale {
  return locale;
}

/** The tag used to format numbers and dates in the current language. */
export function localeTag(): "fr-CA" | "en-CA" {
  return locale === "en" ? "en-CA" : "fr-CA";
}

/** The text of `key` in the current language, its form chosen by `count` and its placeholders filled. */
export function translate(key: string, values: TranslationValues = {}): string {
  const table = locale === "en" ? stringsEn : stringsFr;
  let text = lookup(table, key) ?? lookup(stringsFr, key) ?? key;
  const count = typeof values.count === "number" ? values.count : undefined;
  if (text.includes("|")) {
    const forms = text.split("|");
    text = count === 1 ? forms[0] : forms[1];
  }
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (placeholder, name: string) => {
    if (name === "count" && count !== undefined) return formatCount(count);
    if (!Object.hasOwn(values, name)) return placeholder;
    const value = values[name];
    return value === undefined || value === null ? placeholder : String(value);
  });
}

/** Switches the language, stores it, re-translates the page and tells every subscriber. */
export function setLocale(requested: unknown): void {
  locale = requested === "en" ? "en" : "fr";
  writeStored(LOCALE_STORAGE_KEY, locale);
  applyTranslations();
  for (const listener of [...listeners]) {
    try {
      listener(locale);
    } catch (error) {
      console.error(error);
    }
  }
  document.dispatchEvent(new CustomEvent("talvo:locale-change", { detail: { locale } }));
}

/** Calls `listener` with the new locale on every switch; returns the function that removes it. */
export function onLocaleChange(listener: LocaleListener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Translates the keyed texts and attributes inside `root`; the page's `lang` always follows. */
export function applyTranslations(root: ParentNode = document): void {
  document.documentElement.setAttribute("lang", locale);
  for (const element of root.querySelectorAll<HTMLElement>("[data-i18n]")) {
    const key = element.dataset.i18n;
    if (key) element.textContent = translate(key);
  }
  for (const attribute of TRANSLATED_ATTRIBUTES) {
    const hook = `data-i18n-${attribute}`;
    for (const element of root.querySelectorAll(`[${hook}]`)) {
      const key = element.getAttribute(hook);
      if (key) element.setAttribute(attribute, translate(key));
    }
  }
}

function lookup(table: Readonly<Record<string, string>>, key: string): string | undefined {
  return Object.hasOwn(table, key) ? table[key] : undefined;
}

function formatCount(count: number): string {
  // fr-CA groups with U+00A0 here; some engines use U+202F, which the texts must not show.
  return new Intl.NumberFormat(localeTag()).format(count).replace(/\u202f/g, "\u00a0");
}
