// At most one recovery draft, the unsaved text of the open document, kept in local storage
// until the library's start-up migration takes it.
import { pageStorage, readStoredJson, removeStored, type StorageSource } from "../shell/local-storage";

/** The stored draft. */
export interface RecoveryDraft {
  name: string;
  content: string;
  /** UTC moment of writing, ISO 8601 with milliseconds and "Z", like the library's timestamps. */
  savedAt: string;
}

/** The document fields a draft is made of. */
export interface DraftSource {
  name: string;
  content: string;
}

/** The local-storage key of the draft. */
export const RECOVERY_DRAFT_KEY = "talvo.recovery-draft.v1";

/** Reads, writes and removes the one recovery draft. */
export class RecoveryDraftStore {
  /** The last draft this page wrote; only that one is ever removed by `clear`. */
  private written: RecoveryDraft | null = null;

  constructor(
    private readonly storage: StorageSource = pageStorage,
    private readonly now: () => Date = () => new Date(),
  ) {}

  /** The stored draft when it is valid; null otherwise. An invalid value is left in storage. */
  loadForMigration(): RecoveryDraft | null {
    return asDraft(readStoredJson(RECOVERY_DRAFT_KEY, this.storage));
  }

  /** Replaces any earlier draft; a storage failure reaches the caller. */
  save(document: DraftSource): void {
    const draft: RecoveryDraft = { name: document.name, content: document.content, savedAt: this.now().toISOString() };
    this.storage().setItem(RECOVERY_DRAFT_KEY, JSON.stringify(draft));
    this.written = draft;
  }

  /**
   * Removes the draft when it is the one this page wrote in this run; a draft left by an
   * earlier run waits for the library's migration. Failures are ignored.
   */
  clear(): void {
    if (this.written && this.clearIfUnchanged(this.written)) this.written = null;
  }

  /** Removes the stored draft only when it still equals `draft`; true when it did. */
  clearIfUnchanged(draft: RecoveryDraft): boolean {
    const stored = this.loadForMigration();
    if (!stored || stored.name !== draft.name || stored.content !== draft.content || stored.savedAt !== draft.savedAt) {
      return false;
    }
    return removeStored(RECOVERY_DRAFT_KEY, this.storage);
  }
}

function asDraft(value: unknown): RecoveryDraft | null {
  if (value === null || typeof value !== "object") return null;
  const { name, content, savedAt } = value as Record<string, unknown>;
  if (typeof name !== "string" || typeof content !== "string" || typeof savedAt !== "string") return null;
  return { name, content, savedAt };
}
