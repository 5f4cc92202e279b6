import { beforeEach, describe, expect, it, vi } from "vitest";
import type { DialogRequest, PromptRequest } from "../shell/app-dialog";
import { mountLayoutParts } from "../app/layout-fixture";
import { localeTag, setLocale } from "../shell/locale";
import { DocumentStore } from "../editor/document-store";
import type { AppDialog } from "../shell/app-dialog";
import type { LibraryGateway } from "./library-gateway";
import type { LibraryDocument, LibraryDocumentPayload } from "./library-records";
import { idOf, libraryDocument } from "./library-test-fixtures";
import { createFullRow } from "./library-rows";
import { LibraryView, type LibraryViewOptions } from "./library-view";
import { LIBRARY_ROW_GAP, LIBRARY_ROW_HEIGHT, type ListViewport } from "./library-window";

const at = (day: number) => `2025-03-${String(day).padStart(2, "0")}T10:00:00.000Z`;

class FakeGateway implements LibraryGateway {
  documents: LibraryDocument[] = [];
  failing = new Set<string>();
  /** What a failing call rejects with: the library's plain French text. */
  refusal = "Document introuvable : texte natif";
  readonly calls: Array<[string, ...unknown[]]> = [];

  async list(): Promise<LibraryDocument[]> {
    return this.answer("list", [], () => [...this.documents]);
  }
  async open(documentId: string): Promise<LibraryDocumentPayload> {
    return this.answer("open", [documentId], () => {
      const document = this.documents.find((d) => d.id === documentId)!;
      return { document: { ...document, lastOpenedAt: at(20) }, content: `texte de ${document.title}` };
    });
  }
  async read(documentId: string): Promise<LibraryDocumentPayload> {
    return this.open(documentId);
  }
  async rename(documentId: string, title: string): Promise<LibraryDocument> {
    return this.answer("rename", [documentId, title], () => {
      const document = { ...this.documents.find((d) => d.id === documentId)!, title, updatedAt: at(21) };
      this.documents = this.documents.map((d) => (d.id === documentId ? document : d));
      return document;
    });
  }
  async delete(documentId: string): Promise<null> {
    return this.answer("delete", [documentId], () => {
      this.documents = this.documents.filter((d) => d.id !== documentId);
      return null;
    });
  }

  private answer<T>(method: string, args: unknown[], body: () => T): T {
    this.calls.push([method, ...args]);
    if (this.failing.has(method)) throw this.refusal;
    return body();
  }
}

class FakeDialog {
  readonly shown: DialogRequest[] = [];
  readonly prompts: PromptRequest[] = [];
  readonly errors: Array<{ title: string; message: string }> = [];
  answers: Array<string | null> = [];

  show(request: DialogRequest): Promise<string> {
    this.shown.push(request);
    return Promise.resolve((this.answers.shift() as string | undefined) ?? "cancel");
  }
  prompt(request: PromptRequest): Promise<string | null> {
    this.prompts.push(request);
    return Promise.resolve(this.answers.length > 0 ? (this.answers.shift() ?? null) : null);
  }
  showError(title: string, message: string): Promise<void> {
    this.errors.push({ title, message });
    return Promise.resolve();
  }
}

let store: DocumentStore;
let gateway: FakeGateway;
let dialog: FakeDialog;
let guard: { flush: ReturnType<typeof vi.fn<() => Promise<boolean>>> };
let view: LibraryView;

const $ = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const $$ = (selector: string) => [...document.querySelectorAll<HTMLElement>(selector)];
const shell = () => $(".app-shell");
const fullTitles = () => $$("[data-library-documents] strong").map((e) => e.textContent);
const quickTitles = () => $$("[data-library-quick-list] strong").map((e) => e.textContent);
const nextFrame = () => new Promise((done) => requestAnimationFrame(done));
const flushAll = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

async function start(documents: LibraryDocument[] = [], options: LibraryViewOptions = {}): Promise<void> {
  gateway.documents = documents;
  view = new LibraryView(store, guard, dialog as unknown as AppDialog, { gateway, ...options });
  await view.initialize();
}

