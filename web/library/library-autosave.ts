// The library save queue: saves the open library document two seconds after the last change,
// creates a library document when the user saves a new one there, loads the active document
// at start-up, and lets the page wait for everything queued. Saves run one at a time.
import { setText } from "../shell/dom-writes";
import { translate } from "../shell/locale";
import type { DocumentState, DocumentStore } from "../editor/document-store";
import type { LibrarySaveQueue, LibrarySaveState } from "../editor/library-save-queue";
import type { RecoveryDraftStore } from "../editor/recovery-draft";
import { libraryAutosaveGateway, type LibraryAutosaveGateway } from "./library-autosave-gateway";
import type { LibraryDocumentPayload } from "./library-records";

/** The copy of the store state that one save works on. */
export interface LibrarySnapshot {
  libraryDocumentId: string | null;
  name: string;
  path: string | null;
  content: string;
  savedContent: string;
  /** The store's generation: which document this was, whatever its name. */
  generation: number;
}

/** Optional collaborators and switches of the save queue. */
export interface LibraryAutosaveOptions {
  gateway?: LibraryAutosaveGateway;
  /** When false every operation does nothing. */
  enabled?: boolean;
  /** Whether documents with a file path are saved too. */
  persistExternalFiles?: boolean;
  /** Whether new documents enter the library without being asked to. */
  createUnsavedDocuments?: boolean;
  /** The recovery draft; once the library holds the shown text, this page's draft of it goes. */
  drafts?: Pick<RecoveryDraftStore, "clear">;
  root?: ParentNode;
}

/** A save that failed after the user had left its document, waiting for the next flush. */
interface PendingRetry {
  snapshot: LibrarySnapshot;
  forced: boolean;
}

/** Time from the last change to the save. */
export const libraryAutosaveDelay = 2000;

/** The save queue of the library; one instance is built at start-up. */
export class LibraryAutosave implements LibrarySaveQueue {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private queue: Promise<boolean> = Promise.resolve(true);
  private previous: LibrarySnapshot | null = null;
  private initialized = false;
  private applyingSavedState = false;
  private saveState: LibrarySaveState = "dirty";
  private readonly saveStateListeners = new Set<(state: LibrarySaveState) => void>();
  /** Ids this queue's own creates answered: the only ids a later create may adopt. */
  private readonly createdIds = new Set<string>();
  private retries: PendingRetry[] = [];
  private readonly gateway: LibraryAutosaveGateway;
  private readonly enabled: boolean;
  private readonly persistExternalFiles: boolean;
  private readonly createUnsavedDocuments: boolean;
  private readonly status: HTMLElement | null;
  private readonly drafts: Pick<RecoveryDraftStore, "clear"> | null;
  /** The active document asked for ahead of `initialize`, which takes it instead of asking. */
  private activeAsked: Promise<LibraryDocumentPayload | null> | null = null;

  constructor(
    private readonly store: DocumentStore,
    options: LibraryAutosaveOptions = {},
  ) {
    this.gateway = options.gateway ?? libraryAutosaveGateway;
    this.enabled = options.enabled ?? true;
    this.persistExternalFiles = options.persistExternalFiles ?? false;
    this.createUnsavedDocuments = options.createUnsavedDocuments ?? false;
    this.drafts = options.drafts ?? null;
    this.status = (options.root ?? document).querySelector<HTMLElement>("[data-autosave-status]");
  }

  /**
   * Asks the library for its active document now, for `initialize` to take: the answer comes
   * back while the page is still busy. Only while nothing can change the answer before then.
   */
  askAhead(): void {
    if (!this.enabled || this.initialized || this.activeAsked) return;
    this.activeAsked = this.gateway.loadActive();
    // Its failure is `initialize`'s to handle, however late that takes the answer.
    this.activeAsked.catch(() => undefined);
  }

