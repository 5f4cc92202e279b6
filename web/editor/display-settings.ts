// The display card: shows or hides the status bar's counters and swaps the editor for the
// rendered preview.
import { onLocaleChange } from "../shell/locale";
import { requireElement } from "../shell/elements";
import type { DocumentStore } from "./document-store";
import type { DisplayPreferences, DisplayPreferencesStore } from "./display-preferences-store";
import { renderMarkdownPreview } from "./markdown-preview";

type DisplayField = keyof DisplayPreferences;

const COUNTERS: ReadonlyArray<[DisplayField, string]> = [
  ["wordCount", "[data-word-count]"],
  ["characterCount", "[data-character-count]"],
  ["lineCount", "[data-line-count]"],
];
const MISSING_MESSAGE = "Élément d’affichage introuvable : ";

/** Applies the display preferences and keeps the preview in step with the document. */
export class DisplaySettingsController {
  private preferences: DisplayPreferences;
  private readonly editor: HTMLElement;
  private readonly preview: HTMLElement;

  constructor(
    private readonly store: DisplayPreferencesStore,
    private readonly documents: DocumentStore,
    private readonly root: ParentNode = document,
  ) {
    this.preferences = store.load();
    this.editor = requireElement(this.root, "[data-document-editor]", MISSING_MESSAGE);
    this.preview = requireElement(this.root, "[data-markdown-preview]", MISSING_MESSAGE);
  }

  /**
   * Binds the switches, follows the document and the language, and applies; the text area
   * takes the focus once `shown` (the page's start view) resolves: focusing it earlier would
   * lay out an editor that the start view may not show.
   */
  initialize(shown: Promise<unknown> = Promise.resolve()): void {
    for (const button of this.root.querySelectorAll<HTMLElement>("[data-display-setting]")) {
      button.addEventListener("click", () => {
        const field = button.dataset.displaySetting;
        if (!isField(field)) return;
        this.preferences = { ...this.preferences, [field]: !this.preferences[field] };
        this.store.save(this.preferences);
        this.apply();
      });
    }
    this.documents.subscribe((state) => {
      if (this.preferences.markdownPreview) renderMarkdownPreview(this.preview, state.content);
    });
    onLocaleChange(() => this.apply());
    this.apply(false);
    void shown.then(() => {
      if (!this.preferences.markdownPreview) this.editor.focus();
    });
  }

  /** Shows the current preferences: counters, switches, and the text area (focused unless `focus` is false) or the preview. */
  apply(focus = true): void {
    const prefs = this.preferences;
    for (const [field, selector] of COUNTERS) requireElement(this.root, selector, MISSING_MESSAGE).hidden = !prefs[field];
    for (const button of this.root.querySelectorAll<HTMLElement>("[data-display-setting]")) {
      const field = button.dataset.displaySetting;
      const on = isField(field) && prefs[field];
      button.classList.toggle("is-on", on);
      button.setAttribute("aria-checked", String(on));
    }
    this.editor.hidden = prefs.markdownPreview;
    this.preview.hidden = !prefs.markdownPreview;
    if (prefs.markdownPreview) renderMarkdownPreview(this.preview, this.documents.current.content);
    else if (focus) this.editor.focus();
  }

  /** The element for `selector`; a missing one is an error. */
}

function isField(value: unknown): value is DisplayField {
  return value === "wordCount" || value === "characterCount" || value === "lineCount" || value === "markdownPreview";
}
