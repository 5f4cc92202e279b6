// The writing card of the right panel: drives its controls and applies the choice as custom
// properties on the root element, where the editor, the preview and the export read it.
import { cancelAction, type AppDialog } from "../shell/app-dialog";
import { localeTag, onLocaleChange, translate } from "../shell/locale";
import { currentTheme } from "../shell/theme";
import { setText } from "../shell/dom-writes";
import { requireElement } from "../shell/elements";
import { cssFamilyName, faceDrawn, measuringContext } from "../shell/faces";
import {
  FONT_SIZE_MAX,
  FONT_SIZE_MIN,
  LINE_HEIGHT_MAX,
  LINE_HEIGHT_MIN,
  defaultPreferences,
  fontCatalogue,
  readingWidths,
  type WritingFont,
  type WritingPreferences,
} from "./writing-preferences";
import type { WritingPreferencesStore } from "./writing-preferences-store";

const MISSING_MESSAGE = "Élément de réglage d’écriture introuvable : ";

/** The writing settings card. */
export class WritingSettingsPanel {
  private preferences: WritingPreferences = defaultPreferences();
  private readonly availableFonts = new Map<string, boolean>();
  /** Shipped fonts whose file is being fetched, with the fetch's end. */
  private readonly loadingFonts = new Map<string, Promise<void>>();
  /** Fallback faces measured so far, by name: whether the system has each. */
  private readonly presentFaces = new Map<string, boolean>();
  private measuringContext: CanvasRenderingContext2D | null = null;
  private readonly panelFontSelect: HTMLSelectElement;
  private readonly panelFontStatus: HTMLElement;
  private readonly panelFontSizeInput: HTMLInputElement;
  private readonly panelLineHeightInput: HTMLInputElement;
  private readonly panelWidthInput: HTMLInputElement;
  private readonly resetButton: HTMLElement;

  constructor(
    private readonly store: WritingPreferencesStore,
    private readonly dialog: AppDialog,
    private readonly root: ParentNode = document,
  ) {
    this.panelFontSelect = requireElement(this.root, "[data-panel-writing-font]", MISSING_MESSAGE);
    this.panelFontStatus = requireElement(this.root, "[data-panel-font-status]", MISSING_MESSAGE);
    this.panelFontSizeInput = requireElement(this.root, "[data-panel-writing-font-size]", MISSING_MESSAGE);
    this.panelLineHeightInput = requireElement(this.root, "[data-panel-writing-line-height]", MISSING_MESSAGE);
    this.panelWidthInput = requireElement(this.root, "[data-panel-writing-width-range]", MISSING_MESSAGE);
    this.resetButton = requireElement(this.root, "[data-panel-writing-reset]", MISSING_MESSAGE);
  }

  /**
   * Loads the stored choice, binds the controls and applies without saving, the chosen font
   * measured (a shipped one fetched) so that the page's first frame shows its true status.
   * The other installed fonts are measured once `painted` (the page's first frame) resolves:
   * their font look-ups would hold that frame back. Resolves when the chosen font is known.
   */
  initialize(painted: Promise<unknown> = Promise.resolve()): Promise<void> {
    this.preferences = this.store.load();
    this.bindActions();
    onLocaleChange(() => this.applyAndRender(false));
    this.applyAndRender(false);
    void painted.then(() => this.measureRemainingFonts());
    return this.loadingFonts.get(this.preferences.fontId) ?? Promise.resolve();
  }

