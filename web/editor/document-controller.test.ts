import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppDialog, DialogRequest } from "../shell/app-dialog";
import { FileServiceError, toFileServiceError } from "../shell/command-rejection";
import { mountLayoutParts } from "../app/layout-fixture";
import { setLocale } from "../shell/locale";
import { DocumentController } from "./document-controller";
import type { FileVersion, OpenedDocument, RecentDocument, SaveDocumentRequest } from "./document-records";
import { DocumentStore } from "./document-store";
import type { FileService } from "./file-service";
import type { LibrarySaveQueue, LibrarySaveState } from "./library-save-queue";
import { RECOVERY_DRAFT_KEY, RecoveryDraftStore } from "./recovery-draft";
import type { TemplateChoice, TemplateDialog } from "./template-dialog";
import { editorContent, shownText, typeInLine } from "./editor-fixture";
import { findTemplate } from "./templates";

const version = (modifiedMillis: number): FileVersion => ({ modifiedMillis, size: 1, fingerprint: "0123456789abcdef" });
const fileDoc: OpenedDocument = { path: "/docs/a.md", name: "a.md", content: "abc", version: version(1000) };
const savedAt = (path: string, name: string) => ({ path, name, version: version(2000) });
const failure = (code: string) => toFileServiceError({ code, message: "message natif" });
const LIBRARY_ID = "11111111-1111-4111-8111-111111111111";

type Answer = unknown | FileServiceError;

/** The file service with scripted answers per method; every call is logged. */
class FakeFiles {
  readonly calls: Array<[string, ...unknown[]]> = [];
  private readonly answers = new Map<string, Answer[]>();
  recent: RecentDocument[] = [];

  script(method: string, ...answers: Answer[]): this {
    this.answers.set(method, [...(this.answers.get(method) ?? []), ...answers]);
    return this;
  }

  private async answer(method: string, args: unknown[], fallback: unknown): Promise<never> {
    this.calls.push([method, ...args]);
    const queue = this.answers.get(method) ?? [];
    const next = queue.length > 0 ? queue.shift() : fallback;
    if (next instanceof FileServiceError) throw next;
    return next as never;
  }

  chooseDocumentToOpen = () => this.answer("chooseDocumentToOpen", [], null);
  listRecentDocuments = () => this.answer("listRecentDocuments", [], this.recent);
  removeRecentDocument = (path: string) => this.answer("removeRecentDocument", [path], true);
  openRecentDocument = (path: string) => this.answer("openRecentDocument", [path], fileDoc);
  chooseSavePath = (name: string) => this.answer("chooseSavePath", [name], null);
  save = (request: SaveDocumentRequest) => this.answer("save", [request], savedAt(request.path, "a.md"));
  rename = () => this.answer("rename", [], null);

  /** The calls other than the recent-list refreshes. */
  get actions(): Array<[string, ...unknown[]]> {
    return this.calls.filter(([name]) => name !== "listRecentDocuments");
  }
}

/** The dialog service answering from a script; "cancel" once the script is used up. */
class FakeDialog {
  readonly shown: DialogRequest[] = [];
  readonly errors: Array<{ title: string; message: string }> = [];
  answers: string[] = [];
  onShow: (() => void) | null = null;

  show(request: DialogRequest): Promise<string> {
    this.shown.push(request);
    this.onShow?.();
    return Promise.resolve(this.answers.shift() ?? "cancel");
  }

  showError(title: string, message: string): Promise<void> {
    this.errors.push({ title, message });
    return Promise.resolve();
  }
}

class FakeLibrary implements LibrarySaveQueue {
  saveNowResult = true;
  flushResult = true;
  readonly calls: string[] = [];
  private listener: ((state: LibrarySaveState) => void) | null = null;
  subscribeSaveState(listener: (state: LibrarySaveState) => void) {
    this.listener = listener;
    listener("dirty");
    return () => {};
  }
  emit(state: LibrarySaveState) {
    this.listener?.(state);
  }
  saveNow() {
    this.calls.push("saveNow");
    return Promise.resolve(this.saveNowResult);
  }
  flush() {
    this.calls.push("flush");
    return Promise.resolve(this.flushResult);
  }
}

interface Setup {
  libraryEnabled?: boolean;
  template?: TemplateChoice | null;
}

/** The parts of the layout the controller runs: the left panel, the top bar, the workspace and the status bar. */
const mountWorkspace = () => mountLayoutParts(".left-panel", ".topbar", ".workspace", ".statusbar");

