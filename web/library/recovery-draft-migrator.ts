// Moves the recovery draft left by an earlier run into the library, once, at start-up. The
// draft is removed only after the library confirms that it holds it.
import { invoke } from "../shell/bridge";
import type { RecoveryDraft, RecoveryDraftStore } from "../editor/recovery-draft";
import type {
  LibraryDocument,
  RecoveryDraftMigrationRequest,
  RecoveryDraftMigrationResult,
  RecoveryDraftMigrationVerification,
} from "./library-records";

/** The title of a draft that has no name, the same in both languages. */
export const RECOVERED_DRAFT_TITLE = "Brouillon récupéré";

/** Moves a draft into the library; resolves with the document it became. */
export type MigrateRecoveryDraft = (request: RecoveryDraftMigrationRequest) => Promise<RecoveryDraftMigrationResult>;
/** Confirms that the library holds the draft; resolves with that document. */
export type VerifyRecoveryDraftMigration = (request: RecoveryDraftMigrationVerification) => Promise<LibraryDocument>;

/** The migration command over the bridge. */
export const invokeMigrateRecoveryDraft: MigrateRecoveryDraft = (request) =>
  invoke<RecoveryDraftMigrationResult>("migrate_recovery_draft", { request });

/** The verification command over the bridge. */
export const invokeVerifyRecoveryDraftMigration: VerifyRecoveryDraftMigration = (request) =>
  invoke<LibraryDocument>("verify_recovery_draft_migration", { request });

/** The start-up move of the recovery draft. */
export class RecoveryDraftMigrator {
  constructor(
    private readonly drafts: Pick<RecoveryDraftStore, "loadForMigration" | "clearIfUnchanged">,
    private readonly enabled: boolean,
    private readonly migrate: MigrateRecoveryDraft = invokeMigrateRecoveryDraft,
    private readonly verify: VerifyRecoveryDraftMigration = invokeVerifyRecoveryDraftMigration,
  ) {}

  /** Whether `initialize` has a draft to move, which changes what the library answers next. */
  hasDraft(): boolean {
    return this.draftToMove() !== null;
  }

  /** The migration's answer once verified and the draft removed; null otherwise. Never rejects. */
  async initialize(): Promise<RecoveryDraftMigrationResult | null> {
    const draft = this.draftToMove();
    if (!draft) return null;
    try {
      const result = await this.migrate(this.toRequest(draft));
      const verified = await this.verify({ documentId: result.document.id, sourceSavedAt: draft.savedAt });
      if (verified.id !== result.document.id) return null;
      this.drafts.clearIfUnchanged(draft);
      return result;
    } catch {
      // The draft stays stored and is tried again at the next start.
      return null;
    }
  }

  private draftToMove(): RecoveryDraft | null {
    if (!this.enabled) return null;
    const draft = this.drafts.loadForMigration();
    return draft && draft.content.trim() !== "" ? draft : null;
  }

  /** The request for `draft`: a blank name becomes the recovered-draft title. */
  toRequest(draft: RecoveryDraft): RecoveryDraftMigrationRequest {
    return {
      name: draft.name.trim() !== "" ? draft.name : RECOVERED_DRAFT_TITLE,
      content: draft.content,
      savedAt: draft.savedAt,
      templateType: null,
    };
  }
}
