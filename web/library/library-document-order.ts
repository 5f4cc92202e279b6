// Orders, filters and searches the library documents the way both lists show them.
import type { LibraryDocument } from "./library-records";

/** The two filters of the library page. */
export type LibraryFilter = "all" | "recent";

/** How many documents the quick list of the left panel shows. */
export const QUICK_LIST_SIZE = 4;

/** Newest update first, ties by ascending id: the native library's own order. */
export function sortByUpdated(documents: readonly LibraryDocument[]): LibraryDocument[] {
  return [...documents].sort((a, b) => compareText(b.updatedAt, a.updatedAt) || compareText(a.id, b.id));
}

/** Only the documents opened at least once, newest opening first, ties by ascending id. */
export function sortByLastOpened(documents: readonly LibraryDocument[]): LibraryDocument[] {
  return documents
    .filter((document) => document.lastOpenedAt !== null)
    .sort((a, b) => compareText(b.lastOpenedAt ?? "", a.lastOpenedAt ?? "") || compareText(a.id, b.id));
}

/** The opened documents, then the others by last update, four at most. */
export function quickListDocuments(documents: readonly LibraryDocument[]): LibraryDocument[] {
  const opened = sortByLastOpened(documents);
  const seen = new Set(opened.map((document) => document.id));
  const rest = sortByUpdated(documents).filter((document) => !seen.has(document.id));
  return [...opened, ...rest].slice(0, QUICK_LIST_SIZE);
}

/** The full list for `filter`, narrowed to the titles that contain `query` once both are normalised. */
export function filterLibraryDocuments(
  documents: readonly LibraryDocument[],
  filter: LibraryFilter,
  query: string,
): LibraryDocument[] {
  const ordered = filter === "recent" ? sortByLastOpened(documents) : sortByUpdated(documents);
  const needle = normalizeForSearch(query);
  if (needle === "") return ordered;
  return ordered.filter((document) => normalizeForSearch(document.title).includes(needle));
}

/** Accents and case removed, so that "ecole" finds "École"; white space is kept as typed. */
export function normalizeForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{Diacritic}/gu, "").toLocaleLowerCase();
}

function compareText(a: string, b: string): number {
  return a.localeCompare(b);
}