  /** Applies the working copy to the page and the card; writes it to the store when `save` is true. */
  applyAndRender(save = true): void {
    const prefs = this.preferences;
    const font = fontCatalogue.find((entry) => entry.id === prefs.fontId) ?? fontCatalogue[0];
    const width = readingWidths.find((entry) => entry.id === prefs.readingWidth) ?? readingWidths[1];
    const position = readingWidths.indexOf(width);
    const theme = currentTheme();
    const available = this.fontAvailable(font);
    const family = available === false ? font.fallbackFamily : font.family;

    const rootStyle = document.documentElement.style;
    rootStyle.setProperty("--writing-font-family", family);
    rootStyle.setProperty("--writing-font-size", `${prefs.fontSize}px`);
    rootStyle.setProperty("--writing-line-height", String(prefs.lineHeight));
    rootStyle.setProperty("--writing-reading-width", width.value);
    rootStyle.setProperty("--writing-text-color", `var(--color-reading-${prefs.palettes[theme]})`);

    if (save) this.store.save(prefs);

    this.panelFontSelect.value = font.id;
    this.panelFontSelect.style.fontFamily = family;
    setText(this.panelFontStatus, available === undefined ? "" : this.statusText(font, available));
    const shownSize = `${prefs.fontSize} px`;
    const shownLineHeight = new Intl.NumberFormat(localeTag(), { minimumFractionDigits: 1 }).format(prefs.lineHeight);
    const shownWidth = width.value.replace("px", " px");
    setSlider(this.panelFontSizeInput, prefs.fontSize, ((prefs.fontSize - FONT_SIZE_MIN) / (FONT_SIZE_MAX - FONT_SIZE_MIN)) * 100, shownSize);
    setSlider(
      this.panelLineHeightInput,
      prefs.lineHeight,
      ((prefs.lineHeight - LINE_HEIGHT_MIN) / (LINE_HEIGHT_MAX - LINE_HEIGHT_MIN)) * 100,
      shownLineHeight,
    );
    setSlider(this.panelWidthInput, position, (position / (readingWidths.length - 1)) * 100, shownWidth);

    requireElement(this.root, "[data-panel-font-size]", MISSING_MESSAGE).textContent = shownSize;
    requireElement(this.root, "[data-panel-line-height]", MISSING_MESSAGE).textContent = shownLineHeight;
    requireElement(this.root, "[data-panel-writing-width]", MISSING_MESSAGE).textContent = shownWidth;

    this.disable("[data-panel-font-decrease]", prefs.fontSize <= FONT_SIZE_MIN);
    this.disable("[data-panel-font-increase]", prefs.fontSize >= FONT_SIZE_MAX);
    this.disable("[data-panel-line-height-decrease]", prefs.lineHeight <= LINE_HEIGHT_MIN);
    this.disable("[data-panel-line-height-increase]", prefs.lineHeight >= LINE_HEIGHT_MAX);
    this.disable("[data-panel-width-decrease]", position === 0);
    this.disable("[data-panel-width-increase]", position === readingWidths.length - 1);

    for (const group of this.root.querySelectorAll<HTMLElement>("[data-panel-palette-group]")) {
      group.hidden = group.dataset.panelPaletteGroup !== theme;
    }
    for (const swatch of this.root.querySelectorAll<HTMLElement>("[data-panel-writing-palette]")) {
      const selected = swatch.dataset.panelPaletteTheme === theme && swatch.dataset.panelWritingPalette === prefs.palettes[theme];
      swatch.classList.toggle("is-selected", selected);
      swatch.setAttribute("aria-pressed", String(selected));
    }
    // Fetched once the card is drawn: a card that cannot be drawn stops start-up first.
    if (available === undefined) this.loadShippedFont(font);
  }

  /** Asks for confirmation, then removes the stored choice and shows the defaults. */
  async reset(): Promise<void> {
    const answer = await this.dialog.show({
      title: translate("writing.resetTitle"),
      message: translate("writing.resetMessage"),
      actions: [
        cancelAction(),
        { id: "reset", label: translate("writing.resetAction"), tone: "danger" },
      ],
    });
    if (answer !== "reset") return;
    this.preferences = this.store.reset();
    this.applyAndRender(false);
  }

  /**
   * Whether `font` can be drawn, known once per font; undefined while a shipped font's file
   * is being fetched. An installed font is measured when first asked for, each once and never
   * again. A shipped font
   * is fetched only when chosen (measuring it would fetch it) and counts as drawn once its
   * file has loaded.
   */
  private fontAvailable(font: WritingFont): boolean | undefined {
    const known = this.availableFonts.get(font.id);
    if (known !== undefined) return known;
    if (font.shipped) return undefined;
    const available = this.isFontAvailable(font.name, font.genericFamily);
    this.availableFonts.set(font.id, available);
    return available;
  }

  private measureRemainingFonts(): void {
    const next = fontCatalogue.find((font) => !font.shipped && !this.availableFonts.has(font.id));
    if (!next) return;
    setTimeout(() => {
      this.fontAvailable(next);
      this.measureRemainingFonts();
    }, 0);
  }

  /** Fetches a shipped font's regular face; a file that fails leaves the font's fallback in use. */
  private loadShippedFont(font: WritingFont): void {
    if (this.loadingFonts.has(font.id)) return;
    const loading = loadFontFace(font.name).then((loaded) => {
      this.loadingFonts.delete(font.id);
      this.availableFonts.set(font.id, loaded);
      this.applyAndRender(false);
    });
    this.loadingFonts.set(font.id, loading);
  }

  /**
   * True when text set in `name` measures differently from its generic family alone, or,
   * for the face that the generic family itself draws (or one as wide, as monospaced faces
   * mostly are), from a second generic family.
   */
  isFontAvailable(name: string, genericFamily: string): boolean {
    return this.measure(name, genericFamily) ?? false;
  }

  /** As `isFontAvailable`; undefined when no drawing context can be had. */
  private measure(name: string, genericFamily: string): boolean | undefined {
    this.measuringContext ??= measuringContext();
    return this.measuringContext ? faceDrawn(this.measuringContext, cssFamilyName(name), genericFamily) : undefined;
  }