beforeEach(() => {
  mountLayoutParts(".new-document", ".mobile-library-section", "[data-library-view]");
  store = new DocumentStore();
  gateway = new FakeGateway();
  dialog = new FakeDialog();
  guard = { flush: vi.fn(() => Promise.resolve(true)) };
});

const three = () => [
  libraryDocument(1, { title: "Chapitre.md", updatedAt: at(3), templateType: "novel" }),
  libraryDocument(2, { title: "notes.txt", updatedAt: at(2), lastOpenedAt: at(9), templateType: "inconnu" }),
  libraryDocument(3, { title: "<b>École</b>.md", updatedAt: at(1), templateType: "screenplay" }),
];

describe("start view and lists", () => {
  it("shows the library page with the empty block when the library is empty", async () => {
    await start();
    expect(shell().classList.contains("is-library-view")).toBe(true);
    expect(shell().dataset.mobileView).toBe("library");
    expect($("[data-library-empty]").hidden).toBe(false);
    expect($("[data-library-no-results]").hidden).toBe(true);
    expect($("[data-library-quick-list] .sidebar-empty").textContent).toBe("Aucun document pour l’instant.");
  });

  it("shows the editor when the store holds a library document", async () => {
    store.loadLibraryDocument({ id: idOf(1), title: "Chapitre.md", content: "", updatedAt: at(3) });
    await start(three());
    expect(shell().classList.contains("is-library-view")).toBe(false);
    expect(shell().dataset.mobileView).toBe("editor");
  });

  // The answer may settle, even fail, long before the start-up chain reaches the page.
  it.each([
    ["listed", false, ["Chapitre.md", "notes.txt", "<b>École</b>.md"]],
    ["refused", true, []],
  ])("takes the list asked for ahead, %s, without asking again at its start", async (_case, fails, titles) => {
    gateway.documents = three();
    if (fails) gateway.failing.add("list");
    view = new LibraryView(store, guard, dialog as unknown as AppDialog, { gateway });
    view.askAhead();
    await flushAll();
    await view.initialize();
    expect(fullTitles()).toEqual(titles);
    expect($("[data-library-error]").hidden).toBe(!fails);
    expect(gateway.calls.filter(([name]) => name === "list")).toHaveLength(1);
    await view.refresh();
    expect(gateway.calls.filter(([name]) => name === "list")).toHaveLength(2);
  });

  it("says the library cannot be read, with its own text, when listing fails, without a dialog", async () => {
    gateway.failing.add("list");
    await start(three());
    expect(fullTitles()).toEqual([]);
    expect($("[data-library-empty]").hidden).toBe(true);
    expect($("[data-library-no-results]").hidden).toBe(true);
    expect($("[data-library-error]").hidden).toBe(false);
    expect($("[data-library-error-detail]").textContent).toBe("Document introuvable : texte natif");
    expect($("[data-library-quick-list] .sidebar-empty").textContent).toBe("La bibliothèque ne peut pas être lue.");
    expect(dialog.errors).toEqual([]);
    expect(gateway.calls).toEqual([["list"]]);
  });

  it("says the library is in use elsewhere, in the page's language, when another copy holds it", async () => {
    gateway.failing.add("list");
    gateway.refusal = "verrouillage de la bibliothèque (/d/talvo.lock): la bibliothèque est déjà utilisée par un autre Talvo ouvert";
    await start(three());
    const error = () => [$("[data-library-error] h2").textContent, $("[data-library-error] h2 + p").textContent];
    expect($("[data-library-error]").hidden).toBe(false);
    expect(error()).toEqual([
      "La bibliothèque est utilisée ailleurs.",
      "Un autre Talvo ouvert l’utilise déjà : cette fenêtre ne la lit ni ne la modifie tant que l’autre reste ouvert. Les fichiers s’ouvrent et s’enregistrent ici comme d’habitude.",
    ]);
    expect($("[data-library-error-detail]").textContent).toBe("");
    expect($("[data-library-quick-list] .sidebar-empty").textContent).toBe("La bibliothèque est utilisée ailleurs.");
    setLocale("en");
    expect(error()).toEqual([
      "The library is in use elsewhere.",
      "Another open Talvo is already using it: this window neither reads nor changes it while the other stays open. Files open and save here as usual.",
    ]);
    expect($("[data-library-quick-list] .sidebar-empty").textContent).toBe("The library is in use elsewhere.");
    // Unreadable later for another reason, it says so again.
    gateway.refusal = "Document introuvable : texte natif";
    await view.refresh();
    expect(error()).toEqual(["The library cannot be read.", "Its files stay as they are on this device; nothing was changed or deleted."]);
    expect($("[data-library-error-detail]").textContent).toBe("Document introuvable : texte natif");
    setLocale("fr");
  });

  it("lists the library again once it can be read, and leaves the error behind", async () => {
    gateway.failing.add("list");
    await start(three());
    gateway.failing.delete("list");
    await view.refresh();
    expect(fullTitles()).toEqual(["Chapitre.md", "notes.txt", "<b>École</b>.md"]);
    expect($("[data-library-error]").hidden).toBe(true);
    expect($("[data-library-error-detail]").textContent).toBe("");
    expect($("[data-library-empty]").hidden).toBe(true);
  });

  it("builds rows with the title as text, the type label, the date and the menu", async () => {
    await start(three());
    expect(fullTitles()).toEqual(["Chapitre.md", "notes.txt", "<b>École</b>.md"]);
    expect($$("[data-library-documents] b")).toEqual([]);
    const rows = $$(".library-document-row");
    expect(rows.map((r) => r.querySelector("small")!.textContent)).toEqual(["Roman", "Document", "Scénario"]);
    expect(rows[0].dataset.libraryDocumentId).toBe(idOf(1));
    const time = rows[0].querySelector("time")!;
    expect(time.getAttribute("datetime")).toBe(at(3));
    expect(time.textContent).toMatch(/2025/);
    expect(rows[0].querySelector("em")!.textContent).toBe("Local");
    const menu = $$(".library-document-item")[0].querySelector<HTMLElement>("[data-library-menu]")!;
    expect(menu.hidden).toBe(true);
    expect([...menu.querySelectorAll("button")].map((b) => [b.dataset.libraryAction, b.className])).toEqual([
      ["rename", ""],
      ["delete", "is-danger"],
    ]);
    expect(quickTitles()).toEqual(["notes.txt", "Chapitre.md", "<b>École</b>.md"]);
  });

  it("gives each title of both lists its own direction", async () => {
    await start(["رواية قصيرة عن البحر.md", "סיפור קצר.md", "Roman.md"].map((title, n) => libraryDocument(n + 1, { title })));
    const titles = $$("[data-library-documents] strong, [data-library-quick-list] strong");
    expect(titles).toHaveLength(6);
    expect(titles.map((title) => title.dir)).toEqual(titles.map(() => "auto"));
  });

  it("filters by search and the recent filter, and shows the no-match line only for a search", async () => {
    await start(three());
    const search = $<HTMLInputElement>("[data-library-search]");
    search.value = "ecole";
    search.dispatchEvent(new Event("input"));
    await nextFrame();
    expect(fullTitles()).toEqual(["<b>École</b>.md"]);
    search.value = "zzz";
    search.dispatchEvent(new Event("input"));
    await nextFrame();
    expect(fullTitles()).toEqual([]);
    expect($("[data-library-no-results]").hidden).toBe(false);
    expect($("[data-library-empty]").hidden).toBe(true);
    search.value = "";
    search.dispatchEvent(new Event("input"));
    await nextFrame();
    $('[data-library-filter="recent"]').click();
    expect(fullTitles()).toEqual(["notes.txt"]);
    expect($('[data-library-filter="recent"]').classList.contains("is-active")).toBe(true);
    expect($('[data-library-filter="all"]').classList.contains("is-active")).toBe(false);
  });

  it("re-renders in the new language without listing again", async () => {
    await start(three());
    const listed = gateway.calls.length;
    setLocale("en");
    expect($(".library-document-row small").textContent).toBe("Novel");
    expect($(".library-document-menu button").textContent).toBe("Rename");
    expect(gateway.calls.length).toBe(listed);
    setLocale("fr");
  });
});