function setup(options: Setup = {}) {
  const root = mountWorkspace();
  const store = new DocumentStore();
  const files = new FakeFiles();
  const dialog = new FakeDialog();
  const library = new FakeLibrary();
  const drafts = new RecoveryDraftStore();
  const templates = { show: vi.fn(async () => options.template ?? null) };
  let closeListener: () => void = () => {};
  const window = {
    destroy: vi.fn(async () => null),
    onCloseRequested: vi.fn(async (listener: () => void) => {
      closeListener = listener;
    }),
  };
  const setSpellCheckingLanguage = vi.fn(async (_locale: string) => null);
  const controller = new DocumentController(
    store,
    files as unknown as FileService,
    dialog as unknown as AppDialog,
    templates as unknown as TemplateDialog,
    drafts,
    { library, libraryEnabled: options.libraryEnabled ?? false, window, setSpellCheckingLanguage, root },
  );
  const q = <T extends HTMLElement>(selector: string) => root.querySelector<T>(selector)!;
  return {
    root, store, files, dialog, library, drafts, templates, window, setSpellCheckingLanguage, controller, q,
    requestClose: async () => {
      closeListener();
      await settle();
    },
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const titles = (dialog: FakeDialog) => dialog.shown.map((r) => r.title);
const buttons = (request: DialogRequest) => request.actions.map((a) => `${a.id}:${a.label}:${a.tone}`);

beforeEach(() => window.localStorage.clear());
afterEach(() => setLocale("fr"));

describe("DocumentController building", () => {
  it("stops start-up naming a missing element", () => {
    const root = mountWorkspace();
    root.querySelector("[data-line-count]")!.remove();
    expect(
      () => new DocumentController(new DocumentStore(), {} as FileService, {} as AppDialog, {} as TemplateDialog, new RecoveryDraftStore(), { root }),
    ).toThrow("Élément de document introuvable : [data-line-count]");
  });
});

describe("saving", () => {
  const dirtyFile = async (s: ReturnType<typeof setup>) => {
    await s.controller.initialize();
    s.store.load(fileDoc);
    s.store.updateContent("abc!");
  };
  const request = (overrides: Partial<SaveDocumentRequest> = {}): SaveDocumentRequest => ({
    path: "/docs/a.md",
    content: "abc!",
    expectedVersion: version(1000),
    allowOverwrite: false,
    ...overrides,
  });

  it.each([
    {
      name: "writes a file document in place with its version",
      saves: [savedAt("/docs/a.md", "a.md")],
      answers: [],
      expected: [request()],
      questions: [],
      result: true,
    },
    {
      name: "asks after an external change and overwrites on confirmation",
      saves: [failure("external_change"), savedAt("/docs/a.md", "a.md")],
      answers: ["overwrite"],
      expected: [request(), request({ allowOverwrite: true })],
      questions: ["Le fichier a changé"],
      result: true,
    },
    {
      name: "keeps the text dirty when the overwrite is declined",
      saves: [failure("external_change")],
      answers: ["cancel"],
      expected: [request()],
      questions: ["Le fichier a changé"],
      result: false,
    },
    {
      name: "asks the same question when a file appeared where none was expected",
      saves: [failure("already_exists"), savedAt("/docs/a.md", "a.md")],
      answers: ["overwrite"],
      expected: [request(), request({ allowOverwrite: true })],
      questions: ["Le fichier a changé"],
      result: true,
    },
    {
      name: "reports a write error and keeps the text dirty",
      saves: [failure("write_error")],
      answers: [],
      expected: [request()],
      questions: [],
      result: false,
    },
    {
      name: "reports a file another program holds and keeps the text dirty",
      saves: [failure("file_in_use")],
      answers: [],
      expected: [request()],
      questions: [],
      result: false,
    },
  ])("$name", async ({ saves, answers, expected, questions, result }) => {
    const s = setup();
    await dirtyFile(s);
    s.files.script("save", ...saves);
    s.dialog.answers = [...answers];
    await expect(s.controller.saveCurrentDocument()).resolves.toBe(result);
    expect(s.files.actions).toEqual(expected.map((r) => ["save", r]));
    expect(titles(s.dialog)).toEqual(questions);
    expect(s.store.isDirty).toBe(!result);
    if (questions.length) {
      expect(s.dialog.shown[0].message).toBe(saves[0] instanceof FileServiceError ? saves[0].message : "");
      expect(buttons(s.dialog.shown[0])).toEqual(["cancel:Annuler:neutral", "overwrite:Écraser quand même:danger"]);
    }
    if (saves.some((a) => a instanceof FileServiceError && a.code === "write_error")) {
      expect(s.dialog.errors).toEqual([{ title: "Enregistrement impossible", message: "Le document ne peut pas être enregistré." }]);
    }
    if (saves.some((a) => a instanceof FileServiceError && a.code === "file_in_use")) {
      expect(s.dialog.errors).toEqual([
        {
          title: "Enregistrement impossible",
          message: "Un autre programme utilise ce fichier. Réessayez dans un instant ou enregistrez une copie avec « Enregistrer sous ».",
        },
      ]);
    }
    expect(s.store.current.content).toBe("abc!");
  });

  it.each([
    { name: "a cancelled dialog writes nothing", target: null, answers: [], expected: [], result: false },
    {
      name: "a new path is written without an expected version",
      target: { path: "/docs/n.md", name: "n.md", exists: false },
      answers: [],
      expected: [{ path: "/docs/n.md", content: "draft", expectedVersion: null, allowOverwrite: false }],
      result: true,
    },
    {
      name: "an existing file is replaced only after its question",
      target: { path: "/docs/n.md", name: "n.md", exists: true },
      answers: ["overwrite"],
      expected: [{ path: "/docs/n.md", content: "draft", expectedVersion: null, allowOverwrite: true }],
      result: true,
    },
    {
      name: "declining the replacement writes nothing",
      target: { path: "/docs/n.md", name: "n.md", exists: true },
      answers: ["cancel"],
      expected: [],
      result: false,
    },
  ])("save as of a new document: $name", async ({ target, answers, expected, result }) => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("draft");
    s.files.script("chooseSavePath", target);
    s.dialog.answers = [...answers];
    await expect(s.controller.saveCurrentDocument()).resolves.toBe(result);
    expect(s.files.actions).toEqual([["chooseSavePath", "Sans titre.md"], ...expected.map((r) => ["save", r])]);
    if (target?.exists) {
      expect(s.dialog.shown[0].title).toBe("Remplacer le fichier existant ?");
      expect(s.dialog.shown[0].message).toBe("« \u2068n.md\u2069 » existe déjà. Son contenu sera remplacé uniquement si vous confirmez.");
      expect(buttons(s.dialog.shown[0])).toEqual(["cancel:Annuler:neutral", "overwrite:Remplacer:danger"]);
    }
    expect(s.store.isDirty).toBe(!result);
  });

  it("save as onto the open file sends its version, onto another file none", async () => {
    const s = setup();
    await dirtyFile(s);
    s.files.script("chooseSavePath", { path: "/docs/a.md", name: "a.md", exists: true }, { path: "/docs/b.md", name: "b.md", exists: false });
    s.dialog.answers = ["overwrite"];
    await s.controller.saveCurrentDocumentAs();
    s.store.updateContent("more");
    await s.controller.saveCurrentDocumentAs();
    const sent = s.files.actions.filter(([n]) => n === "save").map(([, r]) => (r as SaveDocumentRequest).expectedVersion);
    expect(sent).toEqual([version(1000), null]);
  });

  it("writes nothing when another document was made while the replace question showed", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("draft");
    s.files.script("chooseSavePath", { path: "/docs/n.md", name: "n.md", exists: true });
    s.dialog.onShow = () => s.store.createFromTemplate("Roman.md", "# Roman");
    s.dialog.answers = ["overwrite"];
    await expect(s.controller.saveCurrentDocumentAs()).resolves.toBe(false);
    expect(s.files.actions).toEqual([["chooseSavePath", "Sans titre.md"]]);
    expect(s.store.current).toMatchObject({ name: "Roman.md", path: null, content: "# Roman" });
  });

  it("reports a failing save dialog as the destination error", async () => {
    const s = setup();
    await s.controller.initialize();
    s.files.script("chooseSavePath", failure("path_error"));
    await expect(s.controller.saveCurrentDocumentAs()).resolves.toBe(false);
    expect(s.dialog.errors).toEqual([{ title: "Impossible de choisir la destination", message: "Le chemin choisi n’est plus accessible." }]);
  });

  it.each([
    { answer: "library", saveNow: true, calls: ["saveNow"], files: [], errors: [], result: true },
    { answer: "library", saveNow: false, calls: ["saveNow"], files: [], errors: ["Enregistrement impossible"], result: false },
    { answer: "explorer", saveNow: true, calls: [], files: ["chooseSavePath"], errors: [], result: false },
    { answer: "cancel", saveNow: true, calls: [], files: [], errors: [], result: false },
  ])("with the library, a new document asks where to save: $answer", async ({ answer, saveNow, calls, files, errors, result }) => {
    const s = setup({ libraryEnabled: true });
    await s.controller.initialize();
    s.store.updateContent("draft");
    s.library.saveNowResult = saveNow;
    s.dialog.answers = [answer];
    await expect(s.controller.saveCurrentDocument()).resolves.toBe(result);
    expect(s.dialog.shown[0].title).toBe("Choisir où enregistrer");
    expect(buttons(s.dialog.shown[0])).toEqual([
      "cancel:Annuler:neutral",
      "library:Bibliothèque Talvo:primary",
      "explorer:Gestionnaire de fichiers:neutral",
    ]);
    expect(s.library.calls).toEqual(calls);
    expect(s.files.actions.map(([n]) => n)).toEqual(files);
    expect(s.dialog.errors.map((e) => e.title)).toEqual(errors);
  });

  it("saves a library document into the library at once", async () => {
    const s = setup({ libraryEnabled: true });
    await s.controller.initialize();
    s.store.loadLibraryDocument({ id: LIBRARY_ID, title: "Roman.md", content: "x", updatedAt: "2025-01-01T00:00:00.000Z" });
    await expect(s.controller.saveCurrentDocument()).resolves.toBe(true);
    expect(s.library.calls).toEqual(["saveNow"]);
    expect(s.dialog.shown).toEqual([]);
  });

  it("records the text that was sent when typing goes on during the save", async () => {
    const s = setup();
    await dirtyFile(s);
    let release: (value: unknown) => void = () => {};
    s.files.save = (r) => {
      s.files.calls.push(["save", r]);
      return new Promise((resolve) => (release = () => resolve(savedAt("/docs/a.md", "a.md")))) as never;
    };
    const saving = s.controller.saveCurrentDocument();
    expect(s.q("[data-document-status]").textContent).toBe("Sauvegarde automatique…");
    s.store.updateContent("abc! typed meanwhile");
    release(null);
    await saving;
    expect(s.store.current.savedContent).toBe("abc!");
    expect(s.store.isDirty).toBe(true);
    expect(s.q("[data-document-status]").textContent).toBe("Modifié");
  });

  it("drops a save answer once the store holds another document", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("old text");
    let choose: (choice: TemplateChoice) => void = () => {};
    s.templates.show.mockImplementationOnce(() => new Promise((resolve) => (choose = resolve)));
    const creating = s.controller.openTemplateAssistant();
    // While the picker is open, Ctrl+S starts a save as of the old document.
    s.files.script("chooseSavePath", { path: "/docs/old.md", name: "old.md", exists: false });
    let release: () => void = () => {};
    s.files.save = (r) => {
      s.files.calls.push(["save", r]);
      return new Promise((resolve) => (release = () => resolve(savedAt("/docs/old.md", "old.md")))) as never;
    };
    const saving = s.controller.saveCurrentDocument();
    await settle();
    s.dialog.answers = ["discard"];
    choose({ template: findTemplate("novel")!, genre: "" });
    await creating;
    release();
    await expect(saving).resolves.toBe(false);
    expect(s.store.current).toMatchObject({ name: "Roman.md", path: null, savedContent: "" });
  });
});

