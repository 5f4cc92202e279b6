import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "../editor/document-store";
import type { LibrarySaveState } from "../editor/library-save-queue";
import { LibraryAutosave, libraryAutosaveDelay } from "./library-autosave";
import type { LibraryAutosaveGateway } from "./library-autosave-gateway";
import type {
  CreateLibraryDocumentRequest,
  LibraryDocument,
  LibraryDocumentPayload,
  SaveLibraryDocumentRequest,
} from "./library-records";
import { idOf, libraryDocument } from "./library-test-fixtures";

const A = idOf(1);
const B = idOf(2);
const NEW_ID = idOf(9);

/** A call the test answers when it wants: resolve or reject. */
interface Pending {
  method: "create" | "save";
  request: CreateLibraryDocumentRequest | SaveLibraryDocumentRequest;
  resolve: (document: LibraryDocument) => void;
  reject: (reason: unknown) => void;
}

/** The three commands; saves and creates wait until the test settles them, in order. */
class FakeGateway implements LibraryAutosaveGateway {
  active: LibraryDocumentPayload | null | Error = null;
  readonly pending: Pending[] = [];
  readonly calls: Array<[string, unknown]> = [];
  /** While set, `loadActive` answers only once it resolves. */
  activeGate: Promise<void> | null = null;

  async loadActive(): Promise<LibraryDocumentPayload | null> {
    this.calls.push(["loadActive", null]);
    await this.activeGate;
    if (this.active instanceof Error) throw this.active;
    return this.active;
  }

  create(request: CreateLibraryDocumentRequest): Promise<LibraryDocument> {
    return this.call("create", request);
  }

  save(request: SaveLibraryDocumentRequest): Promise<LibraryDocument> {
    return this.call("save", request);
  }

  /** Answers the oldest open call. */
  async settle(outcome: "ok" | "fail", stamp = "2025-05-01T00:00:00.000Z"): Promise<void> {
    await vi.waitFor(() => expect(this.pending.length).toBeGreaterThan(0));
    const call = this.pending.shift()!;
    if (outcome === "fail") call.reject("Écriture impossible.");
    else {
      const id = call.method === "create" ? NEW_ID : (call.request as SaveLibraryDocumentRequest).documentId;
      const title = call.method === "create" ? (call.request as CreateLibraryDocumentRequest).title : `Doc ${id.slice(-1)}.md`;
      call.resolve(libraryDocument(0, { id, title, updatedAt: stamp }));
    }
    await flushPromises();
  }

  private call(method: "create" | "save", request: Pending["request"]): Promise<LibraryDocument> {
    this.calls.push([method, request]);
    return new Promise((resolve, reject) => this.pending.push({ method, request, resolve, reject }));
  }
}

const flushPromises = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

let store: DocumentStore;
let gateway: FakeGateway;
let queue: LibraryAutosave;
let states: LibrarySaveState[];
let status: HTMLElement;

function openLibrary(id: string, content = "texte", title = `Doc ${id.slice(-1)}.md`): void {
  store.loadLibraryDocument({ id, title, content, updatedAt: "2025-04-01T00:00:00.000Z" });
}

async function start(options: ConstructorParameters<typeof LibraryAutosave>[1] = {}): Promise<void> {
  queue = new LibraryAutosave(store, { gateway, root: document, ...options });
  queue.subscribeSaveState((state) => states.push(state));
  await queue.initialize();
}

const saves = () => gateway.calls.filter(([name]) => name !== "loadActive");
const last = <T>(list: T[]) => list[list.length - 1];

beforeEach(() => {
  vi.useFakeTimers();
  document.body.innerHTML = '<p data-autosave-status></p>';
  status = document.querySelector("[data-autosave-status]")!;
  store = new DocumentStore();
  gateway = new FakeGateway();
  states = [];
});

afterEach(() => {
  vi.useRealTimers();
});