describe("menus", () => {
  it("opens one menu at a time, closes it on a second click and on a click outside", async () => {
    await start(three());
    const [first, second] = $$("[data-library-documents] [data-library-menu-toggle]");
    const menuOf = (toggle: HTMLElement) => toggle.parentElement!.querySelector<HTMLElement>("[data-library-menu]")!;
    first.click();
    expect([menuOf(first).hidden, first.getAttribute("aria-expanded")]).toEqual([false, "true"]);
    second.click();
    expect([menuOf(first).hidden, first.getAttribute("aria-expanded")]).toEqual([true, "false"]);
    expect(menuOf(second).hidden).toBe(false);
    second.click();
    expect(menuOf(second).hidden).toBe(true);
    first.click();
    $(".library-page-header").click();
    expect(menuOf(first).hidden).toBe(true);
    expect(gateway.calls.filter(([m]) => m === "open")).toEqual([]);
  });
});

describe("open flow", () => {
  it("opens a row into the editor after the flush hook; the lists take its new opening time from the answer", async () => {
    await start(three());
    $$(".library-document-row")[0].click();
    await flushAll();
    expect(guard.flush).toHaveBeenCalledTimes(1);
    expect(store.current).toMatchObject({ libraryDocumentId: idOf(1), name: "Chapitre.md", content: "texte de Chapitre.md" });
    expect(shell().dataset.mobileView).toBe("editor");
    expect(quickTitles()).toEqual(["Chapitre.md", "notes.txt", "<b>École</b>.md"]);
    expect(gateway.calls.map(([m]) => m)).toEqual(["list", "open"]);
  });

  it("lists again after opening a document that the page had not listed", async () => {
    await start(three());
    gateway.documents.push(libraryDocument(9, { title: "Ailleurs.md", updatedAt: at(8) }));
    await view.openDocument(idOf(9));
    await flushAll();
    expect(gateway.calls.map(([m]) => m)).toEqual(["list", "open", "list"]);
    expect(quickTitles()).toContain("Ailleurs.md");
  });

  it("changes nothing when the flush hook refuses", async () => {
    await start(three());
    guard.flush.mockResolvedValue(false);
    const before = store.current;
    await view.openDocument(idOf(1));
    expect(store.current).toBe(before);
    expect(gateway.calls.map(([m]) => m)).toEqual(["list"]);
  });

  it("resolves text typed while the open was awaited before it replaces the document", async () => {
    await start(three());
    const opening = gateway.open.bind(gateway);
    let typed = "";
    gateway.open = async (documentId) => {
      store.updateContent(typed);
      return opening(documentId);
    };
    for (const [answer, loaded] of [[false, false], [true, true]] as const) {
      typed = `tapé pendant l’ouverture (${answer})`;
      guard.flush.mockReset();
      guard.flush.mockResolvedValueOnce(true).mockResolvedValueOnce(answer);
      await view.openDocument(idOf(1));
      expect(guard.flush).toHaveBeenCalledTimes(2);
      expect(store.current.libraryDocumentId === idOf(1)).toBe(loaded);
      if (!loaded) expect(store.current.content).toBe(typed);
    }
  });

  it("shows its own text for a library rejection and stays on the library", async () => {
    await start(three());
    gateway.failing.add("open");
    await view.openDocument(idOf(1));
    expect(dialog.errors).toEqual([
      { title: "Impossible d’ouvrir le document", message: "Une erreur inattendue empêche cette opération." },
    ]);
    expect(shell().dataset.mobileView).toBe("library");
  });
});