describe("opening", () => {
  it.each([
    { name: "clean: opens at once", dirty: false, answers: [], calls: ["chooseDocumentToOpen"], loaded: true },
    { name: "dirty, Cancel: nothing happens", dirty: true, answers: ["cancel"], calls: [], loaded: false },
    { name: "dirty, Discard: opens", dirty: true, answers: ["discard"], calls: ["chooseDocumentToOpen"], loaded: true },
    { name: "dirty, Save: saves as first, then opens", dirty: true, answers: ["save"], calls: ["chooseSavePath", "save", "chooseDocumentToOpen"], loaded: true },
  ])("through the dialog, $name", async ({ dirty, answers, calls, loaded }) => {
    const s = setup();
    await s.controller.initialize();
    if (dirty) s.store.updateContent("unsaved");
    s.files.script("chooseSavePath", { path: "/docs/n.md", name: "n.md", exists: false });
    s.files.script("chooseDocumentToOpen", fileDoc);
    s.dialog.answers = [...answers];
    await s.controller.openDocument();
    expect(s.files.actions.map(([n]) => n)).toEqual(calls);
    expect(s.store.current.path === "/docs/a.md").toBe(loaded);
    if (dirty) {
      expect(s.dialog.shown[0].title).toBe("Modifications non enregistrées");
      expect(s.dialog.shown[0].message).toBe("Voulez-vous enregistrer « \u2068Sans titre.md\u2069 » avant de ouvrir un autre document ?");
      expect(buttons(s.dialog.shown[0])).toEqual(["cancel:Annuler:neutral", "discard:Ignorer:danger", "save:Enregistrer:primary"]);
    }
    if (loaded) expect(s.q("[data-document-editor]").contains(document.activeElement)).toBe(true);
  });

  it("keeps the editor's text when the user typed while the open dialog was up", async () => {
    const s = setup();
    await s.controller.initialize();
    s.files.chooseDocumentToOpen = () => {
      s.store.updateContent("typed during the dialog");
      return Promise.resolve(fileDoc) as never;
    };
    s.dialog.answers = ["cancel"];
    await s.controller.openDocument();
    expect(titles(s.dialog)).toEqual(["Modifications non enregistrées"]);
    expect(s.store.current.content).toBe("typed during the dialog");
  });

  it("shows the open error with its localised text", async () => {
    const s = setup();
    await s.controller.initialize();
    setLocale("en");
    s.files.script("chooseDocumentToOpen", failure("encoding_error"));
    await s.controller.openDocument();
    expect(s.dialog.errors).toEqual([{ title: "Unable to open document", message: "This file is not encoded as UTF-8." }]);
  });

  it("refreshes the recent list before reporting a recent document that is gone", async () => {
    const s = setup();
    s.files.recent = [{ path: "/docs/gone.md", name: "gone.md", modifiedMillis: 0 }];
    await s.controller.initialize();
    await settle();
    expect(s.root.querySelectorAll(".document-card")).toHaveLength(1);
    s.files.recent = [];
    s.files.script("openRecentDocument", failure("read_error"));
    s.q<HTMLButtonElement>("[data-recent-document-path]").click();
    await settle();
    expect(s.files.calls.map(([n]) => n)).toEqual(["listRecentDocuments", "openRecentDocument", "listRecentDocuments"]);
    expect(s.dialog.errors).toEqual([{ title: "Impossible d’ouvrir le document récent", message: "Le document ne peut pas être lu." }]);
    expect(s.q(".sidebar-empty").textContent).toBe("Aucun document récent.");
  });

  it("removes a recent document from its remove button without opening it", async () => {
    const s = setup();
    s.files.recent = [{ path: "/docs/a.md", name: "a.md", modifiedMillis: 0 }];
    await s.controller.initialize();
    await settle();
    s.q<HTMLButtonElement>("[data-remove-recent-path]").click();
    await settle();
    expect(s.files.actions).toEqual([["removeRecentDocument", "/docs/a.md"]]);
  });

  it("clears only the draft this page wrote after a successful open", async () => {
    const s = setup();
    await s.controller.initialize();
    window.localStorage.setItem(RECOVERY_DRAFT_KEY, '{"name":"old.md","content":"old","savedAt":"2024-01-01T00:00:00.000Z"}');
    s.files.script("chooseDocumentToOpen", fileDoc);
    await s.controller.openDocument();
    expect(s.drafts.loadForMigration()?.name).toBe("old.md");
  });
});

