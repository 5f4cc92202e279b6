// Small library records for the library tests.
import type { LibraryDocument } from "./library-records";

/** A library id whose last digits are `n`. */
export const idOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`;

/** A library document; only the fields a test cares about are given. */
export function libraryDocument(n: number, fields: Partial<LibraryDocument> = {}): LibraryDocument {
  const id = fields.id ?? idOf(n);
  return {
    id,
    projectId: null,
    title: `Document ${n}.md`,
    fileName: `${id}.md`,
    templateType: null,
    createdAt: "2025-01-01T00:00:00.000Z",
    updatedAt: "2025-01-01T00:00:00.000Z",
    lastOpenedAt: null,
    ...fields,
  };
}
