// The document's status texts: the status line and save dots, the last-save time, the word,
// character and line counts and the format label. Writes only what changed, since it runs on
// every keystroke, and a keystroke's in the frame after the typed text.
import { setText } from "../shell/dom-writes";
import { requireElement } from "../shell/elements";
import { localeTag, translate } from "../shell/locale";
import { DocumentCounter, type DocumentCounts, type TextEdit } from "./document-counts";
import { lastSaveText, lastSaveTooltip } from "./date-formats";
import type { DocumentState } from "./document-store";
import type { LibrarySaveState } from "./library-save-queue";
import { fitStatusBar } from "./status-bar-fit";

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

/**
 * The status texts of the layout inside `root`, the bar fitted to its width; a missing text
 * stops start-up with `missing` followed by its selector.
 */
export function findStatusBar(root: ParentNode, missing: string): DocumentStatusBar {
  const find = (selector: string) => requireElement(root, selector, missing);
  const bar = new DocumentStatusBar({
    status: find("[data-document-status]"),
    lastSave: find("[data-last-save-time]"),
    words: find("[data-word-count]"),
    characters: find("[data-character-count]"),
    lines: find("[data-line-count]"),
    format: find("[data-document-format]"),
    saveDots: [...root.querySelectorAll<HTMLElement>("[data-document-save-dot]")],
  });
  const element = root.querySelector<HTMLElement>(".statusbar");
  if (element) fitStatusBar(element);
  return bar;
}

/** Renders the status texts of the open document. */
export class DocumentStatusBar {
  private readonly counter = new DocumentCounter();
  private counts: DocumentCounts | null = null;
  private countsLocale = "";
  private savedAtShown: { moment: Date | null; locale: string } | null = null;
  /** The frame that will write a keystroke's status, and what it writes. */
  private frame: number | null = null;
  private typedState: { state: DocumentState; save: SaveStatus } | null = null;

  constructor(private readonly elements: StatusElements) {}

  /** Writes every status text for `state` now. */
  render(state: DocumentState, save: SaveStatus): void {
    if (this.frame !== null) cancelAnimationFrame(this.frame);
    this.frame = null;
    this.typedState = null;
    this.renderSaveStatus(state, save);
    this.renderLastSave(state.lastSavedAt);
    this.renderCounts(state.content);
    this.renderFormat(state.name);
  }

  /**
   * A keystroke made `state`: counts at once, around `edit`, and writes at most once per
   * frame, in the frame after the one that shows the typed text: drawn together, the line
   * and the status bar far below it are repainted as one rectangle spanning both.
   */
  typed(state: DocumentState, save: SaveStatus, edit: TextEdit): void {
    this.counter.count(state.content, edit);
    this.typedState = { state, save };
    this.frame ??= requestAnimationFrame(() => {
      this.frame = requestAnimationFrame(() => {
        const typed = this.typedState;
        if (typed) this.render(typed.state, typed.save);
      });
    });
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