  /**
   * The face drawn in place of `font`: the first of its fallback faces that the system has,
   * else the generic family. Without a drawing context nothing can be told, and the first
   * fallback face is named.
   */
  private drawnFallback(font: WritingFont): string {
    for (const face of font.fallbackFaces) {
      let present = this.presentFaces.get(face);
      if (present === undefined) {
        const measured = this.measure(face, font.genericFamily);
        if (measured === undefined) return font.fallbackFaces[0] ?? font.genericFamily;
        present = measured;
        this.presentFaces.set(face, present);
      }
      if (present) return face;
    }
    return font.genericFamily;
  }

  private statusText(font: WritingFont, available: boolean): string {
    return available ? translate("writing.available") : translate("writing.fallback", { name: this.drawnFallback(font) });
  }

  /** Binds the card's controls; the theme listener comes first. */
  bindActions(): void {
    document.addEventListener("talvo:theme-change", () => this.applyAndRender(false));
    this.panelFontSelect.addEventListener("change", () => this.change({ fontId: this.panelFontSelect.value }));
    this.panelFontSizeInput.addEventListener("input", () => this.change({ fontSize: Number(this.panelFontSizeInput.value) }));
    this.panelLineHeightInput.addEventListener("input", () => this.change({ lineHeight: Number(this.panelLineHeightInput.value) }));
    this.panelWidthInput.addEventListener("input", () => {
      this.change({ readingWidth: readingWidths[Number(this.panelWidthInput.value)]?.id ?? "medium" });
    });
    this.onClick("[data-panel-font-decrease]", () => ({ fontSize: Math.max(FONT_SIZE_MIN, this.preferences.fontSize - 1) }));
    this.onClick("[data-panel-font-increase]", () => ({ fontSize: Math.min(FONT_SIZE_MAX, this.preferences.fontSize + 1) }));
    this.onClick("[data-panel-line-height-decrease]", () => ({ lineHeight: stepLineHeight(this.preferences.lineHeight, -0.1) }));
    this.onClick("[data-panel-line-height-increase]", () => ({ lineHeight: stepLineHeight(this.preferences.lineHeight, 0.1) }));
    this.onClick("[data-panel-width-decrease]", () => ({ readingWidth: this.neighbourWidth(-1) }));
    this.onClick("[data-panel-width-increase]", () => ({ readingWidth: this.neighbourWidth(1) }));
    for (const swatch of this.root.querySelectorAll<HTMLElement>("[data-panel-writing-palette]")) {
      swatch.addEventListener("click", () => {
        const theme = swatch.dataset.panelPaletteTheme;
        const id = swatch.dataset.panelWritingPalette;
        if ((theme !== "nuit" && theme !== "aube") || !id) return;
        this.change({ palettes: { ...this.preferences.palettes, [theme]: id } });
      });
    }
    this.resetButton.addEventListener("click", () => void this.reset());
  }

  /** The element for `selector`; a missing one stops start-up. */

  private change(update: Partial<WritingPreferences>): void {
    this.preferences = { ...this.preferences, ...update };
    this.applyAndRender();
  }

  // Step buttons are looked up when clicked, so that a missing one fails at the first application.
  private onClick(selector: string, update: () => Partial<WritingPreferences>): void {
    this.root.querySelector(selector)?.addEventListener("click", () => this.change(update()));
  }

  private disable(selector: string, disabled: boolean): void {
    requireElement<HTMLButtonElement>(this.root, selector, MISSING_MESSAGE).disabled = disabled;
  }

  private neighbourWidth(step: number): string {
    const index = readingWidths.findIndex((entry) => entry.id === this.preferences.readingWidth);
    const from = index < 0 ? 1 : index;
    return readingWidths[Math.min(readingWidths.length - 1, Math.max(0, from + step))].id;
  }
}

/** Fetches the regular face of a shipped font; false when it cannot be had. */
async function loadFontFace(name: string): Promise<boolean> {
  try {
    const faces = await document.fonts.load(`16px ${cssFamilyName(name)}`);
    return faces.length > 0 && faces.every((face) => face.status === "loaded");
  } catch {
    return false;
  }
}

/** Sets a slider's position and its track; assistive technologies read `shown`, the value its output shows. */
function setSlider(slider: HTMLInputElement, value: number, progress: number, shown: string): void {
  slider.value = String(value);
  slider.style.setProperty("--range-progress", `${progress}%`);
  slider.setAttribute("aria-valuetext", shown);
}

function stepLineHeight(lineHeight: number, step: number): number {
  const rounded = Math.round((lineHeight + step) * 10) / 10;
  return Math.min(LINE_HEIGHT_MAX, Math.max(LINE_HEIGHT_MIN, rounded));
}