describe("a new document from a template", () => {
  const novel = { template: findTemplate("novel")!, genre: "mystery" };

  it("asks for a dirty new document, then creates, announces and focuses", async () => {
    const s = setup({ template: novel });
    await s.controller.initialize();
    s.store.updateContent("unsaved");
    s.dialog.answers = ["discard"];
    const created = vi.fn();
    document.addEventListener("talvo:document-created", created);
    s.q<HTMLButtonElement>("[data-template-quick='novel']").click();
    await settle();
    document.removeEventListener("talvo:document-created", created);
    expect(s.templates.show).toHaveBeenCalledWith("novel");
    expect(s.dialog.shown[0].message).toBe("Voulez-vous enregistrer « \u2068Sans titre.md\u2069 » avant de créer un document depuis un modèle ?");
    expect(s.store.current.name).toBe("Roman.md");
    expect(s.store.current.content).toContain("## Genre\n\nMystère\n");
    expect(created).toHaveBeenCalledTimes(1);
    expect(s.q("[data-document-editor]").contains(document.activeElement)).toBe(true);
    expect(shownText(s.root)).toBe(s.store.current.content);
  });

  it.each([
    [true, "Roman.md"],
    [false, "Roman.md"],
  ])("flushes the library instead of asking for a library document (flush %s)", async (flushed) => {
    const s = setup({ template: novel, libraryEnabled: true });
    await s.controller.initialize();
    s.store.loadLibraryDocument({ id: LIBRARY_ID, title: "Lib.md", content: "x", updatedAt: "2025-01-01T00:00:00.000Z" });
    s.store.updateContent("x changed");
    s.library.flushResult = flushed;
    await s.controller.openTemplateAssistant();
    expect(s.library.calls).toEqual(["flush"]);
    expect(s.dialog.shown).toEqual([]);
    expect(s.store.current.name).toBe(flushed ? "Roman.md" : "Lib.md");
  });

  it("does nothing when the picker is cancelled", async () => {
    const s = setup({ template: null });
    await s.controller.initialize();
    await s.controller.openTemplateAssistant();
    expect(s.store.current.name).toBe("Sans titre.md");
  });
});

