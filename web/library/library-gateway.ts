// The library page's access to the native library: one command per method.
import { invoke } from "../shell/bridge";
import type { LibraryDocument, LibraryDocumentPayload } from "./library-records";

/** The library commands the page uses; each resolves with the answer or rejects unchanged. */
export interface LibraryGateway {
  list(): Promise<LibraryDocument[]>;
  open(documentId: string): Promise<LibraryDocumentPayload>;
  read(documentId: string): Promise<LibraryDocumentPayload>;
  rename(documentId: string, title: string): Promise<LibraryDocument>;
  delete(documentId: string): Promise<null>;
}

/** The gateway over the command bridge. */
export const libraryGateway: LibraryGateway = {
  list: () => invoke<LibraryDocument[]>("list_library_documents"),
  open: (documentId) => invoke<LibraryDocumentPayload>("open_library_document", { request: { documentId } }),
  read: (documentId) => invoke<LibraryDocumentPayload>("read_library_document", { request: { documentId } }),
  rename: (documentId, title) => invoke<LibraryDocument>("rename_library_document", { request: { documentId, title } }),
  delete: (documentId) => invoke<null>("delete_library_document", { request: { documentId } }),
};
