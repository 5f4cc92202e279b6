// The save queue's access to the native library.
import { invoke } from "../shell/bridge";
import type {
  CreateLibraryDocumentRequest,
  LibraryDocument,
  LibraryDocumentPayload,
  SaveLibraryDocumentRequest,
} from "./library-records";

/** The three commands the save queue uses. */
export interface LibraryAutosaveGateway {
  /** The active document, or null when none is active. */
  loadActive(): Promise<LibraryDocumentPayload | null>;
  create(request: CreateLibraryDocumentRequest): Promise<LibraryDocument>;
  save(request: SaveLibraryDocumentRequest): Promise<LibraryDocument>;
}

/** The gateway over the command bridge. */
export const libraryAutosaveGateway: LibraryAutosaveGateway = {
  loadActive: () => invoke<LibraryDocumentPayload | null>("load_active_library_document"),
  create: (request) => invoke<LibraryDocument>("create_library_document", { request }),
  save: (request) => invoke<LibraryDocument>("save_library_document", { request }),
};
