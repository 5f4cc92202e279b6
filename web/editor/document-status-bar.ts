// The document's status texts: the status line and save dots, the last-save time, the word,
// character and line counts and the format label. Writes only what changed, since it runs on
// every keystroke.
import { setText } from "../shell/dom-writes";
import { localeTag, translate } from "../shell/locale";
import { DocumentCounter, type DocumentCounts, type TextEdit } from "./document-counts";
import { lastSaveText, lastSaveTooltip } from "./date-formats";
import type { DocumentState } from "./document-store";
import type { LibrarySaveState } from "./library-save-queue";

/** The elements the status bar writes. */
export interface StatusElements {
  status: HTMLElement;
  saveDots: readonly HTMLElement[];
  lastSave: HTMLElement;
  words: HTMLElement;
  characters: HTMLElement;
  lines: HTMLElement;
  format: HTMLElement;
}

/** What the save status depends on besides the document. */
export interface SaveStatus {
  dirty: boolean;
  fileSaving: boolean;
  librarySaveState: LibrarySaveState;
}

type Dot = "is-dirty" | "is-saving" | "is-error";

/** Renders the status texts of the open document. */
export class DocumentStatusBar {
  private readonly counter = new DocumentCounter();
  private counts: DocumentCounts | null = null;
  private countsLocale = "";
  private savedAtShown: { moment: Date | null; locale: string } | null = null;

  constructor(private readonly elements: StatusElements) {}

  /** Writes every status text for `state`. */
  render(state: DocumentState, save: SaveStatus): void {
    this.renderSaveStatus(state, save);
    this.renderLastSave(state.lastSavedAt);
    this.renderCounts(state.content);
    this.renderFormat(state.name);
  }

  /** Counts `text` without writing; `edit` is the edit that made it. */
  count(text: string, edit: TextEdit): void {
    this.counter.count(text, edit);
  }

  private renderSaveStatus(state: DocumentState, save: SaveStatus): void {
    let key: string;
    let dots: Dot[];
    if (state.path === null) {
      key = LIBRARY_STATUS_KEYS[save.librarySaveState];
      dots = LIBRARY_DOTS[save.librarySaveState];
    } else if (save.fileSaving) {
      key = "autosave.saving";
      dots = ["is-saving"];
    } else {
      key = save.dirty ? "editor.modified" : "editor.saved";
      dots = save.dirty ? ["is-dirty"] : [];
    }
    setText(this.elements.status, translate(key));
    for (const dot of this.elements.saveDots) {
      if (dot.classList.contains("is-unsaved")) dot.classList.remove("is-unsaved");
      for (const name of ALL_DOTS) dot.classList.toggle(name, dots.includes(name));
    }
  }

  private renderLastSave(moment: Date | null): void {
    const locale = localeTag();
    const shown = this.savedAtShown;
    if (shown && shown.locale === locale && shown.moment === moment) return;
    this.savedAtShown = { moment, locale };
    const element = this.elements.lastSave;
    if (moment === null) {
      element.textContent = "—";
      element.removeAttribute("datetime");
      element.removeAttribute("title");
      return;
    }
    element.textContent = lastSaveText(moment);
    element.setAttribute("datetime", moment.toISOString());
    element.setAttribute("title", lastSaveTooltip(moment));
  }

  private renderCounts(text: string): void {
    const locale = localeTag();
    const previous = this.counts;
    const next = this.counter.count(text);
    const relocalised = previous === null || locale !== this.countsLocale;
    this.counts = next;
    this.countsLocale = locale;
    if (relocalised || next.words !== previous.words) {
      setText(this.elements.words, translate("editor.words", { count: next.words }));
    }
    if (relocalised || next.characters !== previous.characters) {
      setText(this.elements.characters, translate("editor.characters", { count: next.characters }));
    }
    if (relocalised || next.lines !== previous.lines) {
      setText(this.elements.lines, translate("editor.lines", { count: next.lines }));
    }
  }

  private renderFormat(name: string): void {
    const dot = name.lastIndexOf(".");
    const extension = (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
    const [label, short] =
      extension === "txt"
        ? [translate("editor.text"), "TXT"]
        : extension === "md"
          ? ["Markdown", "MD"]
          : [translate("editor.document"), "DOC"];
    setText(this.elements.format, label);
    if (this.elements.format.dataset.shortLabel !== short) this.elements.format.dataset.shortLabel = short;
  }
}

const ALL_DOTS: readonly Dot[] = ["is-dirty", "is-saving", "is-error"];

const LIBRARY_STATUS_KEYS: Readonly<Record<LibrarySaveState, string>> = {
  saving: "autosave.saving",
  saved: "editor.saved",
  error: "autosave.paused",
  dirty: "editor.modified",
};

const LIBRARY_DOTS: Readonly<Record<LibrarySaveState, Dot[]>> = {
  saving: ["is-saving"],
  saved: [],
  error: ["is-error"],
  dirty: ["is-dirty"],
};
