import { beforeEach, describe, expect, it, vi } from "vitest";
import type { AppDialog } from "../shell/app-dialog";
import { FileServiceError } from "../shell/command-rejection";
import { setLocale } from "../shell/locale";
import { DocumentStore } from "./document-store";
import { DocumentTitleEditor } from "./title-editor";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
let documents: DocumentStore;
let answer: string;
const show = vi.fn(async () => answer);
const showError = vi.fn(async () => {});
const dialog = { show, showError } as unknown as AppDialog;
const rename = vi.fn();
const renameLibrary = vi.fn();
const setTitle = vi.fn(async () => null);

const button = () => app.querySelector<HTMLButtonElement>("[data-document-title]")!;
const field = () => app.querySelector<HTMLInputElement>("[data-document-title-input]")!;
const version = { modifiedMillis: 1000, size: 1, fingerprint: "f" };

function start(): DocumentTitleEditor {
  const editor = new DocumentTitleEditor(documents, { rename }, dialog, renameLibrary, app, setTitle);
  editor.initialize();
  return editor;
}
function type(text: string): void {
  button().click();
  field().value = text;
}
function press(key: string): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { key, cancelable: true });
  field().dispatchEvent(event);
  return event;
}
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

/** A failed bridge call that notes whether its caller takes the failure. */
class FailedCall extends Promise<null> {
  taken = false;
  constructor(
    executor: (resolve: (value: null) => void, reject: (reason: unknown) => void) => void = (_resolve, reject) =>
      reject(new Error("bridge unavailable")),
  ) {
    super(executor);
  }
  override then<A = null, B = never>(
    fulfilled?: ((value: null) => A | PromiseLike<A>) | null,
    rejected?: ((reason: unknown) => B | PromiseLike<B>) | null,
  ): Promise<A | B> {
    if (rejected) this.taken = true;
    return super.then(fulfilled, rejected);
  }
}

beforeEach(() => {
  vi.clearAllMocks();
  app = mountLayoutParts(".document-title", "[data-app-dialog]");
  documents = new DocumentStore();
  answer = "cancel";
});

describe("display", () => {
  it("shows the name, its tooltip and the window title, crossing the bridge only for a new title", () => {
    start();
    expect(button().textContent).toBe("Sans titre");
    expect(button().title).toBe("Document non enregistré — cliquer pour renommer");
    documents.updateContent("a");
    documents.updateContent("ab");
    expect(setTitle.mock.calls).toEqual([["Sans titre.md — Talvo"]]);
    documents.load({ path: "/d/Notes.txt", name: "Notes.txt", content: "", version });
    expect(button().textContent).toBe("Notes.txt");
    expect(button().title).toBe("/d/Notes.txt");
    expect(setTitle).toHaveBeenLastCalledWith("Notes.txt — Talvo");
    documents.load({ path: '/d/a<b>"c".md', name: 'a<b>"c".md', content: "", version });
    expect(button().textContent).toBe('a<b>"c"');
    expect(button().title).toBe('/d/a<b>"c".md');
    expect(button().querySelectorAll("b")).toHaveLength(0);
  });

  it("rewrites the tooltip in the new language", () => {
    start();
    setLocale("en");
    expect(button().title).toBe("Unsaved document — click to rename");
    setLocale("fr");
  });

  it("takes the failure of a window-title call, and sends the next title", async () => {
    const failed = new FailedCall();
    const sent: string[] = [];
    // Not a mock function: a mock takes every promise it returns.
    const setTitleFailingOnce = (title: string) => {
      sent.push(title);
      return sent.length === 1 ? failed : Promise.resolve(null);
    };
    new DocumentTitleEditor(documents, { rename }, dialog, renameLibrary, app, setTitleFailingOnce).initialize();
    try {
      await settle();
      expect(failed.taken).toBe(true);
    } finally {
      failed.catch(() => {});
    }
    documents.load({ path: "/d/Notes.txt", name: "Notes.txt", content: "", version });
    expect(button().textContent).toBe("Notes.txt");
    expect(sent).toEqual(["Sans titre.md — Talvo", "Notes.txt — Talvo"]);
  });
});

describe("direction", () => {
  it.each(["رواية قصيرة عن البحر.md", "סיפור קצר.md", "Roman.md"])("shows %s from its own start, in the button and in the field", (name) => {
    start();
    documents.renameProposed(name);
    expect(button().dir).toBe("auto");
    button().click();
    expect(field().dir).toBe("auto");
    expect(field().value).toBe(name.replace(/\.md$/, ""));
  });
});

