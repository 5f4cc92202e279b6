// The editor's text view. The page's only user of CodeMirror: the rest of the page gives it
// a text, hears its edits and moves the focus, through this class alone.
import { Compartment, EditorState, type Extension, type Text } from "@codemirror/state";
import { EditorView, keymap, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { history, historyKeymap, insertNewline, standardKeymap } from "@codemirror/commands";

/** One piece of an edit: the units from `from` to `to` of the text before it became `insert`. */
export interface TextSplice {
  from: number;
  to: number;
  insert: string;
}

/**
 * One edit made in the editor, in UTF-16 code units of the text as it was before it (the
 * view's own text is CodeMirror's; the page's is the store's): `applyEdit` makes the new text.
 */
export interface EditorEdit {
  /** The pieces, in order, none overlapping. */
  splices: readonly TextSplice[];
  /** The one span the edit rewrote: from `from` to `to` in the text before, now to `end`. */
  change: { from: number; to: number; end: number };
}

type EditListener = (edit: EditorEdit) => void;

/**
 * The editor element's view: the text shown, the caret, the undo history and the keys.
 * The host keeps the card's look; the editable content inside it carries the accessible
 * name, the placeholder and the spell checking.
 */
export class DocumentEditor {
  private readonly view: EditorView;
  /**
   * The placeholder stands beside the editable content, not in it: a hint inside the first
   * line would be redrawn away under the first keystroke of a composition (a dead key),
   * and the composition's text would be lost to the editor.
   */
  private readonly placeholder: HTMLElement;
  private readonly labels = new Compartment();
  private readonly listeners = new Set<EditListener>();
  /** The line break the open text uses, so that it leaves the editor as it came in. */
  private lineBreak = "\n";

  constructor(readonly element: HTMLElement) {
    this.placeholder = document.createElement("div");
    this.placeholder.className = "document-editor-placeholder";
    this.placeholder.setAttribute("aria-hidden", "true");
    element.append(this.placeholder);
    this.view = new EditorView({ state: this.createState(""), parent: element });
    // The host stands for the editor: focusing it (a click beside the text, focus mode, the
    // display settings) puts the caret in the text.
    element.tabIndex = -1;
    element.addEventListener("focus", () => this.view.focus());
  }

  /**
   * Replaces the text from outside (an opened, new or loaded document): a fresh undo
   * history, the caret at the start and the view scrolled to the top. Raises no edit.
   */
  replaceText(text: string): void {
    this.lineBreak = lineBreakOf(text);
    this.view.setState(this.createState(text));
    this.scrollToTop();
    this.showPlaceholder(text.length === 0);
  }

  /**
   * Shows the top of the text, in the editor and in every box around it (the preview
   * shares the workspace's scroller). The view is told at once, as of a scroll by the
   * user: it hears of scrolls a frame late, and a focus before that would put back where
   * the last text was scrolled.
   */
  private scrollToTop(): void {
    for (let box: Element | null = this.view.scrollDOM; box; box = box.parentElement) {
      if (box.scrollTop !== 0) box.scrollTop = 0;
    }
    this.view.scrollDOM.dispatchEvent(new Event("scroll"));
  }

  /** Calls `listener` after every edit the user makes, once per edit. */
  onEdit(listener: EditListener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Puts the keyboard focus in the text. */
  focus(): void {
    this.view.focus();
    // The view marks itself focused a moment after the focus event; the frame drawn next
    // already shows it focused.
    if (this.view.hasFocus && !this.view.dom.classList.contains("cm-focused")) this.view.update([]);
  }

  /** Sets the accessible name and the placeholder, in the page's language. */
  setLabels(label: string, hint: string): void {
    this.placeholder.textContent = hint;
    this.view.dispatch({ effects: this.labels.reconfigure(labelExtension(label, hint)) });
  }

  private createState(text: string): EditorState {
    const current = this.view ? this.labels.get(this.view.state) : undefined;
    return EditorState.create({
      doc: text,
      extensions: [
        EditorState.lineSeparator.of(this.lineBreak),
        EditorState.tabSize.of(2),
        EditorView.lineWrapping,
        EditorView.contentAttributes.of({ spellcheck: "true" }),
        // Pasted or dropped text takes the document's line break.
        EditorView.clipboardInputFilter.of((text) => text.replace(/\r\n?|\n/g, this.lineBreak)),
        // Copy and cut without a selection do nothing, as in a plain text area.
        EditorView.domEventHandlers({ copy: (_event, view) => view.state.selection.main.empty, cut: (_event, view) => view.state.selection.main.empty }),
        caretResync,
        history(),
        // Enter breaks the line and nothing more, as a plain text area does.
        keymap.of([{ key: "Enter", run: insertNewline, shift: insertNewline }, ...historyKeymap, ...standardKeymap]),
        this.labels.of(current ?? []),
        EditorView.updateListener.of((update) => this.onUpdate(update)),
      ],
    });
  }

  private showPlaceholder(shown: boolean): void {
    if (this.placeholder.hidden === shown) this.placeholder.hidden = !shown;
  }

  private onUpdate(update: ViewUpdate): void {
    if (!update.docChanged) return;
    this.showPlaceholder(update.state.doc.length === 0);
    const edit = { splices: splicesOf(update, this.lineBreak), change: changedSpan(update, this.lineBreak) };
    for (const listener of [...this.listeners]) listener(edit);
  }
}

/** The text `edit` makes of `before`, spliced: typing in a long text copies nothing whole. */
export function applyEdit(before: string, edit: EditorEdit): string {
  let text = "";
  let copied = 0;
  for (const { from, to, insert } of edit.splices) {
    text += before.slice(copied, from) + insert;
    copied = to;
  }
  return text + before.slice(copied);
}

/**
 * WebKit ties its caret to the node it stands beside. When the view redraws a long line with
 * another part of it hidden, it moves that node and the caret with it, while getSelection
 * still reports the offsets the view wrote, which the view then takes as already in place:
 * typed text would land where the node went (at the other end of the line). Setting the
 * reported selection again puts the caret back where the view believes it is.
 */
const caretResync = ViewPlugin.fromClass(
  class {
    update(update: ViewUpdate): void {
      if (update.viewportMoved && hasCaret(update.view)) update.view.requestMeasure(resyncCaret);
    }
  },
);

/**
 * Whether the caret is the editor's to set: its content holds the focus (the window itself
 * may not, as under automation) and no composition is under way.
 */
function hasCaret(view: EditorView): boolean {
  return document.activeElement === view.contentDOM && !view.composing;
}

const resyncCaret = {
  key: "caret-resync",
  read: () => null,
  write: (_measured: null, view: EditorView) => {
    const selection = document.getSelection();
    const { anchorNode, focusNode } = selection ?? {};
    if (!selection || !anchorNode || !focusNode || !hasCaret(view)) return;
    if (!view.contentDOM.contains(anchorNode) || !view.contentDOM.contains(focusNode)) return;
    selection.setBaseAndExtent(anchorNode, selection.anchorOffset, focusNode, selection.focusOffset);
  },
};

function labelExtension(label: string, hint: string): Extension {
  return EditorView.contentAttributes.of({ "aria-label": label, "aria-placeholder": hint });
}

/** The line break of a text: its first one, a line feed when it has none. */
function lineBreakOf(text: string): string {
  const at = text.search(/[\r\n]/);
  if (at < 0 || text[at] === "\n") return "\n";
  return text[at + 1] === "\n" ? "\r\n" : "\r";
}

/** The offset in the text of a position of the view, whose line breaks count one each. */
function offsetIn(doc: Text, position: number, lineBreak: string): number {
  if (lineBreak.length === 1) return position;
  return position + (doc.lineAt(position).number - 1) * (lineBreak.length - 1);
}

/** The one span that covers every change of the update, in offsets of the texts. */
function changedSpan(update: ViewUpdate, lineBreak: string): EditorEdit["change"] {
  let first = -1;
  let lastOld = 0;
  let lastNew = 0;
  update.changes.iterChangedRanges((fromA, toA, _fromB, toB) => {
    if (first < 0) first = fromA;
    lastOld = toA;
    lastNew = toB;
  });
  const from = offsetIn(update.startState.doc, Math.max(first, 0), lineBreak);
  return { from, to: offsetIn(update.startState.doc, lastOld, lineBreak), end: offsetIn(update.state.doc, lastNew, lineBreak) };
}

/** The changes of the update as splices of the text before it. */
function splicesOf(update: ViewUpdate, lineBreak: string): TextSplice[] {
  const before = update.startState.doc;
  const splices: TextSplice[] = [];
  update.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    splices.push({
      from: offsetIn(before, fromA, lineBreak),
      to: offsetIn(before, toA, lineBreak),
      insert: inserted.sliceString(0, inserted.length, lineBreak),
    });
  });
  return splices;
}