describe("rename flow", () => {
  it.each<[string, string, string | null, string | null, string | null]>([
    ["keeps .md", "Chapitre.md", "Chapitre 2", "Chapitre 2.md", null],
    ["keeps .txt", "notes.txt", "idées", "idées.txt", null],
    ["refuses another extension", "notes.txt", "notes.md", null, "L’extension .txt doit être conservée."],
    ["refuses Windows characters", "Chapitre.md", "a:b", null, "Ce nom contient des caractères interdits ou un nom réservé par Windows."],
    ["sends nothing when cancelled", "Chapitre.md", null, null, null],
  ])("%s", async (_case, title, typed, sent, refusal) => {
    await start([libraryDocument(1, { title })]);
    dialog.answers = [typed];
    await view.renameDocument(idOf(1));
    expect(dialog.prompts[0]).toMatchObject({ value: title.replace(/\.md$/, ""), confirmLabel: "Renommer" });
    const renames = gateway.calls.filter(([m]) => m === "rename");
    expect(renames).toEqual(sent === null ? [] : [["rename", idOf(1), sent]]);
    expect(dialog.errors).toEqual(refusal === null ? [] : [{ title: "Nom de document invalide", message: refusal }]);
    if (sent) expect(fullTitles()).toEqual([sent]);
  });

  it("renames the open document in the store, and shows its own text on a rejection", async () => {
    await start(three());
    store.loadLibraryDocument({ id: idOf(1), title: "Chapitre.md", content: "x", updatedAt: at(3) });
    dialog.answers = ["Prologue"];
    await view.renameDocument(idOf(1));
    expect(store.current.name).toBe("Prologue.md");
    gateway.failing.add("rename");
    dialog.answers = ["Encore"];
    await view.renameDocument(idOf(2));
    expect(dialog.errors).toEqual([{ title: "Renommage impossible", message: "Le document n’a pas pu être renommé." }]);
    expect(guard.flush).not.toHaveBeenCalled();
  });
});

