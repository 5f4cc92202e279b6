// For unit tests: the editor element driven through its DOM, as the browser's own typing does.
import { EditorView } from "@codemirror/view";

/** The editable content of the editor element inside `root`. */
export function editorContent(root: ParentNode = document): HTMLElement {
  const content = root.querySelector<HTMLElement>("[data-document-editor] [contenteditable]");
  if (!content) throw new Error("no editable content in the editor element");
  return content;
}

/** The editor's view inside `root`, for tests that set or read its selection. */
export function editorView(root: ParentNode = document): EditorView {
  const view = EditorView.findFromDOM(editorContent(root));
  if (!view) throw new Error("no view behind the editor element");
  return view;
}

/** The lines the editor shows, joined with line feeds (a short text shows whole). */
export function shownText(root: ParentNode = document): string {
  return [...editorContent(root).querySelectorAll(".cm-line")].map((line) => line.textContent).join("\n");
}

/**
 * Types `typed` (no line breaks) at the end of the shown line `line` (0 for the first) by
 * changing the line's text in the DOM, then waits until the editor has read the change.
 */
export async function typeInLine(typed: string, line = 0, root: ParentNode = document): Promise<void> {
  const element = editorContent(root).querySelectorAll(".cm-line")[line];
  if (!element) throw new Error(`no line ${line}`);
  const textNode = [...element.childNodes].find((node) => node.nodeType === Node.TEXT_NODE);
  if (textNode) textNode.nodeValue = (textNode.nodeValue ?? "") + typed;
  else {
    element.textContent = typed;
  }
  await new Promise((resolve) => setTimeout(resolve, 0));
}

/** Presses a key with Ctrl in the editor's content, as a shortcut of the keyboard. */
export function pressCtrl(key: string, options: { shift?: boolean } = {}, root: ParentNode = document): KeyboardEvent {
  const event = new KeyboardEvent("keydown", {
    key,
    code: `Key${key.toUpperCase()}`,
    ctrlKey: true,
    shiftKey: options.shift ?? false,
    bubbles: true,
    cancelable: true,
  });
  editorContent(root).dispatchEvent(event);
  return event;
}

/** Resolves after the next animation frame, when the status texts of a keystroke are written. */
export function nextFrame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}
