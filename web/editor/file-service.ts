// The page's only way to the native file commands: one method per command.
import { invoke } from "../shell/bridge";
import { toFileServiceError, type FileCommandStep } from "../shell/command-rejection";
import { currentLocale } from "../shell/locale";
import type {
  OpenedDocument,
  RecentDocument,
  SaveDocumentRequest,
  SavedDocument,
  SaveTarget,
} from "./document-records";

/** Calls one file command, a step of opening a document or any other; rejects only with a `FileServiceError`. */
export async function invokeFileCommand<T>(name: string, args: Record<string, unknown>, step: FileCommandStep = "other"): Promise<T> {
  try {
    return await invoke<T>(name, args);
  } catch (rejection) {
    throw toFileServiceError(rejection, step);
  }
}

/** The file commands; every method resolves with the answer or rejects with a `FileServiceError`. */
export class FileService {
  /** Shows the open dialog in the current language; null when it was cancelled. */
  chooseDocumentToOpen(): Promise<OpenedDocument | null> {
    return invokeFileCommand("choose_document_to_open", { locale: currentLocale() }, "open");
  }

  /** The recent documents, newest first. */
  listRecentDocuments(): Promise<RecentDocument[]> {
    return invokeFileCommand("list_recent_documents", {});
  }

  /** Removes a path from the recent list; true when it was there. */
  removeRecentDocument(path: string): Promise<boolean> {
    return invokeFileCommand("remove_recent_document", { path });
  }

  /** Opens a path of the recent list. */
  openRecentDocument(path: string): Promise<OpenedDocument> {
    return invokeFileCommand("open_recent_document", { path }, "open");
  }

  /** Shows the save dialog proposing `suggestedName`; null when it was cancelled. */
  chooseSavePath(suggestedName: string): Promise<SaveTarget | null> {
    return invokeFileCommand("choose_document_save_path", { suggestedName, locale: currentLocale() });
  }

  /** Writes a document. */
  save(request: SaveDocumentRequest): Promise<SavedDocument> {
    return invokeFileCommand("save_document", { request });
  }

  /** Renames a file in its folder. */
  rename(path: string, newName: string): Promise<SavedDocument> {
    return invokeFileCommand("rename_document", { path, newName });
  }
}
