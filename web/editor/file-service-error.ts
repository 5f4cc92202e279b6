// Every rejection of a file command becomes one error with the native code and a message in
// the user's language; the native French sentence is never shown.
import { translate } from "../shell/locale";

const MESSAGE_KEYS: Readonly<Record<string, string>> = {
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
};

/** A failed file command: `code` is the native code or "unknown", `message` the localised text. */
export class FileServiceError extends Error {
  readonly code: string;

  constructor(code: string, message: string) {
    super(message);
    this.name = "FileServiceError";
    this.code = code;
  }
}

/** The string key of the text shown for a native error code. */
export function errorMessageKeyFor(code: string): string {
  return Object.hasOwn(MESSAGE_KEYS, code) ? MESSAGE_KEYS[code] : "error.unexpected";
}

/** Turns any rejection value of a file command into a `FileServiceError`. */
export function toFileServiceError(rejection: unknown): FileServiceError {
  const record = commandError(rejection) ?? commandError(parsed(rejection));
  if (record) return new FileServiceError(record.code, translate(errorMessageKeyFor(record.code)));
  return new FileServiceError("unknown", translate("error.unexpected"));
}

function commandError(value: unknown): { code: string } | null {
  if (value === null || typeof value !== "object") return null;
  const { code, message } = value as { code?: unknown; message?: unknown };
  return typeof code === "string" && typeof message === "string" ? { code } : null;
}

function parsed(value: unknown): unknown {
  if (typeof value !== "string") return null;
  try {
    return JSON.parse(value);
  } catch {
    return null;
  }
}