describe("busy", () => {
  it("disables the actions and ignores Ctrl+O and Ctrl+N while a file operation runs", async () => {
    const s = setup();
    s.files.recent = [{ path: "/docs/a.md", name: "a.md", modifiedMillis: 0 }];
    await s.controller.initialize();
    await settle();
    let release: (v: unknown) => void = () => {};
    s.files.chooseSavePath = () => new Promise((resolve) => (release = resolve)) as never;
    void s.controller.saveCurrentDocumentAs();
    const disabled = [...s.root.querySelectorAll<HTMLButtonElement>("[data-document-action], .document-list button")].map((b) => b.disabled);
    expect(disabled.every(Boolean)).toBe(true);
    for (const key of ["o", "n", "O"]) document.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true }));
    await settle();
    expect(s.templates.show).not.toHaveBeenCalled();
    expect(s.files.actions).toEqual([]);
    release(null);
    await settle();
    expect(s.q<HTMLButtonElement>(".save-document").disabled).toBe(false);
  });

  it.each([
    [{ key: "s", ctrlKey: true }, "chooseSavePath"],
    [{ key: "S", ctrlKey: true, shiftKey: true }, "chooseSavePath"],
    [{ key: "s", metaKey: true }, "chooseSavePath"],
    [{ key: "o", ctrlKey: true }, "chooseDocumentToOpen"],
    [{ key: "s", ctrlKey: true, altKey: true }, null],
    [{ key: "s" }, null],
  ])("binds the shortcut %j", async (init, call) => {
    const s = setup();
    await s.controller.initialize();
    const event = new KeyboardEvent("keydown", { ...init, cancelable: true });
    document.dispatchEvent(event);
    await settle();
    expect(s.files.actions.map(([n]) => n)).toEqual(call ? [call] : []);
    expect(event.defaultPrevented).toBe(call !== null);
  });
});

