// Which key a keyboard event is for. WebKitGTK reports some keys without a `key` value
// (Shift+Tab arrives as key "Unidentified", code "Tab"), so the physical key counts too.

type NamedKey = "Tab" | "Escape" | "Enter";

const CODES: Record<NamedKey, readonly string[]> = {
  Tab: ["Tab"],
  Escape: ["Escape"],
  Enter: ["Enter", "NumpadEnter"],
};

/** True when the event is for the named key, by its `key` or, failing that, its `code`. */
export function isKey(event: KeyboardEvent, name: NamedKey): boolean {
  return event.key === name || CODES[name].includes(event.code);
}

/**
 * The lower-case Latin letter of a shortcut such as Ctrl+S: the typed letter when it is one,
 * else the letter of the physical key (an unidentified key, or a layout without Latin letters).
 */
export function shortcutLetter(event: KeyboardEvent): string | null {
  if (/^[a-z]$/i.test(event.key)) return event.key.toLowerCase();
  const match = /^Key([A-Z])$/.exec(event.code);
  return match ? match[1].toLowerCase() : null;
}
