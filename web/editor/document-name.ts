// The page's rule for a typed document name, and the short form in which names are shown.
// The Windows name rules apply on every system: documents must travel to Windows.
import { translate } from "../shell/locale";

/** A typed name was refused; the message is the localised reason. */
export class DocumentNameError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "DocumentNameError";
  }
}

const FORBIDDEN_CHARACTERS = /[<>:"/\\|?*\u0000-\u001f]/;
const RESERVED_NAME = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i;
const KNOWN_EXTENSION = /\.(md|txt)$/i;

/**
 * Checks `typed` as the new name of a document now called `currentName` and returns it
 * with the extension to keep; throws a `DocumentNameError` when the name is refused.
 */
export function validateDocumentName(typed: string, currentName: string): string {
  const trimmed = typed.trim();
  if (trimmed === "") throw refused("rename.empty");
  if (trimmed === "." || trimmed === ".." || trimmed.endsWith(".")) throw refused("rename.windowsInvalid");
  if (FORBIDDEN_CHARACTERS.test(trimmed) || RESERVED_NAME.test(trimmed)) throw refused("rename.invalidCharacters");

  const extension = /\.txt$/i.test(currentName) ? ".txt" : ".md";
  const typedExtension = KNOWN_EXTENSION.exec(trimmed)?.[0].toLowerCase() ?? null;
  const base = typedExtension === null ? trimmed : trimmed.slice(0, -typedExtension.length);
  if (base.trim() === "") throw refused("rename.missingBase");
  if (typedExtension !== null && typedExtension !== extension) {
    throw new DocumentNameError(translate("rename.keepExtension", { extension }));
  }
  return base + extension;
}

/** The name as shown: without a final ".md" in any letter case; other names unchanged. */
export function displayName(name: string): string {
  return /\.md$/i.test(name) ? name.slice(0, -3) : name;
}

function refused(key: string): DocumentNameError {
  return new DocumentNameError(translate(key));
}