  /** Loads the active document, then follows the store; runs once. */
  async initialize(): Promise<void> {
    if (!this.enabled || this.initialized) return;
    this.initialized = true;
    let failed = false;
    try {
      const payload = await (this.activeAsked ?? this.gateway.loadActive());
      // The user may have started writing or opened something meanwhile: that stays.
      if (payload && this.holdsCleanNewDocument()) {
        const { document, content } = payload;
        this.store.loadLibraryDocument({ id: document.id, title: document.title, content, updatedAt: document.updatedAt });
      }
    } catch {
      failed = true;
      this.setStatus("autosave.paused");
    }
    this.previous = this.snapshot();
    this.store.subscribe((state) => this.handleState(state));
    if (failed) this.setSaveState("error");
    else this.setSaveState(this.isCleanLibraryDocument(this.store.current) ? "saved" : "dirty");
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") void this.flush();
    });
  }

  /** Calls `listener` at once with the current state and on every change; returns the remover. */
  subscribeSaveState(listener: (state: LibrarySaveState) => void): () => void {
    this.saveStateListeners.add(listener);
    listener(this.saveState);
    return () => {
      this.saveStateListeners.delete(listener);
    };
  }

  /** Waits for every queued save, the current document's included; true when the last one succeeded. */
  flush(): Promise<boolean> {
    if (!this.enabled) return Promise.resolve(true);
    this.cancelDelay();
    this.enqueueRetries();
    const snapshot = this.snapshot();
    if (!this.shouldPersist(snapshot, false)) return Promise.resolve(true);
    if (this.store.isDirty) return this.enqueue(snapshot, false);
    return this.queue;
  }

  /** A forced save of the current document, even unchanged; a new document enters the library. */
  saveNow(): Promise<boolean> {
    if (!this.enabled) return Promise.resolve(false);
    this.cancelDelay();
    const snapshot = this.snapshot();
    if (snapshot.path !== null) return Promise.resolve(false);
    this.enqueueRetries();
    return this.enqueue(snapshot, true);
  }

  /** The store subscriber. */
  handleState(state: DocumentState): void {
    const snapshot = this.snapshot(state);
    if (this.applyingSavedState) {
      this.previous = snapshot;
      return;
    }
    const left = this.previous;
    if (
      left &&
      left.libraryDocumentId !== snapshot.libraryDocumentId &&
      left.content !== left.savedContent &&
      this.shouldPersist(left, false)
    ) {
      // The document just left is saved with its own id, however it was left.
      void this.enqueue(left, false);
    }
    this.previous = snapshot;
    // What the store shows now supersedes an older failed save of the same document.
    if (snapshot.libraryDocumentId !== null) this.dropRetry(snapshot.libraryDocumentId);
    if (snapshot.content !== snapshot.savedContent || snapshot.libraryDocumentId === null) this.setSaveState("dirty");
    else if (this.isCleanLibraryDocument(state)) this.setSaveState("saved");
    if (!this.shouldPersist(snapshot, false)) {
      this.cancelDelay();
      return;
    }
    this.schedule();
  }

  private schedule(): void {
    this.cancelDelay();
    if (!this.shouldPersist(this.snapshot(), false) || !this.store.isDirty) return;
    this.timer = setTimeout(() => {
      this.timer = null;
      void this.enqueue(this.snapshot(), false);
    }, libraryAutosaveDelay);
  }

  private cancelDelay(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /** Chains one save behind the others; a failing step does not stop the ones behind it. */
  private enqueue(snapshot: LibrarySnapshot, forced: boolean): Promise<boolean> {
    this.queue = this.queue.then(() => this.persist(snapshot, forced)).catch(() => false);
    return this.queue;
  }

  /** Failed saves of documents the user has left go first, each in its own turn. */
  private enqueueRetries(): void {
    const pending = this.retries;
    this.retries = [];
    for (const retry of pending) void this.enqueue(retry.snapshot, retry.forced);
  }

  private dropRetry(documentId: string): void {
    this.retries = this.retries.filter((retry) => retry.snapshot.libraryDocumentId !== documentId);
  }

  private async persist(snapshot: LibrarySnapshot, forced: boolean): Promise<boolean> {
    if (!this.shouldPersist(snapshot, forced) || (!forced && snapshot.content === snapshot.savedContent)) return true;
    this.setStatus("autosave.saving");
    this.setSaveState("saving");
    const targetId = snapshot.libraryDocumentId ?? this.adoptableId(snapshot);
    try {
      const saved =
        targetId !== null
          ? await this.gateway.save({ documentId: targetId, content: snapshot.content })
          : await this.gateway.create({ title: snapshot.name, content: snapshot.content, templateType: null });
      if (targetId === null) this.createdIds.add(saved.id);
      if (this.showsSavedDocument(snapshot, targetId)) {
        this.applyingSavedState = true;
        try {
          this.store.markLibrarySaved(saved, snapshot.content);
        } finally {
          this.applyingSavedState = false;
        }
        if (this.store.isDirty) {
          this.setSaveState("dirty");
        } else {
          // Else the next start would move the file autosave's draft of this very text into a new document.
          this.drafts?.clear();
          this.setStatus("autosave.saved");
          this.setSaveState("saved");
        }
      } else {
        const current = this.store.current;
        this.setSaveState(this.store.isDirty || current.libraryDocumentId === null ? "dirty" : "saved");
      }
      return true;
    } catch {
      this.setStatus("autosave.paused");
      this.setSaveState("error");
      // Its text lives only here now: kept for the next flush or forced save.
      if (!this.showsSavedDocument(snapshot, targetId)) this.keepRetry({ snapshot, forced });
      return false;
    }
  }

  /**
   * The id a create for `snapshot` saves into instead: the store's, when an earlier create of
   * this queue gave it to this very document (same name) meanwhile.
   */
  private adoptableId(snapshot: LibrarySnapshot): string | null {
    const current = this.store.current;
    const id = current.libraryDocumentId;
    return id !== null && current.path === null && current.name === snapshot.name && this.createdIds.has(id) ? id : null;
  }

  /** Whether the store still shows the document that a save of `snapshot` into `targetId` wrote. */
  private showsSavedDocument(snapshot: LibrarySnapshot, targetId: string | null): boolean {
    const current = this.store.current;
    if (targetId !== null) return current.libraryDocumentId === targetId;
    // A new document of the same name made meanwhile is another document.
    return (
      current.libraryDocumentId === null &&
      current.path === null &&
      current.name === snapshot.name &&
      this.store.generation === snapshot.generation
    );
  }

  private keepRetry(retry: PendingRetry): void {
    const id = retry.snapshot.libraryDocumentId;
    if (id !== null) this.dropRetry(id);
    this.retries.push(retry);
  }

  private snapshot(state: DocumentState = this.store.current): LibrarySnapshot {
    const { libraryDocumentId, name, path, content, savedContent } = state;
    return { libraryDocumentId, name, path, content, savedContent, generation: this.store.generation };
  }

  private shouldPersist(snapshot: LibrarySnapshot, forced: boolean): boolean {
    if (snapshot.path !== null) return this.persistExternalFiles;
    if (snapshot.libraryDocumentId !== null) return true;
    return this.createUnsavedDocuments || forced;
  }

  private holdsCleanNewDocument(): boolean {
    const current = this.store.current;
    return current.libraryDocumentId === null && current.path === null && !this.store.isDirty;
  }

  private isCleanLibraryDocument(state: DocumentState): boolean {
    return state.libraryDocumentId !== null && state.path === null && state.content === state.savedContent;
  }

  private setSaveState(state: LibrarySaveState): void {
    if (state === this.saveState) return;
    this.saveState = state;
    for (const listener of [...this.saveStateListeners]) listener(state);
  }

  private setStatus(key: string): void {
    if (this.status) setText(this.status, translate(key));
  }
}
