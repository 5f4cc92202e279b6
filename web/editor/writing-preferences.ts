// What the writer can choose for the look of the text: the catalogues and the defaults.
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

/** One font of the catalogue; fonts are never shipped, only used when the system has them. */
export interface WritingFont {
  id: string;
  name: string;
  category: string;
  /** The family list used when the font is installed. */
  family: string;
  /** The font named to the user when it is not. */
  fallbackName: string;
  /** The family list used when it is not. */
  fallbackFamily: string;
  /** The generic family the availability test measures against. */
  genericFamily: string;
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

function font(
  id: string,
  name: string,
  category: string,
  family: string,
  fallbackName: string,
  fallbackFamily: string,
  genericFamily: string,
): WritingFont {
  return { id, name, category, family, fallbackName, fallbackFamily, genericFamily };
}

/** The fifteen fonts, in the order of the font select. */
export const fontCatalogue: readonly WritingFont[] = [
  font("literata", "Literata", "Narration", "Literata, Georgia, serif", "Georgia", "Georgia, serif", "serif"),
  font("lora", "Lora", "Narration", "Lora, Cambria, serif", "Cambria", "Cambria, serif", "serif"),
  font("merriweather", "Merriweather", "Narration", "Merriweather, Constantia, serif", "Constantia", "Constantia, serif", "serif"),
  font("source-serif-4", "Source Serif 4", "Manuscrit", '"Source Serif 4", Cambria, serif', "Cambria", "Cambria, serif", "serif"),
  font("eb-garamond", "EB Garamond", "Manuscrit", '"EB Garamond", "Palatino Linotype", serif', "Palatino Linotype", '"Palatino Linotype", serif', "serif"),
  font("cormorant-garamond", "Cormorant Garamond", "Manuscrit", '"Cormorant Garamond", Georgia, serif', "Georgia", "Georgia, serif", "serif"),
  font("inter", "Inter", "Documentation", 'Inter, "Segoe UI", sans-serif', "Segoe UI", '"Segoe UI", sans-serif', "sans-serif"),
  font("atkinson-hyperlegible", "Atkinson Hyperlegible", "Documentation", '"Atkinson Hyperlegible", Arial, sans-serif', "Arial", "Arial, sans-serif", "sans-serif"),
  font("noto-sans", "Noto Sans", "Documentation", '"Noto Sans", Verdana, sans-serif', "Verdana", "Verdana, sans-serif", "sans-serif"),
  font("jetbrains-mono", "JetBrains Mono", "Développement", '"JetBrains Mono", "Cascadia Code", monospace', "Cascadia Code", '"Cascadia Code", monospace', "monospace"),
  font("geist-mono", "Geist Mono", "Développement", '"Geist Mono", Consolas, monospace', "Consolas", "Consolas, monospace", "monospace"),
  font("fira-code", "Fira Code", "Développement", '"Fira Code", "Courier New", monospace', "Courier New", '"Courier New", monospace', "monospace"),
  font("lexend", "Lexend", "Composition", 'Lexend, "Trebuchet MS", sans-serif', "Trebuchet MS", '"Trebuchet MS", sans-serif', "sans-serif"),
  font("nunito", "Nunito", "Composition", 'Nunito, Calibri, sans-serif', "Calibri", "Calibri, sans-serif", "sans-serif"),
  font("source-sans-3", "Source Sans 3", "Composition", '"Source Sans 3", Arial, sans-serif', "Arial", "Arial, sans-serif", "sans-serif"),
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
