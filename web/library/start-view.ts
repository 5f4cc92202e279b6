// The view the page starts in, and its one signal: `data-start-view` on the shell. It reads
// "pending" while the page is built and the start-up chain runs, then names the view the user
// sees first, "library" or "editor". The stylesheet keeps a pending shell undrawn, so the first
// frame drawn is already the start view; the test build's frame recorder and the end-to-end
// tests read the same attribute. The shell shows once the start-up chain has ended and the rest
// of what its first frame draws (the recent list, the chosen writing font) is in place.
import type { DocumentState } from "../editor/document-store";
import type { LibraryViewName } from "./library-view";

/** The signal's values. */
export type StartViewState = "pending" | LibraryViewName;

export const START_VIEW_ATTRIBUTE = "data-start-view";

/** The attribute as the layout is written with it. */
export const PENDING_START_VIEW = `${START_VIEW_ATTRIBUTE}="pending"`;

/** How long the shell stays undrawn at most while the native side has not answered. */
export const START_VIEW_WAIT_MS = 3000;

/**
 * The start view for the store as the save queue's start left it: the editor when it holds a
 * library document (the one open at the last close, or a migrated draft), else the library page.
 */
export function startViewFor(current: Pick<DocumentState, "libraryDocumentId">): LibraryViewName {
  return current.libraryDocumentId !== null ? "editor" : "library";
}

/** What the gate needs from the library page. */
export interface StartViewTarget {
  navigate(view: LibraryViewName): void;
  readonly view: LibraryViewName | null;
}

/**
 * Shows the shell once `ready` settles, in the view the chain chose. When the native side has
 * not answered within the wait, the shell shows the library page, the view of a store without
 * a library document, and takes the chain's choice when it ends. Resolves once the shell shows.
 */
export function showStartView(
  shell: HTMLElement | null,
  target: StartViewTarget,
  chain: Promise<unknown>,
  ready: Promise<unknown>,
): Promise<void> {
  return withinWait(ready).then((inTime) => {
    if (!inTime) {
      target.navigate("library");
      void chain.then(() => mark(shell, target));
    }
    mark(shell, target);
  });
}

/** Names the view on screen: the library page's choice, else the workspace, which shows by default. */
function mark(shell: HTMLElement | null, target: StartViewTarget): void {
  shell?.setAttribute(START_VIEW_ATTRIBUTE, target.view ?? "editor");
}

/** Resolves true when `work` settles within the wait, false when the wait ends first. */
function withinWait(work: Promise<unknown>): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => resolve(false), START_VIEW_WAIT_MS);
    const done = () => {
      clearTimeout(timer);
      resolve(true);
    };
    work.then(done, done);
  });
}
