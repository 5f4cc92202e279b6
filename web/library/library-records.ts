// The library's records as the native commands answer and take them.

/** One library entry; timestamps are UTC texts compared as plain strings. */
export interface LibraryDocument {
  id: string;
  projectId: string | null;
  /** The document's name with its ".md" or ".txt" extension. */
  title: string;
  fileName: string;
  templateType: string | null;
  createdAt: string;
  updatedAt: string;
  lastOpenedAt: string | null;
}

/** A library document with its Markdown text. */
export interface LibraryDocumentPayload {
  document: LibraryDocument;
  content: string;
}

/** What a create sends. */
export interface CreateLibraryDocumentRequest {
  title: string;
  content: string;
  templateType: string | null;
}

/** What a save sends. */
export interface SaveLibraryDocumentRequest {
  documentId: string;
  content: string;
}

/** The recovery draft as the migration takes it. */
export interface RecoveryDraftMigrationRequest {
  name: string;
  content: string;
  savedAt: string;
  templateType: string | null;
}

/** What the migration answers: the document the draft became, and whether this call made it. */
export interface RecoveryDraftMigrationResult {
  document: LibraryDocument;
  created: boolean;
}

/** What the verification of a migration sends. */
export interface RecoveryDraftMigrationVerification {
  documentId: string;
  sourceSavedAt: string;
}