describe("editing", () => {
  it("offers the name without its extension, selected", () => {
    documents.load({ path: "/d/Roman.MD", name: "Roman.MD", content: "", version });
    start();
    button().click();
    expect(button().hidden).toBe(true);
    expect(field().hidden).toBe(false);
    expect(field().value).toBe("Roman");
    expect(document.activeElement).toBe(field());
  });

  it("Escape restores the button with the old name", () => {
    start();
    type("Autre");
    expect(press("Escape").defaultPrevented).toBe(true);
    expect(field().hidden).toBe(true);
    expect(button().textContent).toBe("Sans titre");
    expect(document.activeElement).toBe(button());
  });

  it.each([
    ["Notes", "Notes.md"],
    ["Notes.md", "Notes.md"],
    ["Notes", "Notes.MD"],
  ])("the same name (%s for %s) is a cancel", async (typed, name) => {
    documents.load({ path: `/d/${name}`, name, content: "", version });
    start();
    button().click();
    field().value = typed;
    press("Enter");
    await settle();
    expect(show).not.toHaveBeenCalled();
    expect(rename).not.toHaveBeenCalled();
    expect(field().hidden).toBe(true);
  });

  it("a new document only changes its name in memory", async () => {
    start();
    type("Chapitre 1");
    press("Enter");
    await settle();
    expect(documents.current.name).toBe("Chapitre 1.md");
    expect(button().textContent).toBe("Chapitre 1");
    expect(setTitle).toHaveBeenLastCalledWith("Chapitre 1.md — Talvo");
    expect(rename).not.toHaveBeenCalled();
  });

  it("a refused name shows its error once and keeps the typed text", async () => {
    start();
    type("a:b");
    press("Enter");
    await settle();
    expect(showError).toHaveBeenCalledTimes(1);
    expect(showError).toHaveBeenCalledWith("Nom de document invalide", "Ce nom contient des caractères interdits ou un nom réservé par Windows.");
    expect(field().hidden).toBe(false);
    expect(field().value).toBe("a:b");
  });

  it("losing the focus commits, but not while a commit is running", async () => {
    let finish: () => void = () => {};
    showError.mockImplementationOnce(() => new Promise<void>((resolve) => (finish = resolve)));
    start();
    type("CON");
    field().dispatchEvent(new Event("blur"));
    field().dispatchEvent(new Event("blur"));
    press("Enter");
    await settle();
    expect(showError).toHaveBeenCalledTimes(1);
    finish();
  });
});

describe("library document", () => {
  beforeEach(() => {
    documents.loadLibraryDocument({ id: "id-1", title: "Sans titre.md", content: "x", updatedAt: "2024-01-01T00:00:00.000Z" });
  });

  it("is renamed through the library and the library page is told", async () => {
    renameLibrary.mockResolvedValue({ id: "id-1", title: "Mon roman.md", updatedAt: "2024-02-01T00:00:00.000Z" });
    const updated = vi.fn();
    document.addEventListener("talvo:library-updated", updated);
    start();
    type("Mon roman");
    press("Enter");
    await settle();
    expect(renameLibrary).toHaveBeenCalledWith("id-1", "Mon roman.md");
    expect(documents.current.name).toBe("Mon roman.md");
    expect(updated).toHaveBeenCalledTimes(1);
    expect(field().hidden).toBe(true);
    document.removeEventListener("talvo:library-updated", updated);
  });

  it("shows the library's own text for a plain-text refusal", async () => {
    renameLibrary.mockRejectedValue("Le document est introuvable.");
    start();
    type("Autre");
    press("Enter");
    await settle();
    expect(showError).toHaveBeenCalledWith("Renommage impossible", "Le document n’a pas pu être renommé.");
    expect(field().hidden).toBe(false);
  });
});

