// @vitest-environment node
import { describe, expect, it, vi } from "vitest";
import { DocumentStore, type DocumentState } from "./document-store";

const version = (modifiedMillis: number) => ({ modifiedMillis, size: 3, fingerprint: "4aa3e4b34416e6c9" });
const opened = { path: "/docs/a.md", name: "a.md", content: "abc", version: version(1000) };
const libraryDoc = { id: "11111111-1111-4111-8111-111111111111", title: "Roman.md", updatedAt: "2025-01-02T03:04:05.678Z" };

describe("DocumentStore", () => {
  it("starts blank and calls a new subscriber at once", () => {
    const store = new DocumentStore();
    const listener = vi.fn();
    store.subscribe(listener);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener.mock.calls[0][0]).toMatchObject({
      libraryDocumentId: null,
      name: "Sans titre.md",
      path: null,
      content: "",
      savedContent: "",
      version: null,
      lastSavedAt: null,
    });
    expect(store.isDirty).toBe(false);
  });

  it("notifies in subscription order, each with the record of the moment, before returning", () => {
    const store = new DocumentStore();
    const seen: string[] = [];
    store.subscribe((s) => seen.push(`first:${s.content}`));
    // A subscriber that changes the store again: later subscribers see the newest record.
    store.subscribe((s) => {
      seen.push(`second:${s.content}`);
      if (s.content === "a") store.updateContent("ab");
    });
    store.subscribe((s) => seen.push(`third:${s.content}`));
    seen.length = 0;
    store.updateContent("a");
    expect(seen).toEqual(["first:a", "second:a", "first:ab", "second:ab", "third:ab", "third:ab"]);
  });

  it("keeps one entry for a listener subscribed twice and stops calling a removed one", () => {
    const store = new DocumentStore();
    const listener = vi.fn();
    store.subscribe(listener);
    const remove = store.subscribe(listener);
    listener.mockClear();
    store.updateContent("x");
    expect(listener).toHaveBeenCalledTimes(1);
    remove();
    store.updateContent("y");
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("replaces the record instead of changing it", () => {
    const store = new DocumentStore();
    const before = store.current;
    store.updateContent("x");
    expect(before.content).toBe("");
    expect(store.current).not.toBe(before);
  });

  it("ignores unchanged text and counts typing the saved text back as clean", () => {
    const store = new DocumentStore();
    store.load(opened);
    const listener = vi.fn();
    store.subscribe(listener);
    listener.mockClear();
    store.updateContent("abc");
    expect(listener).not.toHaveBeenCalled();
    store.updateContent("abcd");
    expect(store.isDirty).toBe(true);
    store.updateContent("abc");
    expect(store.isDirty).toBe(false);
  });

  it.each([
    ["", false],
    ["# Roman\n", true],
  ])("createFromTemplate with %j is dirty: %s", (content, dirty) => {
    const store = new DocumentStore();
    store.createFromTemplate("Roman.md", content);
    expect(store.isDirty).toBe(dirty);
    expect(store.current.name).toBe("Roman.md");
  });

  it("load replaces every field, a library id included, and dates the file", () => {
    const store = new DocumentStore();
    store.loadLibraryDocument({ ...libraryDoc, content: "lib" });
    store.load(opened);
    expect(store.current).toEqual({
      libraryDocumentId: null,
      name: "a.md",
      path: "/docs/a.md",
      content: "abc",
      savedContent: "abc",
      version: version(1000),
      lastSavedAt: new Date(1000),
    });
  });

  it("renameProposed renames new and library documents only, keeping the dirty state", () => {
    const store = new DocumentStore();
    store.updateContent("draft");
    store.renameProposed("Chapitre 1.md");
    expect(store.current.name).toBe("Chapitre 1.md");
    expect(store.isDirty).toBe(true);
    store.load(opened);
    const listener = vi.fn();
    store.subscribe(listener);
    listener.mockClear();
    store.renameProposed("b.md");
    expect(listener).not.toHaveBeenCalled();
    expect(store.current.name).toBe("a.md");
  });

  it("markSaved records the text that was sent, so text typed during the save stays unsaved", () => {
    const store = new DocumentStore();
    store.updateContent("sent");
    store.updateContent("sent and more");
    store.markSaved({ path: "/docs/n.md", name: "n.md", version: version(5) }, "sent");
    expect(store.current).toMatchObject({ path: "/docs/n.md", name: "n.md", savedContent: "sent", content: "sent and more" });
    expect(store.isDirty).toBe(true);
  });

  it("markSaved turns a library document saved through save as into a file document", () => {
    const store = new DocumentStore();
    store.loadLibraryDocument({ ...libraryDoc, content: "lib" });
    store.markSaved({ path: "/docs/r.md", name: "r.md", version: version(9) }, "lib");
    expect(store.current.libraryDocumentId).toBeNull();
    expect(store.current.lastSavedAt).toEqual(new Date(9));
  });

  it("markRenamed keeps the text and the dirty state", () => {
    const store = new DocumentStore();
    store.load(opened);
    store.updateContent("changed");
    store.markRenamed("/docs/a.md", { path: "/docs/b.md", name: "b.md", version: version(7) });
    expect(store.current).toMatchObject({ path: "/docs/b.md", name: "b.md", content: "changed", savedContent: "abc" });
    expect(store.isDirty).toBe(true);
  });

  it("markRenamed is ignored once another file is open: the rename was not of it", () => {
    const store = new DocumentStore();
    store.load(opened);
    store.load({ path: "/docs/d.md", name: "d.md", content: "Contenu D", version: version(3) });
    const before = store.current;
    store.markRenamed("/docs/a.md", { path: "/docs/nouveau.md", name: "nouveau.md", version: version(7) });
    expect(store.current).toBe(before);
  });

  describe("generation", () => {
    // Each operation is applied to an open file, or to an open library document.
    const fileOpen = () => {
      const store = new DocumentStore();
      store.load(opened);
      return store;
    };
    const libraryOpen = () => {
      const store = new DocumentStore();
      store.loadLibraryDocument({ ...libraryDoc, content: "lib" });
      return store;
    };
    it.each<[string, () => DocumentStore, (s: DocumentStore) => void, number]>([
      ["createNew", fileOpen, (s) => s.createNew(), 1],
      ["createFromTemplate", fileOpen, (s) => s.createFromTemplate("Roman.md", "# Roman"), 1],
      ["load", fileOpen, (s) => s.load(opened), 1],
      ["loadLibraryDocument", fileOpen, (s) => s.loadLibraryDocument({ ...libraryDoc, content: "lib" }), 1],
      ["updateContent", fileOpen, (s) => s.updateContent("typed"), 0],
      ["markRenamed", fileOpen, (s) => s.markRenamed("/docs/a.md", { path: "/docs/b.md", name: "b.md", version: version(7) }), 0],
      ["markSaved", fileOpen, (s) => s.markSaved({ path: "/docs/b.md", name: "b.md", version: version(8) }, "typed"), 0],
      ["renameProposed", libraryOpen, (s) => s.renameProposed("Autre.md"), 0],
      ["markLibrarySaved", libraryOpen, (s) => s.markLibrarySaved(libraryDoc, "typed"), 0],
      ["markLibraryRenamed", libraryOpen, (s) => s.markLibraryRenamed({ ...libraryDoc, title: "Saga.md" }), 0],
    ])("%s adds %i", (_name, open, operation, added) => {
      const store = open();
      const before = store.generation;
      const record = store.current;
      operation(store);
      expect(store.current).not.toBe(record);
      expect(store.generation - before).toBe(added);
    });
  });

  describe("library answers that arrive late", () => {
    const other = { ...libraryDoc, id: "22222222-2222-4222-8222-222222222222", title: "Autre.md" };

    it("markLibrarySaved for another document is ignored while a library document is open", () => {
      const store = new DocumentStore();
      store.loadLibraryDocument({ ...libraryDoc, content: "lib" });
      const before: DocumentState = store.current;
      store.markLibrarySaved(other, "x");
      expect(store.current).toBe(before);
    });

    it("markLibrarySaved turns a new document into that library document", () => {
      const store = new DocumentStore();
      store.updateContent("new text");
      store.markLibrarySaved(other, "new text");
      expect(store.current).toMatchObject({ libraryDocumentId: other.id, name: "Autre.md", savedContent: "new text" });
      expect(store.current.lastSavedAt).toEqual(new Date(other.updatedAt));
    });

    it("markLibraryRenamed applies only to the open document", () => {
      const store = new DocumentStore();
      store.loadLibraryDocument({ ...libraryDoc, content: "lib" });
      store.markLibraryRenamed(other);
      expect(store.current.name).toBe("Roman.md");
      store.markLibraryRenamed({ ...libraryDoc, title: "Mon roman.md" });
      expect(store.current.name).toBe("Mon roman.md");
    });
  });
});
