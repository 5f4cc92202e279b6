// The two colour themes: the stored choice, the system preference on first start, and the
// buttons that show which theme is in force.
import { readStored, writeStored } from "./local-storage";

/** The page's theme ids: "aube" is light, "nuit" is dark. */
export type Theme = "aube" | "nuit";

const THEME_STORAGE_KEY = "talvo-theme";

/** True for the two theme ids. */
export function isTheme(value: unknown): value is Theme {
  return value === "aube" || value === "nuit";
}

/** The stored theme, else the one the system prefers. */
export function initialTheme(): Theme {
  const stored = readStoredTheme();
  if (stored) return stored;
  return prefersDark() ? "nuit" : "aube";
}

/** Applies `theme` to the page, stores it, marks the theme buttons and announces it. */
export function applyTheme(theme: Theme): void {
  document.documentElement.setAttribute("data-theme", theme);
  writeStored(THEME_STORAGE_KEY, theme);
  for (const button of document.querySelectorAll<HTMLElement>("[data-theme-option]")) {
    const active = button.dataset.themeOption === theme;
    button.classList.toggle("is-active", active);
    button.setAttribute("aria-pressed", String(active));
  }
  document.dispatchEvent(new CustomEvent("talvo:theme-change", { detail: { theme } }));
}

/** The theme on the root element, "nuit" (the stylesheet's default) when none is set. */
export function currentTheme(): Theme {
  const theme = document.documentElement.getAttribute("data-theme");
  return isTheme(theme) ? theme : "nuit";
}

function readStoredTheme(): Theme | null {
  const stored = readStored(THEME_STORAGE_KEY);
  return isTheme(stored) ? stored : null;
}

function prefersDark(): boolean {
  try {
    return typeof window.matchMedia === "function" && window.matchMedia("(prefers-color-scheme: dark)").matches;
  } catch {
    return false;
  }
}