describe("start-up", () => {
  it("loads the active document into a clean new document and shows it saved", async () => {
    gateway.active = { document: libraryDocument(1, { title: "Roman.md" }), content: "# Roman" };
    await start();
    expect(store.current).toMatchObject({ libraryDocumentId: A, name: "Roman.md", content: "# Roman", savedContent: "# Roman" });
    expect(last(states)).toBe("saved");
  });

  it.each([
    ["typed into the blank document", (s: DocumentStore) => s.updateContent("mon texte")],
    ["opened a file", (s: DocumentStore) =>
      s.load({ path: "/a.md", name: "a.md", content: "x", version: { modifiedMillis: 1, size: 1, fingerprint: "0" } })],
  ])("keeps what the user did while the active document was loading: %s", async (_case, act) => {
    gateway.active = { document: libraryDocument(1), content: "# Roman" };
    let release = () => {};
    gateway.activeGate = new Promise((done) => (release = done));
    queue = new LibraryAutosave(store, { gateway, root: document });
    const started = queue.initialize();
    act(store);
    const before = store.current;
    release();
    await started;
    expect(store.current).toBe(before);
  });

  it("keeps the blank document and pauses when the load fails; saves still work afterwards", async () => {
    gateway.active = new Error("Index illisible");
    await start();
    expect(store.current.libraryDocumentId).toBeNull();
    expect(last(states)).toBe("error");
    expect(status.textContent).toBe("Sauvegarde automatique suspendue.");
    const saved = queue.saveNow();
    await gateway.settle("ok");
    expect(await saved).toBe(true);
    expect(last(states)).toBe("saved");
  });

  // The answer may settle, even fail, long before the start-up chain reaches the queue.
  it.each([
    ["loaded", { document: libraryDocument(1, { title: "Roman.md" }), content: "# Roman" }, A, "saved"],
    ["failed", new Error("Index illisible"), null, "error"],
  ] as const)("takes the active document asked for ahead, %s, without asking again", async (_case, active, id, state) => {
    gateway.active = active;
    queue = new LibraryAutosave(store, { gateway, root: document });
    queue.subscribeSaveState((s) => states.push(s));
    queue.askAhead();
    queue.askAhead();
    await flushPromises();
    await queue.initialize();
    expect(store.current.libraryDocumentId).toBe(id);
    expect(last(states)).toBe(state);
    expect(gateway.calls.filter(([n]) => n === "loadActive")).toHaveLength(1);
  });

  it("runs only once and not at all when switched off", async () => {
    await start();
    await queue.initialize();
    expect(gateway.calls.filter(([n]) => n === "loadActive")).toHaveLength(1);
    const off = new LibraryAutosave(store, { gateway, enabled: false });
    off.askAhead();
    await off.initialize();
    expect(await off.flush()).toBe(true);
    expect(await off.saveNow()).toBe(false);
    expect(gateway.calls.filter(([n]) => n === "loadActive")).toHaveLength(1);
  });
});

