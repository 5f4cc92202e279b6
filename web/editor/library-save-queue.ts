// What the document controller needs from the library save queue (the class `LibraryAutosave`
// in library/), and the stand-in used while the page has no library.

/** The library save queue's state, shown for every document without a path. */
export type LibrarySaveState = "dirty" | "saving" | "saved" | "error";

/** The library save queue as the document controller uses it. */
export interface LibrarySaveQueue {
  /** Calls `listener` at once with the current state and on every change; returns the remover. */
  subscribeSaveState(listener: (state: LibrarySaveState) => void): () => void;
  /** Forced save of the current document into the library; true when it was stored. */
  saveNow(): Promise<boolean>;
  /** Waits for every queued save; true when the last one succeeded. */
  flush(): Promise<boolean>;
}

/** The queue of a page without a library: nothing is ever stored there. */
export const noLibrary: LibrarySaveQueue = {
  subscribeSaveState(listener) {
    listener("dirty");
    return () => {};
  },
  saveNow: () => Promise.resolve(false),
  flush: () => Promise.resolve(true),
};
