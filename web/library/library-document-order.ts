// Orders, filters and searches the library documents the way both lists show them.
import type { LibraryDocument } from "./library-records";

/** The two filters of the library page. */
export type LibraryFilter = "all" | "recent";

/** How many documents the quick list of the left panel shows. */
export const QUICK_LIST_SIZE = 4;

/** Newest update first, ties by ascending id: the native library's own order. */
export function sortByUpdated(documents: readonly LibraryDocument[]): LibraryDocument[] {
  return [...documents].sort(byUpdated);
}

/** Only the documents opened at least once, newest opening first, ties by ascending id. */
export function sortByLastOpened(documents: readonly LibraryDocument[]): LibraryDocument[] {
  return documents.filter(wasOpened).sort(byLastOpened);
}

/** Accents and case removed, so that "ecole" finds "École"; white space is kept as typed. */
export function normalizeForSearch(text: string): string {
  return text.normalize("NFD").replace(/\p{Diacritic}/gu, "").toLocaleLowerCase();
}

/**
 * One answer of the library with what the lists derive from it: both orders and the search
 * form of every title are worked out once, when first needed, so that a keystroke in the
 * search field costs one pass over the titles and no sort.
 */
export class LibraryListing {
  private updated: LibraryDocument[] | null = null;
  private opened: LibraryDocument[] | null = null;
  private searchForms: Map<LibraryDocument, string> | null = null;

  constructor(readonly documents: readonly LibraryDocument[]) {}

  /** Whether a document with this id is listed. */
  has(documentId: string): boolean {
    return this.documents.some((document) => document.id === documentId);
  }

  /** This listing with `document` in place of the listed document of the same id. */
  replacing(document: LibraryDocument): LibraryListing {
    return new LibraryListing(this.documents.map((entry) => (entry.id === document.id ? document : entry)));
  }

  /** The full list for `filter`, narrowed to the titles that contain `query` once both are normalised. */
  filter(filter: LibraryFilter, query: string): LibraryDocument[] {
    const ordered = filter === "recent" ? (this.opened ??= sortByLastOpened(this.documents)) : (this.updated ??= sortByUpdated(this.documents));
    const needle = normalizeForSearch(query);
    if (needle === "") return ordered;
    const forms = (this.searchForms ??= new Map(this.documents.map((document) => [document, normalizeForSearch(document.title)])));
    return ordered.filter((document) => forms.get(document)!.includes(needle));
  }

  /**
   * The quick list: the opened documents, then the others by last update, four at most;
   * found in one pass, without sorting the whole library.
   */
  quickList(): LibraryDocument[] {
    const opened = this.documents.filter(wasOpened);
    const first = leading(opened, byLastOpened, QUICK_LIST_SIZE);
    if (first.length === QUICK_LIST_SIZE) return first;
    const seen = new Set(opened.map((document) => document.id));
    const rest = this.documents.filter((document) => !seen.has(document.id));
    return [...first, ...leading(rest, byUpdated, QUICK_LIST_SIZE - first.length)];
  }
}

type Order = (a: LibraryDocument, b: LibraryDocument) => number;

const byUpdated: Order = (a, b) => compareText(b.updatedAt, a.updatedAt) || compareText(a.id, b.id);
const byLastOpened: Order = (a, b) => compareText(b.lastOpenedAt ?? "", a.lastOpenedAt ?? "") || compareText(a.id, b.id);

function wasOpened(document: LibraryDocument): boolean {
  return document.lastOpenedAt !== null;
}

/** The first `count` documents in `order`, as a stable sort would give them. */
function leading(documents: readonly LibraryDocument[], order: Order, count: number): LibraryDocument[] {
  const best: LibraryDocument[] = [];
  if (count <= 0) return best;
  for (const document of documents) {
    if (best.length === count && order(document, best[count - 1]) >= 0) continue;
    let at = best.length;
    while (at > 0 && order(document, best[at - 1]) < 0) at--;
    best.splice(at, 0, document);
    if (best.length > count) best.pop();
  }
  return best;
}

function compareText(a: string, b: string): number {
  return a.localeCompare(b);
}
