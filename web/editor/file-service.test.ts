import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../shell/locale";
import { FileService } from "./file-service";
import { RECOVERY_DRAFT_KEY, RecoveryDraftStore } from "./recovery-draft";

/** Installs a fake bridge answering every message with `reply(message)`. */
function fakeBridge(reply: (message: { kind: string; name: string; args: unknown }) => unknown) {
  const messages: Array<{ kind: string; name: string; args: unknown }> = [];
  window.webkit = {
    messageHandlers: {
      talvo: {
        postMessage: async (text: string) => {
          const message = JSON.parse(text);
          messages.push(message);
          return JSON.stringify(reply(message));
        },
      },
    },
  };
  return messages;
}

describe("FileService", () => {
  afterEach(() => {
    delete window.webkit;
    setLocale("fr");
  });

  it("sends each command with exactly its argument object", async () => {
    const messages = fakeBridge(() => ({ ok: null }));
    const files = new FileService();
    const request = { path: "/d/a.md", content: "x", expectedVersion: null, allowOverwrite: false };
    await files.chooseDocumentToOpen();
    await files.listRecentDocuments();
    await files.removeRecentDocument("/d/a.md");
    await files.openRecentDocument("/d/a.md");
    setLocale("en");
    await files.chooseSavePath("Roman.md");
    await files.save(request);
    await files.rename("/d/a.md", "b.md");
    expect(messages).toEqual([
      { kind: "command", name: "choose_document_to_open", args: { locale: "fr" } },
      { kind: "command", name: "list_recent_documents", args: {} },
      { kind: "command", name: "remove_recent_document", args: { path: "/d/a.md" } },
      { kind: "command", name: "open_recent_document", args: { path: "/d/a.md" } },
      { kind: "command", name: "choose_document_save_path", args: { suggestedName: "Roman.md", locale: "en" } },
      { kind: "command", name: "save_document", args: { request } },
      { kind: "command", name: "rename_document", args: { path: "/d/a.md", newName: "b.md" } },
    ]);
  });

  it("resolves a cancelled dialog with null and rejects only with FileServiceError", async () => {
    fakeBridge((m) => (m.name === "choose_document_to_open" ? { ok: null } : { err: { code: "not_authorized", message: "x" } }));
    const files = new FileService();
    await expect(files.chooseDocumentToOpen()).resolves.toBeNull();
    await expect(files.openRecentDocument("/x.md")).rejects.toMatchObject({ code: "not_authorized", message: "Ce fichier n’a pas été choisi explicitement dans Talvo." });
    delete window.webkit;
    await expect(files.listRecentDocuments()).rejects.toMatchObject({ name: "FileServiceError", code: "unknown" });
  });

  it("says of a file name that is not UTF-8 that it cannot be opened at an open, and saved at a save as", async () => {
    fakeBridge(() => ({ err: { code: "path_encoding_error", message: "x" } }));
    const files = new FileService();
    const opening = /^Ce fichier ne peut pas être ouvert : /;
    await expect(files.chooseDocumentToOpen()).rejects.toMatchObject({ code: "path_encoding_error", message: expect.stringMatching(opening) });
    await expect(files.openRecentDocument("/x.md")).rejects.toMatchObject({ message: expect.stringMatching(opening) });
    await expect(files.chooseSavePath("x.md")).rejects.toMatchObject({
      message: expect.stringMatching(/Talvo ne pourrait pas y enregistrer vos modifications\. Renommez-le ou choisissez un autre emplacement\.$/),
    });
  });
});

describe("RecoveryDraftStore", () => {
  let clock = 0;
  const store = () => new RecoveryDraftStore(() => window.localStorage, () => new Date(Date.UTC(2025, 0, 2, 3, 4, 5, clock)));

  beforeEach(() => {
    window.localStorage.clear();
    clock = 0;
  });

  it("writes compact JSON in key order with the library's timestamp form; a second write replaces the first", () => {
    const drafts = store();
    drafts.save({ name: "a.md", content: "one" });
    clock = 7;
    drafts.save({ name: "b.md", content: "two" });
    expect(window.localStorage.getItem(RECOVERY_DRAFT_KEY)).toBe('{"name":"b.md","content":"two","savedAt":"2025-01-02T03:04:05.007Z"}');
    expect(drafts.loadForMigration()).toEqual({ name: "b.md", content: "two", savedAt: "2025-01-02T03:04:05.007Z" });
  });

  it.each(["not json", '{"name":"a","content":"b","savedAt":5}', "[]", "null"])("reads %j as no draft and leaves it stored", (raw) => {
    window.localStorage.setItem(RECOVERY_DRAFT_KEY, raw);
    expect(store().loadForMigration()).toBeNull();
    expect(window.localStorage.getItem(RECOVERY_DRAFT_KEY)).toBe(raw);
  });

  it("clearIfUnchanged removes only the same draft", () => {
    const drafts = store();
    drafts.save({ name: "a.md", content: "one" });
    const stored = drafts.loadForMigration()!;
    expect(drafts.clearIfUnchanged({ ...stored, savedAt: "2025-01-02T03:04:05.999Z" })).toBe(false);
    expect(drafts.loadForMigration()).toEqual(stored);
    expect(drafts.clearIfUnchanged(stored)).toBe(true);
    expect(drafts.loadForMigration()).toBeNull();
    expect(drafts.clearIfUnchanged(stored)).toBe(false);
  });

  it("clear removes the draft this page wrote, never one left by an earlier run", () => {
    window.localStorage.setItem(RECOVERY_DRAFT_KEY, '{"name":"old.md","content":"old","savedAt":"2024-01-01T00:00:00.000Z"}');
    const drafts = store();
    drafts.clear();
    expect(drafts.loadForMigration()?.name).toBe("old.md");
    drafts.save({ name: "new.md", content: "new" });
    drafts.clear();
    expect(drafts.loadForMigration()).toBeNull();
  });

  it("lets a storage failure through save and swallows it elsewhere", () => {
    const broken = {
      getItem: vi.fn(() => {
        throw new Error("denied");
      }),
      setItem: vi.fn(() => {
        throw new Error("full");
      }),
      removeItem: vi.fn(() => {
        throw new Error("denied");
      }),
    } as unknown as Storage;
    const drafts = new RecoveryDraftStore(() => broken);
    expect(() => drafts.save({ name: "a.md", content: "x" })).toThrow("full");
    expect(drafts.loadForMigration()).toBeNull();
    expect(() => drafts.clear()).not.toThrow();
    expect(drafts.clearIfUnchanged({ name: "a", content: "b", savedAt: "c" })).toBe(false);
  });
});
