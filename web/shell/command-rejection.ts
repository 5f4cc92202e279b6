// What the page makes of a command's rejection. The bridge hands it over as the native side
// shaped it: an error record `{code, message}` from a file or export command, or a plain text
// for its own refusals. Only the code chooses the text the user reads; the native French
// message is never shown.
import { translate } from "./locale";

const UNEXPECTED_KEY = "error.unexpected";

const FILE_MESSAGE_KEYS: Readonly<Record<string, string>> = {
  unsupported_type: "error.unsupportedType",
  path_error: "error.path",
  metadata_error: "error.read",
  read_error: "error.read",
  encoding_error: "error.encoding",
  path_encoding_error: "error.pathEncoding",
  not_authorized: "error.notAuthorized",
  already_exists: "error.alreadyExists",
  external_change: "error.externalChange",
  rename_error: "error.rename",
  write_error: "error.write",
  file_in_use: "error.fileInUse",
};

/** Codes whose text at an open says something else than at a save. */
const OPEN_MESSAGE_KEYS: Readonly<Record<string, string>> = {
  ...FILE_MESSAGE_KEYS,
  path_encoding_error: "error.pathEncodingOpen",
};

/** When a file command was refused: while opening a document, or at any other step. */
export type FileCommandStep = "open" | "other";

const EXPORT_MESSAGE_KEYS: Readonly<Record<string, string>> = {
  export_write_error: "export.writeFailed",
  pdf_generation_error: "export.pdfFailed",
  docx_generation_error: "export.docxFailed",
};

/** The `code` of a rejection that is an error record (its code and message both texts); else null. */
export function rejectionCode(rejection: unknown): string | null {
  if (rejection === null || typeof rejection !== "object") return null;
  const { code, message } = rejection as { code?: unknown; message?: unknown };
  return typeof code === "string" && typeof message === "string" ? code : null;
}

/** A failed file command: `code` is the native code or "unknown", `message` the localised text. */
export class FileServiceError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = "FileServiceError";
    this.code = code;
  }
}

/** The string key of the text shown for a native file error code met at `step`. */
export function errorMessageKeyFor(code: string, step: FileCommandStep = "other"): string {
  return keyIn(step === "open" ? OPEN_MESSAGE_KEYS : FILE_MESSAGE_KEYS, code);
}

/** Turns any rejection value of a file command, met at `step`, into a `FileServiceError`. */
export function toFileServiceError(rejection: unknown, step: FileCommandStep = "other"): FileServiceError {
  const code = rejectionCode(rejection) ?? "unknown";
  return new FileServiceError(code, translate(errorMessageKeyFor(code, step)));
}

/** The text shown for a rejection of the export command, in the current language. */
export function exportErrorMessage(rejection: unknown): string {
  return translate(keyIn(EXPORT_MESSAGE_KEYS, rejectionCode(rejection)));
}

function keyIn(keys: Readonly<Record<string, string>>, code: string | null): string {
  return code !== null && Object.hasOwn(keys, code) ? keys[code] : UNEXPECTED_KEY;
}
