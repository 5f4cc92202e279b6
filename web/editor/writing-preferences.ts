// What the writer can choose for the look of the text: the catalogues and the defaults.
import { cssFamilyName } from "../shell/faces";
import type { Theme } from "../shell/theme";

/** The writer's choice: the panel's working copy and the stored value. */
export interface WritingPreferences {
  fontId: string;
  /** Text size in CSS pixels, 14 to 28. */
  fontSize: number;
  /** Line spacing as a multiple of the size, 1.4 to 2. */
  lineHeight: number;
  readingWidth: string;
  /** The reading colour chosen for each theme. */
  palettes: Record<Theme, string>;
}

/**
 * One font of the catalogue: either installed by the system (Debian packages several) or
 * shipped by the page (fonts.css), whose file is fetched only when the font is chosen.
 */
export interface WritingFont {
  id: string;
  name: string;
  category: string;
  /** The family list used when the font can be drawn: its name, then `fallbackFamily`. */
  family: string;
  /**
   * The faces drawn in its place, in order: on Linux the metric-compatible stand-ins of the
   * Windows faces first, where Debian has them, and last the face Debian draws for the
   * generic family. The first one present is the one named to the user.
   */
  fallbackFaces: readonly string[];
  /** The family list used when it cannot: the fallback faces, then the generic family. */
  fallbackFamily: string;
  /** The generic family the availability test measures against. */
  genericFamily: string;
  /** True when the page ships the font rather than the system. */
  shipped: boolean;
}

/** One reading width; its position in `readingWidths` is the slider's value. */
export interface ReadingWidth {
  id: string;
  value: string;
}

/** One reading colour of a theme; the colour itself is the stylesheet's `--color-reading-{id}`. */
export interface ReadingPalette {
  id: string;
  name: string;
}

export const FONT_SIZE_MIN = 14;
export const FONT_SIZE_MAX = 28;
export const LINE_HEIGHT_MIN = 1.4;
export const LINE_HEIGHT_MAX = 2;

type Source = "system" | "shipped";

function font(
  id: string,
  name: string,
  category: string,
  source: Source,
  genericFamily: string,
  fallbackFaces: readonly string[],
): WritingFont {
  const fallbackFamily = [...fallbackFaces.map(cssFamilyName), genericFamily].join(", ");
  return {
    id,
    name,
    category,
    family: `${cssFamilyName(name)}, ${fallbackFamily}`,
    fallbackFaces,
    fallbackFamily,
    genericFamily,
    shipped: source === "shipped",
  };
}

// What Debian 12 draws for the generic families once its Noto and DejaVu fonts are installed.
const SERIF = "Noto Serif";
const SANS = "Noto Sans";
const MONO = "DejaVu Sans Mono";

/** The fifteen fonts, in the order of the font select. */
export const fontCatalogue: readonly WritingFont[] = [
  font("literata", "Literata", "Narration", "shipped", "serif", ["Georgia", SERIF]),
  font("lora", "Lora", "Narration", "shipped", "serif", ["Caladea", "Cambria", SERIF]),
  font("merriweather", "Merriweather", "Narration", "shipped", "serif", ["Constantia", SERIF]),
  font("source-serif-4", "Source Serif 4", "Manuscrit", "shipped", "serif", ["Caladea", "Cambria", SERIF]),
  font("eb-garamond", "EB Garamond", "Manuscrit", "system", "serif", ["Palatino Linotype", SERIF]),
  font("cormorant-garamond", "Cormorant Garamond", "Manuscrit", "shipped", "serif", ["Georgia", SERIF]),
  font("inter", "Inter", "Documentation", "system", "sans-serif", ["Segoe UI", SANS]),
  font("atkinson-hyperlegible", "Atkinson Hyperlegible", "Documentation", "shipped", "sans-serif", ["Liberation Sans", "Arial", SANS]),
  font("noto-sans", "Noto Sans", "Documentation", "system", "sans-serif", ["Verdana", "DejaVu Sans"]),
  font("jetbrains-mono", "JetBrains Mono", "Développement", "system", "monospace", ["Cascadia Code", MONO]),
  font("geist-mono", "Geist Mono", "Développement", "shipped", "monospace", ["Consolas", MONO]),
  font("fira-code", "Fira Code", "Développement", "system", "monospace", ["Liberation Mono", "Courier New", MONO]),
  font("lexend", "Lexend", "Composition", "shipped", "sans-serif", ["Trebuchet MS", SANS]),
  font("nunito", "Nunito", "Composition", "shipped", "sans-serif", ["Carlito", "Calibri", SANS]),
  font("source-sans-3", "Source Sans 3", "Composition", "shipped", "sans-serif", ["Liberation Sans", "Arial", SANS]),
];

/** The groups of the font select, in order, with the key of each group's label. */
export const fontCategories: ReadonlyArray<{ category: string; key: string }> = [
  { category: "Narration", key: "writing.category.narration" },
  { category: "Manuscrit", key: "writing.category.manuscript" },
  { category: "Documentation", key: "writing.category.documentation" },
  { category: "Développement", key: "writing.category.development" },
  { category: "Composition", key: "writing.category.composition" },
];

/** The four reading widths, narrowest first. */
export const readingWidths: readonly ReadingWidth[] = [
  { id: "narrow", value: "560px" },
  { id: "medium", value: "680px" },
  { id: "wide", value: "800px" },
  { id: "very-wide", value: "920px" },
];

/** The reading colours each theme offers, in order. */
export const readingPalettes: Readonly<Record<Theme, readonly ReadingPalette[]>> = {
  nuit: [
    { id: "classic", name: "Classique" },
    { id: "ivory", name: "Ivoire" },
    { id: "light-blue", name: "Bleu très clair" },
    { id: "soft-gray", name: "Gris doux" },
  ],
  aube: [
    { id: "anthracite", name: "Anthracite" },
    { id: "dark-gray", name: "Gris foncé" },
    { id: "dark-brown", name: "Brun foncé" },
  ],
};

/** The defaults; use `defaultPreferences()` for a copy that may be changed. */
export const defaultWritingPreferences: Readonly<WritingPreferences> = Object.freeze({
  fontId: "literata",
  fontSize: 18,
  lineHeight: 1.7,
  readingWidth: "medium",
  palettes: Object.freeze({ nuit: "classic", aube: "anthracite" }),
});

/** A fresh copy of the defaults. */
export function defaultPreferences(): WritingPreferences {
  return { ...defaultWritingPreferences, palettes: { ...defaultWritingPreferences.palettes } };
}

/** True for the id of a catalogue font. */
export function isKnownFont(value: unknown): value is string {
  return fontCatalogue.some((entry) => entry.id === value);
}

/** True for the id of a reading width. */
export function isKnownReadingWidth(value: unknown): value is string {
  return readingWidths.some((entry) => entry.id === value);
}

/** True when `value` is the id of one of `theme`'s reading colours. */
export function isKnownPalette(theme: Theme, value: unknown): value is string {
  return readingPalettes[theme].some((entry) => entry.id === value);
}