describe("file document", () => {
  beforeEach(() => {
    documents.load({ path: "/d/Roman.md", name: "Roman.md", content: "texte", version });
    documents.updateContent("texte modifié");
  });

  it("asks first and renames in the same folder, keeping unsaved changes", async () => {
    answer = "rename";
    rename.mockResolvedValue({ path: "/d/Saga.md", name: "Saga.md", version: { ...version, modifiedMillis: 2000 } });
    start();
    type("Saga");
    press("Enter");
    await settle();
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ title: "Renommer le fichier ?", message: "« \u2068Roman.md\u2069 » deviendra « \u2068Saga.md\u2069 » dans le même dossier." }));
    expect(rename).toHaveBeenCalledWith("/d/Roman.md", "Saga.md");
    expect(documents.current.path).toBe("/d/Saga.md");
    expect(documents.isDirty).toBe(true);
    expect(button().title).toBe("/d/Saga.md");
  });

  it("declining renames nothing and leaves editing", async () => {
    start();
    type("Saga");
    press("Enter");
    await settle();
    expect(rename).not.toHaveBeenCalled();
    expect(field().hidden).toBe(true);
  });

  it.each([
    ["a file service error", new FileServiceError("already_exists", "Un fichier existe déjà à cet emplacement. Confirmez son remplacement."), "Un fichier existe déjà à cet emplacement. Confirmez son remplacement."],
    ["an error without message", new Error(""), "Le fichier n’a pas pu être renommé."],
  ])("shows %s and keeps editing", async (_name, error, message) => {
    answer = "rename";
    rename.mockRejectedValue(error);
    start();
    type("roman");
    press("Enter");
    await settle();
    expect(showError).toHaveBeenCalledWith("Renommage impossible", message);
    expect(documents.current.path).toBe("/d/Roman.md");
    expect(field().hidden).toBe(false);
  });
});

describe("another document opened before the rename is done", () => {
  const d = { path: "/d/d.md", name: "d.md", content: "Contenu D", version };
  const stillD = () => expect(documents.current).toMatchObject({ path: "/d/d.md", name: "d.md", content: "Contenu D", version });
  let answerQuestion: (id: string) => void;

  beforeEach(() => {
    documents.load({ path: "/d/c.md", name: "c.md", content: "Contenu C", version });
    show.mockImplementationOnce(() => new Promise<string>((resolve) => (answerQuestion = resolve)));
  });

  it.each(["rename", "cancel"])("while the question is open, answered %s: nothing is renamed", async (id) => {
    start();
    type("nouveau");
    field().dispatchEvent(new Event("blur"));
    await settle();
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ message: "« \u2068c.md\u2069 » deviendra « \u2068nouveau.md\u2069 » dans le même dossier." }));
    documents.load(d);
    expect(field().hidden).toBe(true);
    answerQuestion(id);
    await settle();
    expect(rename).not.toHaveBeenCalled();
    stillD();
    expect(button().textContent).toBe("d");
  });

  it("while the rename runs: the file is renamed, the open document keeps its own name and path", async () => {
    let finish: (saved: unknown) => void = () => {};
    rename.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    start();
    type("nouveau");
    press("Enter");
    await settle();
    answerQuestion("rename");
    await settle();
    expect(rename).toHaveBeenCalledWith("/d/c.md", "nouveau.md");
    documents.load(d);
    documents.updateContent("Contenu D modifié");
    finish({ path: "/d/nouveau.md", name: "nouveau.md", version: { ...version, modifiedMillis: 2000 } });
    await settle();
    expect(documents.current).toMatchObject({ path: "/d/d.md", name: "d.md", content: "Contenu D modifié", savedContent: "Contenu D" });
    expect(field().hidden).toBe(true);
  });

  it.each<[string, () => void]>([
    ["an open", () => documents.load(d)],
    ["a library open", () => documents.loadLibraryDocument({ id: "id-9", title: "d.md", content: "x", updatedAt: "2024-01-01T00:00:00.000Z" })],
    ["a new document", () => documents.createNew()],
    ["a template", () => documents.createFromTemplate("Roman.md", "# Roman")],
  ])("%s drops the typed name, also after a refused one, and nothing commits it later", async (_name, replace) => {
    start();
    type("a:b");
    press("Enter");
    await settle();
    expect(showError).toHaveBeenCalledTimes(1);
    field().value = "nouveau";
    replace();
    expect(field().hidden).toBe(true);
    expect(button().hidden).toBe(false);
    press("Enter");
    field().dispatchEvent(new Event("blur"));
    await settle();
    expect(show).not.toHaveBeenCalled();
    expect(rename).not.toHaveBeenCalled();
    expect(renameLibrary).not.toHaveBeenCalled();
    expect(documents.current.name).not.toBe("nouveau.md");
  });
});

describe("missing elements", () => {
  it("stops start-up", () => {
    field().remove();
    expect(() => start()).toThrow("Élément de renommage introuvable : [data-document-title-input]");
  });
});