describe("delayed saves", () => {
  it("saves once, two seconds after the last change; typing postpones it", async () => {
    await start();
    openLibrary(A);
    store.updateContent("t1");
    vi.advanceTimersByTime(libraryAutosaveDelay - 1);
    store.updateContent("t2");
    vi.advanceTimersByTime(libraryAutosaveDelay - 1);
    expect(saves()).toEqual([]);
    vi.advanceTimersByTime(1);
    await flushPromises();
    expect(saves()).toEqual([["save", { documentId: A, content: "t2" }]]);
    expect(last(states)).toBe("saving");
    expect(status.textContent).toBe("Sauvegarde automatique…");
    await gateway.settle("ok");
    expect(store.isDirty).toBe(false);
    expect(last(states)).toBe("saved");
    expect(status.textContent).toBe("Sauvegarde automatique terminée.");
  });

  it("keeps text typed during a save unsaved, saves it after the next delay, then drops the page's draft", async () => {
    const drafts = { clear: vi.fn() };
    await start({ drafts });
    openLibrary(A);
    store.updateContent("first");
    vi.advanceTimersByTime(libraryAutosaveDelay);
    await flushPromises();
    store.updateContent("first and more");
    await gateway.settle("ok");
    expect(store.current.savedContent).toBe("first");
    expect(last(states)).toBe("dirty");
    expect(drafts.clear).not.toHaveBeenCalled();
    vi.advanceTimersByTime(libraryAutosaveDelay);
    await gateway.settle("ok");
    expect(saves().map(([, r]) => (r as SaveLibraryDocumentRequest).content)).toEqual(["first", "first and more"]);
    expect(last(states)).toBe("saved");
    expect(drafts.clear).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["a new document", () => store.updateContent("brouillon")],
    ["a file", () =>
      store.load({ path: "/a.md", name: "a.md", content: "x", version: { modifiedMillis: 1, size: 1, fingerprint: "0" } })],
  ])("never saves %s by itself", async (_case, act) => {
    await start();
    act();
    store.updateContent("changed");
    vi.advanceTimersByTime(libraryAutosaveDelay * 3);
    await flushPromises();
    expect(saves()).toEqual([]);
    expect(last(states)).toBe("dirty");
  });

  it("saves the text of a library document the user left, with its own id", async () => {
    await start();
    openLibrary(A);
    store.updateContent("unsaved in A");
    openLibrary(B);
    await flushPromises();
    expect(saves()).toEqual([["save", { documentId: A, content: "unsaved in A" }]]);
    await gateway.settle("ok");
    expect(store.current).toMatchObject({ libraryDocumentId: B, content: "texte" });
    expect(last(states)).toBe("saved");
  });
});

describe("save state", () => {
  it("shows a clean library document as saved and a new one as dirty", async () => {
    await start();
    expect(last(states)).toBe("dirty");
    openLibrary(A);
    expect(last(states)).toBe("saved");
    store.createNew();
    expect(last(states)).toBe("dirty");
    openLibrary(B);
    expect(last(states)).toBe("saved");
  });

  it("calls each listener only on a change, and not after it was removed", async () => {
    await start();
    const seen: LibrarySaveState[] = [];
    const remove = queue.subscribeSaveState((state) => seen.push(state));
    store.updateContent("a");
    store.updateContent("ab");
    remove();
    openLibrary(A);
    expect(seen).toEqual(["dirty"]);
  });
});

/** A is left with unsaved text for B, and the save of A that this queues fails. */
async function leaveAWithAFailedSave(): Promise<void> {
  await start();
  openLibrary(A);
  store.updateContent("texte de A");
  openLibrary(B);
  await gateway.settle("fail");
}

