// Reads a rejection of the export command: only its code chooses the text the user sees.
import { translate } from "../shell/locale";

const MESSAGE_KEYS: Readonly<Record<string, string>> = {
  export_write_error: "export.writeFailed",
  pdf_generation_error: "export.pdfFailed",
  docx_generation_error: "export.docxFailed",
};
const UNEXPECTED_KEY = "error.unexpected";

/** The `code` of an error object, or of a JSON text holding one; null otherwise. */
export function exportErrorCode(rejection: unknown): string | null {
  if (typeof rejection === "string") {
    try {
      return codeOf(JSON.parse(rejection));
    } catch {
      return null;
    }
  }
  return codeOf(rejection);
}

/** The text shown for a rejection, in the current language; never the native message. */
export function exportErrorMessage(rejection: unknown): string {
  const code = exportErrorCode(rejection);
  return translate(code !== null && Object.hasOwn(MESSAGE_KEYS, code) ? MESSAGE_KEYS[code] : UNEXPECTED_KEY);
}

function codeOf(value: unknown): string | null {
  if (value === null || typeof value !== "object" || !("code" in value)) return null;
  const { code } = value as { code: unknown };
  return typeof code === "string" ? code : null;
}
