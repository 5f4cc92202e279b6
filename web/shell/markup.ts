// Helpers for the fixed markup of the layout: keyed texts written in French, translated in
// place by the locale engine once mounted. User texts never pass through here.
import { stringsFr } from "./strings";

/** An element whose whole text is the key's French text, marked for translation. */
export function text(tag: string, key: string, attributes = ""): string {
  const space = attributes ? ` ${attributes}` : "";
  return `<${tag}${space} data-i18n="${key}">${escapeMarkup(french(key))}</${tag}>`;
}

/** An attribute holding the key's French text, marked for translation. */
export function label(attribute: string, key: string): string {
  return `${attribute}="${escapeMarkup(french(key))}" data-i18n-${attribute}="${key}"`;
}

/** Escapes the characters that are special in markup text and attribute values. */
export function escapeMarkup(value: string): string {
  return value.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

function french(key: string): string {
  return stringsFr[key] ?? key;
}