describe("forced saves and flush", () => {
  it("creates a new document under its name, once, even for two forced saves back to back", async () => {
    await start();
    store.updateContent("mon texte");
    const first = queue.saveNow();
    const second = queue.saveNow();
    await gateway.settle("ok");
    await gateway.settle("ok");
    expect(await first).toBe(true);
    expect(await second).toBe(true);
    expect(saves()).toEqual([
      ["create", { title: "Sans titre.md", content: "mon texte", templateType: null }],
      ["save", { documentId: NEW_ID, content: "mon texte" }],
    ]);
    expect(store.current).toMatchObject({ libraryDocumentId: NEW_ID, savedContent: "mon texte" });
  });

  it("does not let a create adopt a library id that no create of this queue gave", async () => {
    await start();
    store.updateContent("nouveau");
    const first = queue.saveNow();
    const second = queue.saveNow();
    // Before the first create is answered, the user opens a library document of the same name.
    openLibrary(A, "autre", "Sans titre.md");
    await gateway.settle("ok");
    await gateway.settle("ok");
    await Promise.all([first, second]);
    expect(saves().map(([name]) => name)).toEqual(["create", "create"]);
    expect(store.current).toMatchObject({ libraryDocumentId: A, content: "autre", savedContent: "autre" });
  });

  it("still calls the library for an unchanged library document, and refuses a file", async () => {
    await start();
    openLibrary(A);
    const saved = queue.saveNow();
    await gateway.settle("ok", "2025-06-01T00:00:00.000Z");
    expect(await saved).toBe(true);
    expect(saves()).toEqual([["save", { documentId: A, content: "texte" }]]);
    expect(store.current.lastSavedAt?.toISOString()).toBe("2025-06-01T00:00:00.000Z");
    store.load({ path: "/a.md", name: "a.md", content: "x", version: { modifiedMillis: 1, size: 1, fingerprint: "0" } });
    expect(await queue.saveNow()).toBe(false);
  });

  it("resolves a flush with the last save's result: true at start, false after a failure", async () => {
    await start();
    expect(await queue.flush()).toBe(true);
    openLibrary(A);
    store.updateContent("x");
    const flushed = queue.flush();
    await gateway.settle("fail");
    expect(await flushed).toBe(false);
    expect(last(states)).toBe("error");
    expect(status.textContent).toBe("Sauvegarde automatique suspendue.");
    expect(store.isDirty).toBe(true);
    const again = queue.flush();
    await gateway.settle("ok");
    expect(await again).toBe(true);
  });

  it("cancels the pending delay when flushed, so the text is saved once", async () => {
    await start();
    openLibrary(A);
    store.updateContent("x");
    const flushed = queue.flush();
    await gateway.settle("ok");
    await flushed;
    vi.advanceTimersByTime(libraryAutosaveDelay * 2);
    await flushPromises();
    expect(saves()).toHaveLength(1);
  });

  it("keeps a failed save of a left document and retries it ahead of the current one", async () => {
    await leaveAWithAFailedSave();
    expect(last(states)).toBe("error");
    store.updateContent("texte de B");
    const flushed = queue.flush();
    await gateway.settle("ok");
    await gateway.settle("ok");
    expect(await flushed).toBe(true);
    expect(saves().slice(1)).toEqual([
      ["save", { documentId: A, content: "texte de A" }],
      ["save", { documentId: B, content: "texte de B" }],
    ]);
    // Done once it succeeded.
    expect(await queue.flush()).toBe(true);
    expect(saves()).toHaveLength(3);
  });

  it("retries a kept save at the next forced save too, and drops it once its document is open again", async () => {
    await leaveAWithAFailedSave();
    const forced = queue.saveNow();
    await gateway.settle("fail");
    await gateway.settle("ok");
    expect(await forced).toBe(true);
    expect(saves().slice(1).map(([, r]) => (r as SaveLibraryDocumentRequest).documentId)).toEqual([A, B]);
    openLibrary(A, "texte du disque");
    expect(await queue.flush()).toBe(true);
    expect(saves()).toHaveLength(3);
  });

  it("does not give a create's id to another new document of the same name made meanwhile", async () => {
    await start();
    store.updateContent("texte du premier");
    const created = queue.saveNow();
    store.createFromTemplate("Sans titre.md", "");
    await gateway.settle("ok");
    expect(await created).toBe(true);
    expect(store.current).toMatchObject({ libraryDocumentId: null, content: "", savedContent: "" });
    // Nothing then saves the blank text into the document just created.
    store.updateContent("second");
    vi.advanceTimersByTime(libraryAutosaveDelay * 2);
    await flushPromises();
    expect(saves()).toEqual([["create", { title: "Sans titre.md", content: "texte du premier", templateType: null }]]);
  });

  it("does not mark a file saved as-is with a library id when a create is answered late", async () => {
    await start();
    store.updateContent("texte");
    const created = queue.saveNow();
    store.markSaved({ path: "/Sans titre.md", name: "Sans titre.md", version: { modifiedMillis: 1, size: 1, fingerprint: "0" } }, "texte");
    await gateway.settle("ok");
    expect(await created).toBe(true);
    expect(store.current).toMatchObject({ libraryDocumentId: null, path: "/Sans titre.md" });
  });

  it("flushes when the page becomes hidden", async () => {
    await start();
    openLibrary(A);
    store.updateContent("x");
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "hidden" });
    document.dispatchEvent(new Event("visibilitychange"));
    await flushPromises();
    expect(saves()).toEqual([["save", { documentId: A, content: "x" }]]);
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => "visible" });
    await gateway.settle("ok");
  });
});