describe("delete flow", () => {
  it("asks with the shown name, then deletes after the flush hook; the open document gives way", async () => {
    await start(three());
    store.loadLibraryDocument({ id: idOf(1), title: "Chapitre.md", content: "x", updatedAt: at(3) });
    view.navigate("editor");
    dialog.answers = ["delete"];
    await view.deleteDocument(idOf(1));
    expect(dialog.shown[0].message).toBe("« \u2068Chapitre\u2069 » sera supprimé définitivement de cet appareil.");
    expect(dialog.shown[0].actions.map((a) => [a.id, a.tone])).toEqual([
      ["cancel", "neutral"],
      ["delete", "danger"],
    ]);
    expect(guard.flush).toHaveBeenCalledTimes(1);
    expect(store.current).toMatchObject({ libraryDocumentId: null, name: "Sans titre.md", content: "" });
    expect(shell().dataset.mobileView).toBe("library");
    expect(fullTitles()).toEqual(["notes.txt", "<b>École</b>.md"]);
  });

  it("leaves the open document and the view when another document is deleted", async () => {
    await start(three());
    store.loadLibraryDocument({ id: idOf(1), title: "Chapitre.md", content: "x", updatedAt: at(3) });
    view.navigate("editor");
    dialog.answers = ["delete"];
    await view.deleteDocument(idOf(2));
    expect(store.current.libraryDocumentId).toBe(idOf(1));
    expect(shell().dataset.mobileView).toBe("editor");
  });

  it.each([
    ["the question is cancelled", "cancel", true, false],
    ["the flush hook refuses", "delete", false, false],
    ["the library refuses", "delete", true, true],
  ])("deletes nothing when %s", async (_case, answer, flushes, fails) => {
    await start(three());
    guard.flush.mockResolvedValue(flushes);
    if (fails) gateway.failing.add("delete");
    dialog.answers = [answer];
    await view.deleteDocument(idOf(1));
    expect(fullTitles()).toHaveLength(3);
    expect(dialog.errors).toEqual(
      fails ? [{ title: "Supprimer le document ?", message: "Le document n’a pas pu être supprimé." }] : [],
    );
  });

  it("runs from the row menu", async () => {
    await start(three());
    dialog.answers = ["delete"];
    $$("[data-library-documents] [data-library-action='delete']")[0].click();
    await flushAll();
    expect(gateway.calls.filter(([m]) => m === "delete")).toEqual([["delete", idOf(1)]]);
  });
});