describe("closing the window", () => {
  it("closes a clean document at once without a question or a draft", async () => {
    const s = setup();
    await s.controller.initialize();
    await s.requestClose();
    expect(s.window.destroy).toHaveBeenCalledTimes(1);
    expect(s.dialog.shown).toEqual([]);
    expect(window.localStorage.getItem(RECOVERY_DRAFT_KEY)).toBeNull();
  });

  it.each([
    { answers: ["recover"], destroyed: true, draft: true },
    { answers: ["cancel"], destroyed: false, draft: false },
    { answers: ["save"], destroyed: false, draft: false }, // save as cancelled in its dialog
  ])("asks for a dirty document: $answers", async ({ answers, destroyed, draft }) => {
    const s = setup();
    await s.controller.initialize();
    s.store.renameProposed("Notes.md");
    s.store.updateContent("à garder");
    s.dialog.answers = [...answers];
    await s.requestClose();
    expect(s.dialog.shown[0].message).toBe(
      "Voulez-vous enregistrer « \u2068Notes.md\u2069 » avant de fermer l’application ?\n\nSi vous fermez sans enregistrer, un brouillon local sera restauré au prochain démarrage.",
    );
    expect(buttons(s.dialog.shown[0])).toEqual(["cancel:Annuler:neutral", "recover:Fermer sans enregistrer:danger", "save:Enregistrer:primary"]);
    expect(s.window.destroy).toHaveBeenCalledTimes(destroyed ? 1 : 0);
    expect(s.drafts.loadForMigration()).toEqual(draft ? { name: "Notes.md", content: "à garder", savedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/) } : null);
  });

  it.each(["recover", "save"])("keeps the window open when another document was opened under the question, answered %s", async (answer) => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("à garder");
    s.dialog.onShow = () => s.store.createFromTemplate("Roman.md", "# Roman");
    s.dialog.answers = [answer];
    await s.requestClose();
    expect(titles(s.dialog)).toEqual(["Modifications non enregistrées"]);
    expect(s.files.actions).toEqual([]);
    expect(s.window.destroy).not.toHaveBeenCalled();
    expect(s.drafts.loadForMigration()).toBeNull();
  });

  it("with the library, Save on a new document asks library or file; Cancel keeps the window and writes no draft", async () => {
    const s = setup({ libraryEnabled: true });
    await s.controller.initialize();
    s.store.updateContent("x");
    s.dialog.answers = ["save", "cancel"];
    await s.requestClose();
    expect(titles(s.dialog)).toEqual(["Modifications non enregistrées", "Choisir où enregistrer"]);
    expect(s.window.destroy).not.toHaveBeenCalled();
    expect(window.localStorage.getItem(RECOVERY_DRAFT_KEY)).toBeNull();
  });

  it("refuses while a file operation runs, and runs the whole flow again afterwards", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("x");
    let release: (v: unknown) => void = () => {};
    s.files.chooseSavePath = () => new Promise((resolve) => (release = resolve)) as never;
    const saving = s.controller.saveCurrentDocumentAs();
    await s.requestClose();
    expect(s.dialog.errors).toEqual([{ title: "Opération en cours", message: "Terminez ou annulez l’opération de fichier avant de fermer l’application." }]);
    release(null);
    await saving;
    s.dialog.answers = ["recover"];
    await s.requestClose();
    expect(s.window.destroy).toHaveBeenCalledTimes(1);
  });

  it("keeps the window open when the draft cannot be written or the window cannot be destroyed", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("x");
    vi.spyOn(s.drafts, "save").mockImplementationOnce(() => {
      throw new Error("quota");
    });
    s.dialog.answers = ["recover"];
    await s.requestClose();
    expect(s.dialog.errors[0]).toEqual({ title: "Brouillon de récupération impossible", message: "quota" });
    expect(s.window.destroy).not.toHaveBeenCalled();

    s.window.destroy.mockRejectedValueOnce("destroy refused");
    s.dialog.answers = ["recover"];
    await s.requestClose();
    expect(s.dialog.errors[1]).toEqual({ title: "Impossible de fermer l’application", message: "Une erreur inattendue empêche cette opération." });
    s.dialog.answers = ["recover"];
    await s.requestClose();
    expect(titles(s.dialog)).toHaveLength(3);
    expect(s.window.destroy).toHaveBeenCalledTimes(2);
  });
});

