// The records the file commands exchange with the page, as the native side writes them.

/** The on-disk state of a document file; sent back as the expected version of the next save. */
export interface FileVersion {
  modifiedMillis: number;
  size: number;
  fingerprint: string;
}

/** A document read from disk: the answer of an open. */
export interface OpenedDocument {
  path: string;
  name: string;
  content: string;
  version: FileVersion;
}

/** A document written or renamed on disk. */
export interface SavedDocument {
  path: string;
  name: string;
  version: FileVersion;
}

/** The path chosen in the save dialog, and whether something is already there. */
export interface SaveTarget {
  path: string;
  name: string;
  exists: boolean;
}

/** What a save sends. */
export interface SaveDocumentRequest {
  path: string;
  content: string;
  expectedVersion: FileVersion | null;
  allowOverwrite: boolean;
}

/** One row of the recent-documents list, newest first. */
export interface RecentDocument {
  path: string;
  name: string;
  modifiedMillis: number;
}

/** A library entry as far as the document store needs it. */
export interface LibraryDocumentRecord {
  id: string;
  title: string;
  updatedAt: string;
}