describe("page events and buttons", () => {
  it("shows the editor and lists again after a document is created from a template", async () => {
    await start(three());
    const listed = gateway.calls.length;
    document.dispatchEvent(new CustomEvent("talvo:document-created"));
    await flushAll();
    expect(shell().dataset.mobileView).toBe("editor");
    expect(gateway.calls.length).toBe(listed + 1);
  });

  it("shows the editor when a file is opened while the library is on screen", async () => {
    await start(three());
    expect(shell().dataset.mobileView).toBe("library");
    store.load({
      path: "/home/u/Notes.md",
      name: "Notes.md",
      content: "# Notes",
      version: { modifiedMillis: 1, size: 7, fingerprint: "0000000000000000" },
    });
    expect(shell().dataset.mobileView).toBe("editor");
  });

  it("lists again when a document enters the library, not when a listed one is opened", async () => {
    await start(three());
    const listed = gateway.calls.length;
    store.loadLibraryDocument({ id: idOf(1), title: "Chapitre.md", content: "", updatedAt: at(3) });
    await flushAll();
    expect(gateway.calls.length).toBe(listed);
    store.loadLibraryDocument({ id: idOf(7), title: "Nouveau.md", content: "", updatedAt: at(4) });
    await flushAll();
    expect(gateway.calls.length).toBe(listed + 1);
  });

  it("lists again after a library rename elsewhere, and shows the library on request", async () => {
    await start(three());
    view.navigate("editor");
    document.dispatchEvent(new CustomEvent("talvo:library-updated"));
    await flushAll();
    expect(shell().dataset.mobileView).toBe("editor");
    $("[data-library-open]").click();
    await flushAll();
    expect(shell().dataset.mobileView).toBe("library");
    expect(gateway.calls.map(([m]) => m)).toEqual(["list", "list", "list"]);
  });

  it("stays on the editor when the flush hook refuses to show the library", async () => {
    await start(three());
    view.navigate("editor");
    guard.flush.mockResolvedValue(false);
    expect(await view.showLibrary()).toBe(false);
    expect(shell().dataset.mobileView).toBe("editor");
  });

  it("clicks the new-document button for both of its own new buttons", async () => {
    await start();
    const clicked = vi.fn();
    $(".new-document").addEventListener("click", clicked);
    for (const button of $$("[data-library-new]")) button.click();
    expect(clicked).toHaveBeenCalledTimes(2);
  });

  it("does nothing at all when switched off", async () => {
    view = new LibraryView(store, guard, dialog as unknown as AppDialog, { gateway, enabled: false });
    await view.initialize();
    expect(await view.showLibrary()).toBe(false);
    expect(gateway.calls).toEqual([]);
    expect(shell().hasAttribute("data-mobile-view")).toBe(false);
  });
});

/** A viewport the test scrolls by hand. */
class FakeViewport implements ListViewport {
  top = 0;
  private readonly listeners: Array<() => void> = [];
  constructor(readonly height: number) {}
  span() {
    return { top: this.top, height: this.height };
  }
  listen(listener: () => void) {
    this.listeners.push(listener);
  }
  scrollTo(top: number) {
    this.top = top;
    for (const listener of this.listeners) listener();
  }
}