describe("rendering", () => {
  it("names the page's language to the spell checker and labels the text in it, at start and on each switch", async () => {
    const s = setup();
    await s.controller.initialize();
    const content = editorContent(s.root);
    expect(s.setSpellCheckingLanguage.mock.calls).toEqual([["fr"]]);
    expect([content.getAttribute("aria-label"), content.getAttribute("aria-placeholder")]).toEqual([
      "Contenu du document",
      "Commence à écrire…",
    ]);
    setLocale("en");
    expect(s.setSpellCheckingLanguage.mock.calls).toEqual([["fr"], ["en"]]);
    expect([content.getAttribute("aria-label"), content.getAttribute("aria-placeholder")]).toEqual(["Document content", "Start writing…"]);
  });

  it("writes the counters, the format label and the status of a new document", async () => {
    const s = setup();
    await s.controller.initialize();
    const counters = () => [s.q("[data-word-count]"), s.q("[data-character-count]"), s.q("[data-line-count]")].map((e) => e.textContent);
    expect(counters()).toEqual(["0 mots", "0 caractères", "1 ligne"]);
    expect(s.q("[data-document-status]").textContent).toBe("Modifié");
    expect(s.q("[data-document-save-dot]").className).toBe("saved-dot is-dirty");
    expect(s.q("[data-last-save-time]").textContent).toBe("—");
    // A keystroke reaches the store at once, and the status bar in the frame after the one
    // that shows the text.
    // Frames are run one at a time here: a busy machine may run two frames' timers in one turn.
    const frames: FrameRequestCallback[] = [];
    const requestFrame = vi.spyOn(globalThis, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const runFrame = () => {
      for (const callback of frames.splice(0)) callback(performance.now());
    };
    try {
      await typeInLine("a b", 0, s.root);
      expect(s.store.current.content).toBe("a b");
      runFrame();
      expect(counters()).toEqual(["0 mots", "0 caractères", "1 ligne"]);
      runFrame();
      expect(counters()).toEqual(["2 mots", "3 caractères", "1 ligne"]);
    } finally {
      requestFrame.mockRestore();
    }
    setLocale("en");
    expect(s.q("[data-word-count]").textContent).toBe("2 words");
  });

  it("counts the lines of a CR LF text as the file has them", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.load({ ...fileDoc, content: "a\r\nb" });
    expect([s.q("[data-word-count]"), s.q("[data-character-count]"), s.q("[data-line-count]")].map((e) => e.textContent)).toEqual([
      "2 mots", "4 caractères", "2 lignes",
    ]);
    await typeInLine("c", 1, s.root);
    expect(s.store.current.content).toBe("a\r\nbc");
  });

  it("groups large counts in the locale's way", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.updateContent("a ".repeat(1234));
    expect(s.q("[data-word-count]").textContent).toBe("1\u00a0234 mots");
    setLocale("en");
    expect(s.q("[data-word-count]").textContent).toBe("1,234 words");
  });

  it.each([
    ["notes.TXT", "Texte", "TXT"],
    ["a.md", "Markdown", "MD"],
    ["Brouillon", "Document", "DOC"],
  ])("labels %j as %s", async (name, label, short) => {
    const s = setup();
    await s.controller.initialize();
    s.store.renameProposed(name);
    expect(s.q("[data-document-format]").textContent).toBe(label);
    expect(s.q("[data-document-format]").dataset.shortLabel).toBe(short);
  });

  it("shows a file's state, its last-save time and the library's state for documents without a path", async () => {
    const s = setup({ libraryEnabled: true });
    await s.controller.initialize();
    // 14:05 on the machine's clock, whatever its time zone.
    const saved = new Date(2025, 11, 15, 14, 5);
    s.store.load({ ...fileDoc, version: version(saved.getTime()) });
    expect(s.q("[data-document-status]").textContent).toBe("Enregistré");
    const time = s.q("[data-last-save-time]");
    expect(time.getAttribute("datetime")).toBe(saved.toISOString());
    expect(time.textContent).toMatch(/^15 déc\.? 2025 à 14( h |:)05$/);
    s.store.loadLibraryDocument({ id: LIBRARY_ID, title: "Lib.md", content: "x", updatedAt: "2025-01-01T00:00:00.000Z" });
    for (const [state, text, dot] of [
      ["saving", "Sauvegarde automatique…", "is-saving"],
      ["error", "Sauvegarde automatique suspendue.", "is-error"],
      ["saved", "Enregistré", ""],
    ] as const) {
      s.library.emit(state);
      expect(s.q("[data-document-status]").textContent).toBe(text);
      expect(s.q("[data-document-save-dot]").className.trim()).toBe(`saved-dot ${dot}`.trim());
    }
  });

  it("shows names and paths holding markup characters as text in the recent list", async () => {
    const s = setup();
    const name = 'a<b>"c".md';
    s.files.recent = [{ path: `/docs/${name}`, name, modifiedMillis: Date.now() }];
    await s.controller.initialize();
    await settle();
    expect(s.q(".document-card strong").textContent).toBe('a<b>"c"');
    expect(s.q(".document-card").getAttribute("title")).toBe(`/docs/${name}`);
    expect(s.q(".remove-recent-document").getAttribute("aria-label")).toBe('Retirer a<b>"c" des documents récents');
    expect(s.root.querySelectorAll(".document-card b")).toHaveLength(0);
    expect(s.q(".document-card em").textContent).toBe("MD");
    expect(s.q(".document-card strong").dir).toBe("auto");
  });

  it("refreshes the recent list when the path changes, not on a save in place", async () => {
    const s = setup();
    await s.controller.initialize();
    s.store.load(fileDoc);
    s.store.updateContent("abc!");
    await s.controller.saveCurrentDocument();
    await settle();
    expect(s.files.calls.filter(([n]) => n === "listRecentDocuments")).toHaveLength(2);
  });
});
