// The workspace's keyboard shortcuts: Ctrl+S, Ctrl+Shift+S, Ctrl+N and Ctrl+O (or the Meta
// key), heard on the whole page, also while a dialog is open.
import { shortcutLetter } from "../shell/keys";

/** What the shortcuts run; each flow itself does nothing while another one runs. */
export interface DocumentShortcutActions {
  save: () => void;
  saveAs: () => void;
  newDocument: () => void;
  open: () => void;
}

/** Listens for the shortcuts on `target`; returns the function that stops listening. */
export function bindDocumentShortcuts(actions: DocumentShortcutActions, target: Document = document): () => void {
  const listener = (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    const key = shortcutLetter(event);
    const action =
      key === "s" ? (event.shiftKey ? actions.saveAs : actions.save) : key === "n" ? actions.newDocument : key === "o" ? actions.open : null;
    if (!action) return;
    event.preventDefault();
    action();
  };
  target.addEventListener("keydown", listener);
  return () => target.removeEventListener("keydown", listener);
}