describe("a library of 10,000 documents", () => {
  const PITCH = LIBRARY_ROW_HEIGHT + LIBRARY_ROW_GAP;
  // Document n was updated n minutes after the first one, so the list runs from 10000 down to 1;
  // every hundredth one was opened.
  const large = (title: (n: number) => string = (n) => `Document ${n}.md`) =>
    Array.from({ length: 10000 }, (_, i) =>
      libraryDocument(i + 1, {
        title: title(i + 1),
        updatedAt: new Date(Date.UTC(2025, 0, 1) + (i + 1) * 60000).toISOString(),
        lastOpenedAt: (i + 1) % 100 === 0 ? new Date(Date.UTC(2025, 5, 1) + (i + 1) * 60000).toISOString() : null,
      }),
    );
  const items = () => $$("[data-library-documents] > .library-document-item");
  const positions = () => items().map((item) => Number(item.getAttribute("aria-posinset")));
  const titleAt = (position: number) =>
    items().find((item) => item.getAttribute("aria-posinset") === String(position))?.querySelector("strong")?.textContent;
  let viewport: FakeViewport;

  beforeEach(() => {
    viewport = new FakeViewport(10 * PITCH);
  });

  it("keeps only the rows near the viewport in the DOM, each at its place in the whole list", async () => {
    await start(large(), { viewport });
    const list = $("[data-library-documents]");
    expect(list.style.height).toBe(`${10000 * PITCH - LIBRARY_ROW_GAP}px`);
    expect(list.getAttribute("role")).toBe("list");
    expect(items().length).toBeLessThan(30);
    // The first rows on screen, in order, and the last row for Tab to leave the list by.
    expect(fullTitles().slice(0, 10)).toEqual(Array.from({ length: 10 }, (_, i) => `Document ${10000 - i}.md`));
    expect(titleAt(10000)).toBe("Document 1.md");
    expect(items().every((item) => item.getAttribute("role") === "listitem" && item.getAttribute("aria-setsize") === "10000")).toBe(true);

    viewport.scrollTo(5000 * PITCH + 30);
    const shown = positions();
    expect(items().length).toBeLessThan(30);
    expect(shown).toEqual([...shown].sort((a, b) => a - b));
    for (let position = 5001; position <= 5011; position++) expect(titleAt(position)).toBe(`Document ${10001 - position}.md`);
    const row = items().find((item) => item.getAttribute("aria-posinset") === "5001")!;
    expect(row.style.top).toBe(`${5000 * PITCH}px`);
    expect(items().length).toBeLessThan(30);
  });

  it("searches and filters the whole library, one render for the keystrokes of a frame", async () => {
    await start(large(), { viewport });
    const render = vi.spyOn(view, "render");
    const search = $<HTMLInputElement>("[data-library-search]");
    for (const typed of ["d", "do", "document 99"]) {
      search.value = typed;
      search.dispatchEvent(new Event("input"));
    }
    expect(render).not.toHaveBeenCalled();
    await nextFrame();
    expect(render).toHaveBeenCalledTimes(1);
    // 99, 990-999 and 9900-9999: 111 titles, newest first.
    expect(items()[0].getAttribute("aria-setsize")).toBe("111");
    expect(fullTitles().slice(0, 3)).toEqual(["Document 9999.md", "Document 9998.md", "Document 9997.md"]);
    search.value = "";
    search.dispatchEvent(new Event("input"));
    await nextFrame();
    $('[data-library-filter="recent"]').click();
    expect(items()[0].getAttribute("aria-setsize")).toBe("100");
    expect(fullTitles().slice(0, 2)).toEqual(["Document 10000.md", "Document 9900.md"]);
    expect(quickTitles()).toEqual(["Document 10000.md", "Document 9900.md", "Document 9800.md", "Document 9700.md"]);
  });

  it("keeps the focused row and its neighbours, so that Tab moves row to row", async () => {
    await start(large(), { viewport });
    viewport.scrollTo(300 * PITCH);
    const toggle = items()
      .find((item) => item.getAttribute("aria-posinset") === "312")!
      .querySelector<HTMLElement>("[data-library-menu-toggle]")!;
    toggle.focus();
    viewport.scrollTo(8000 * PITCH);
    expect(document.activeElement).toBe(toggle);
    expect(positions()).toEqual(expect.arrayContaining([311, 312, 313, 8001, 10000]));
    expect(items().length).toBeLessThan(35);
  });

  it("opens the menu of a row scrolled into view and renames that document", async () => {
    await start(large(), { viewport });
    viewport.scrollTo(9990 * PITCH);
    const item = items().find((entry) => entry.getAttribute("aria-posinset") === "9995")!;
    item.querySelector<HTMLElement>("[data-library-menu-toggle]")!.click();
    expect(item.querySelector<HTMLElement>("[data-library-menu]")!.hidden).toBe(false);
    dialog.answers = ["Renommé"];
    item.querySelector<HTMLElement>("[data-library-action='rename']")!.click();
    await flushAll();
    expect(dialog.prompts[0].value).toBe("Document 6");
    expect(gateway.calls.filter(([m]) => m === "rename")).toEqual([["rename", idOf(6), "Renommé.md"]]);
  });

  it("draws nothing while the editor shows, and the current list when the library page is next shown", async () => {
    store.loadLibraryDocument({ id: idOf(10000), title: "Document 10000.md", content: "", updatedAt: at(1) });
    await start(large(), { viewport });
    expect(shell().dataset.mobileView).toBe("editor");
    expect(items()).toEqual([]);
    expect(quickTitles()[0]).toBe("Document 10000.md");

    await view.showLibrary();
    const drawn = items();
    expect(drawn.length).toBeGreaterThan(0);
    // Opening a row: the editor shows, the quick list follows, the hidden full list is left alone.
    items()[1].querySelector<HTMLElement>(".library-document-row")!.click();
    await flushAll();
    expect(shell().dataset.mobileView).toBe("editor");
    expect(store.current.libraryDocumentId).toBe(idOf(9999));
    expect(items()).toEqual(drawn);
    gateway.documents = gateway.documents.filter((d) => d.id !== idOf(10000));
    document.dispatchEvent(new CustomEvent("talvo:library-updated"));
    await flushAll();
    expect(quickTitles()[0]).toBe("Document 9900.md");
    expect(items()).toEqual(drawn);

    await view.showLibrary();
    expect(fullTitles()[0]).toBe("Document 9999.md");
    expect(items()[0].getAttribute("aria-setsize")).toBe("9999");
  });

  it("reuses rows that scroll out of view, each one then as a new row for its document would be", async () => {
    const types = ["novel", null, "screenplay", "unknown-type", ""];
    const documents = large().map((d, i) => ({ ...d, templateType: types[i % types.length] }));
    await start(documents, { viewport });
    const byPosition = [...documents].reverse();
    const format = new Intl.DateTimeFormat(localeTag(), { day: "2-digit", month: "short", year: "numeric" });
    const expectRowsAsNew = () => {
      for (const item of items()) {
        const document = byPosition[Number(item.getAttribute("aria-posinset")) - 1];
        expect(item.innerHTML).toBe(createFullRow(document, (moment) => format.format(moment)).innerHTML);
      }
    };
    // Down a few rows at a time and back; then, with a menu open, jumps far away, where that
    // menu's row comes back closed for another document; then a search.
    for (const top of [3, 7, 12, 2, 0]) {
      viewport.scrollTo(top * PITCH);
      expectRowsAsNew();
    }
    const opened = items()[2];
    opened.querySelector<HTMLElement>("[data-library-menu-toggle]")!.click();
    expect(opened.querySelector<HTMLElement>("[data-library-menu]")!.hidden).toBe(false);
    for (const top of [4000, 9995]) {
      viewport.scrollTo(top * PITCH);
      expectRowsAsNew();
    }
    const search = $<HTMLInputElement>("[data-library-search]");
    search.value = "document 12";
    search.dispatchEvent(new Event("input"));
    await nextFrame();
    expect(items()[0].getAttribute("aria-setsize")).toBe("111");
    expect(fullTitles()[0]).toBe("Document 1299.md");
    const found = [...documents].reverse().filter((d) => d.title.toLowerCase().includes("document 12"));
    for (const item of items()) {
      const document = found[Number(item.getAttribute("aria-posinset")) - 1];
      expect(item.innerHTML).toBe(createFullRow(document, (moment) => format.format(moment)).innerHTML);
    }
  });

  it("shows titles of markup, right-to-left text and emoji as text", async () => {
    const marked = (n: number) =>
      Array.from(`<img src=x onerror="window.__ran=${n}">${"مرحبا بالعالم 📚👩🏽‍💻 ".repeat(20)}`).slice(0, 252).join("") + ".md";
    await start(large(marked), { viewport });
    expect(Array.from(marked(1))).toHaveLength(255);
    expect(fullTitles().slice(0, 3)).toEqual([marked(10000), marked(9999), marked(9998)]);
    expect($$("[data-library-documents] img, [data-library-quick-list] img")).toEqual([]);
    expect((window as unknown as { __ran?: number }).__ran).toBeUndefined();
    expect(items()[0].querySelector(".library-document-row > svg")?.namespaceURI).toBe("http://www.w3.org/2000/svg");
    expect(items().length).toBeLessThan(30);
  });
});
