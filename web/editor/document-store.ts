// The one open document of the page. Every component reads it here and changes it only
// through these operations; each change replaces the record and tells every subscriber.
import type { FileVersion, LibraryDocumentRecord, OpenedDocument, SavedDocument } from "./document-records";

/** The record of the open document. Never changed in place: every change makes a new one. */
export interface DocumentState {
  /** Id of the library document shown; null for a file and for a new document. */
  readonly libraryDocumentId: string | null;
  /** The name with its extension, such as "Sans titre.md"; a library document's title. */
  readonly name: string;
  /** The file's path as the native side answered it; null for new and library documents. */
  readonly path: string | null;
  /** The text in the editor. */
  readonly content: string;
  /** The text last known to be stored, in the file or in the library. */
  readonly savedContent: string;
  /** The file's version as of its last open, save or rename; null unless a file. */
  readonly version: FileVersion | null;
  /** When the document was last stored; null for a new document. */
  readonly lastSavedAt: Date | null;
}

/** Called with the current record at once and after every change. */
export type DocumentListener = (state: DocumentState) => void;

/** The library document fields `loadLibraryDocument` takes. */
export interface LibraryDocumentContent {
  id: string;
  title: string;
  content: string;
  updatedAt: string;
}

/** The name of a document that has none yet, in both languages. */
export const UNTITLED_NAME = "Sans titre.md";

/** The state a fresh store starts with and `createNew` restores. */
export const blankDocument: DocumentState = Object.freeze({
  libraryDocumentId: null,
  name: UNTITLED_NAME,
  path: null,
  content: "",
  savedContent: "",
  version: null,
  lastSavedAt: null,
});

/** The single source of truth for the open document; synchronous, no input or output. */
export class DocumentStore {
  private state: DocumentState = blankDocument;
  private documentGeneration = 0;
  private readonly listeners = new Set<DocumentListener>();

  /** The current record. */
  get current(): DocumentState {
    return this.state;
  }

  /**
   * Grows each time another document replaces the open one (new, template, open, library
   * open); changes of the open document leave it. A flow that waits compares it to know
   * whether its answer still belongs to the document it started on.
   */
  get generation(): number {
    return this.documentGeneration;
  }

  /** True exactly when the text differs from the last stored text. */
  get isDirty(): boolean {
    return this.state.content !== this.state.savedContent;
  }

  /** Adds `listener`, calls it at once with the current record; returns the function that removes it. */
  subscribe(listener: DocumentListener): () => void {
    this.listeners.add(listener);
    listener(this.state);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** A blank new document. */
  createNew(): void {
    this.documentGeneration++;
    this.replace(blankDocument);
  }

  /** A new document with this name and text; dirty unless the text is empty. */
  createFromTemplate(name: string, content: string): void {
    this.documentGeneration++;
    this.replace({ ...blankDocument, name, content });
  }

  /** A file just opened; nothing of the previous document survives. */
  load(document: OpenedDocument): void {
    this.documentGeneration++;
    this.replace({
      libraryDocumentId: null,
      name: document.name,
      path: document.path,
      content: document.content,
      savedContent: document.content,
      version: document.version,
      lastSavedAt: fromMillis(document.version.modifiedMillis),
    });
  }

  /** A library document just opened. */
  loadLibraryDocument(document: LibraryDocumentContent): void {
    this.documentGeneration++;
    this.replace({
      ...blankDocument,
      libraryDocumentId: document.id,
      name: document.title,
      content: document.content,
      savedContent: document.content,
      lastSavedAt: fromTimestamp(document.updatedAt),
    });
  }

  /**
   * A library save finished with `storedText`. Ignored when another library document is
   * open by now; a new document becomes the library document that was created from it.
   */
  markLibrarySaved(document: LibraryDocumentRecord, storedText: string): void {
    const id = this.state.libraryDocumentId;
    if (id !== null && id !== document.id) return;
    this.replace({
      ...this.state,
      libraryDocumentId: document.id,
      name: document.title,
      savedContent: storedText,
      lastSavedAt: fromTimestamp(document.updatedAt),
    });
  }

  /** A library rename finished; ignored unless that document is the open one. */
  markLibraryRenamed(document: LibraryDocumentRecord): void {
    if (this.state.libraryDocumentId !== document.id) return;
    this.replace({ ...this.state, name: document.title, lastSavedAt: fromTimestamp(document.updatedAt) });
  }

  /** The editor's text; nothing happens when it is unchanged. */
  updateContent(content: string): void {
    if (content === this.state.content) return;
    this.replace({ ...this.state, content });
  }

  /** A new name for a document that has no file; ignored for a file or an unchanged name. */
  renameProposed(name: string): void {
    if (name === this.state.name || this.state.path !== null) return;
    this.replace({ ...this.state, name });
  }

  /**
   * The file at `renamedPath` was renamed to `document`; the text and the dirty state stay as
   * they were. Ignored unless that file is still the open document.
   */
  markRenamed(renamedPath: string, document: SavedDocument): void {
    if (this.state.path !== renamedPath) return;
    this.replace({
      ...this.state,
      path: document.path,
      name: document.name,
      version: document.version,
      lastSavedAt: fromMillis(document.version.modifiedMillis),
    });
  }

  /**
   * A file save finished. `writtenText` is the text that was sent, so text typed while
   * the save was in flight stays unsaved.
   */
  markSaved(document: SavedDocument, writtenText: string): void {
    this.replace({
      ...this.state,
      libraryDocumentId: null,
      path: document.path,
      name: document.name,
      version: document.version,
      savedContent: writtenText,
      lastSavedAt: fromMillis(document.version.modifiedMillis),
    });
  }

  private replace(next: DocumentState): void {
    this.state = next;
    for (const listener of [...this.listeners]) {
      if (!this.listeners.has(listener)) continue;
      try {
        listener(this.state);
      } catch (error) {
        console.error(error);
      }
    }
  }
}

function fromMillis(millis: number): Date {
  return new Date(millis);
}

function fromTimestamp(text: string): Date | null {
  const millis = Date.parse(text);
  return Number.isNaN(millis) ? null : new Date(millis);
}
