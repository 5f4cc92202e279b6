// The editor view bound to the store: the user's edits go into the store, a text put there by
// anything else into the view. The text lives in the store; the view holds CodeMirror's own
// state of it, and this binding keeps no text of its own.
import { translate } from "../shell/locale";
import { applyEdit, DocumentEditor } from "./document-editor";
import type { TextEdit } from "./document-counts";
import type { DocumentState, DocumentStore } from "./document-store";

/** Keeps the editor element's view and the store's text in step. */
export class EditorBinding {
  private readonly editor: DocumentEditor;
  /** The record whose text the view shows; null while it shows the empty text it starts with. */
  private shown: DocumentState | null = null;
  /** The user's edit while the store takes it, with the text it made. */
  private handing: { edit: TextEdit; text: string } | undefined = undefined;

  constructor(
    element: HTMLElement,
    private readonly store: DocumentStore,
  ) {
    this.editor = new DocumentEditor(element);
    this.renderLabels();
  }

  /**
   * The edit being handed to the store while its subscribers run, so that they can follow it
   * without reading the whole text; undefined for every other change.
   */
  get typed(): TextEdit | undefined {
    return this.handing?.edit;
  }

  /** Hands every edit the user makes to the store. */
  bind(): void {
    this.editor.onEdit((edit) => {
      const before = this.store.current.content;
      const text = applyEdit(before, edit);
      this.handing = { edit: { before, ...edit.change }, text };
      try {
        this.store.updateContent(text);
      } finally {
        this.handing = undefined;
      }
    });
  }

  /**
   * Shows `state`'s text unless the view shows it already: it came from the view, or only
   * other fields changed. Both are the same string as the store's then, so this compares
   * nothing long while typing.
   */
  show(state: DocumentState): void {
    const inView = this.handing?.text ?? this.shown?.content ?? "";
    this.shown = state;
    if (state.content !== inView) this.editor.replaceText(state.content);
  }

  /** Puts the keyboard focus in the text. */
  focus(): void {
    this.editor.focus();
  }

  /** Names the text and its placeholder in the page's language. */
  renderLabels(): void {
    this.editor.setLabels(translate("editor.content"), translate("editor.placeholder"));
  }
}
