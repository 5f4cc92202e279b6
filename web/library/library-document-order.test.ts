// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  LibraryListing,
  normalizeForSearch,
  sortByLastOpened,
  sortByUpdated,
  type LibraryFilter,
} from "./library-document-order";
import { libraryDocument } from "./library-test-fixtures";

const at = (day: number) => `2025-03-${String(day).padStart(2, "0")}T10:00:00.000Z`;

// 1 and 2 share an update time; 3 and 4 were opened; 5 is the newest update, never opened.
const documents = [
  libraryDocument(2, { title: "École.md", updatedAt: at(5) }),
  libraryDocument(1, { title: "ÉCOLE.md", updatedAt: at(5) }),
  libraryDocument(3, { title: "Mon roman.md", updatedAt: at(2), lastOpenedAt: at(8) }),
  libraryDocument(4, { title: "Notes.txt", updatedAt: at(1), lastOpenedAt: at(9) }),
  libraryDocument(5, { title: "Chanson d’été.md", updatedAt: at(7) }),
  libraryDocument(6, { title: "Vieux.md", updatedAt: at(3) }),
];
const ids = (list: Array<{ id: string }>) => list.map((document) => Number(document.id.slice(-12)));

describe("library order", () => {
  it("sorts by newest update, equal times by ascending id, without touching its input", () => {
    const input = [...documents];
    expect(ids(sortByUpdated(input))).toEqual([5, 1, 2, 6, 3, 4]);
    expect(input).toEqual(documents);
  });

  it("keeps only opened documents for the recent order, newest opening first", () => {
    expect(ids(sortByLastOpened(documents))).toEqual([4, 3]);
    const tie = [libraryDocument(9, { lastOpenedAt: at(1) }), libraryDocument(8, { lastOpenedAt: at(1) })];
    expect(ids(sortByLastOpened(tie))).toEqual([8, 9]);
  });

  it("fills the quick list with the opened documents, then the others by update, four at most", () => {
    expect(ids(new LibraryListing(documents).quickList())).toEqual([4, 3, 5, 1]);
    expect(new LibraryListing([]).quickList()).toEqual([]);
  });

  it("gives the native order for ids and timestamps of the library's fixed forms", () => {
    const native = [
      libraryDocument(0, { id: "0a000000-0000-4000-8000-000000000000", updatedAt: "2025-01-01T00:00:00.000Z" }),
      libraryDocument(0, { id: "09000000-0000-4000-8000-000000000000", updatedAt: "2025-01-01T00:00:00.000Z" }),
      libraryDocument(0, { id: "ff000000-0000-4000-8000-000000000000", updatedAt: "2025-01-01T00:00:00.010Z" }),
      libraryDocument(0, { id: "aa000000-0000-4000-8000-000000000000", updatedAt: "2024-12-31T23:59:59.999Z" }),
    ];
    const bytewise = [...native].sort((a, b) =>
      a.updatedAt === b.updatedAt ? (a.id < b.id ? -1 : 1) : a.updatedAt < b.updatedAt ? 1 : -1,
    );
    expect(sortByUpdated(native).map((d) => d.id)).toEqual(bytewise.map((d) => d.id));
  });
});

describe("library search and filters", () => {
  it.each<[string, LibraryFilter, string, number[]]>([
    ["everything, newest first", "all", "", [5, 1, 2, 6, 3, 4]],
    ["accents and case ignored", "all", "ecole", [1, 2]],
    ["the query keeps its accents out too", "all", "ÉCOLE", [1, 2]],
    ["one space finds every title holding a space", "all", " ", [5, 3]],
    ["a plain substring, extension included", "all", ".txt", [4]],
    ["the apostrophe as typed", "all", "d’ete", [5]],
    ["no match", "all", "zzz", []],
    ["only opened documents, newest opening first", "recent", "", [4, 3]],
    ["recent narrowed by the search", "recent", "roman", [3]],
    ["recent leaves out a never-opened match", "recent", "ecole", []],
  ])("%s", (_case, filter, query, expected) => {
    expect(ids(new LibraryListing(documents).filter(filter, query))).toEqual(expected);
  });

  it.each([
    ["École", "ecole"],
    ["ÇA VA", "ca va"],
    ["  Ünïcödé  ", "  unicode  "],
  ])("normalises %j to %j", (text, expected) => {
    expect(normalizeForSearch(text)).toBe(expected);
  });
});
