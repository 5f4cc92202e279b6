import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DocumentStore } from "./document-store";
import { AUTOSAVE_KEY, FileAutosaveController } from "./file-autosave";
import type { DraftSource } from "./recovery-draft";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
let documents: DocumentStore;
let autosave: ReturnType<typeof vi.fn<() => Promise<boolean>>>;
let draftSave: ReturnType<typeof vi.fn<(document: DraftSource) => void>>;

const status = () => app.querySelector("[data-autosave-status]")!.textContent;
const toggle = () => app.querySelector<HTMLElement>("[data-autosave-toggle]")!;
const version = { modifiedMillis: 1, size: 1, fingerprint: "f" };

function start(): void {
  new FileAutosaveController(documents, { autosaveCurrentDocument: autosave }, { save: draftSave }, app).initialize();
}
function openFile(): void {
  documents.load({ path: "/d/roman.md", name: "roman.md", content: "a", version });
}

beforeEach(() => {
  vi.useFakeTimers();
  app = mountLayoutParts(".autosave-card");
  documents = new DocumentStore();
  autosave = vi.fn(async () => true);
  draftSave = vi.fn();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("the switch", () => {
  it.each([
    [null, false],
    ["true", true],
    ["TRUE", false],
    ["1", false],
  ])("stored %s reads as on=%s", (stored, on) => {
    if (stored !== null) localStorage.setItem(AUTOSAVE_KEY, stored);
    start();
    expect(toggle().classList.contains("is-on")).toBe(on);
    expect(toggle().getAttribute("aria-checked")).toBe(String(on));
    expect(toggle().querySelector("span")!.textContent).toBe(on ? "Activée" : "Désactivée");
  });

  it("is stored at each click", () => {
    start();
    toggle().click();
    expect(localStorage.getItem(AUTOSAVE_KEY)).toBe("true");
    toggle().click();
    expect(localStorage.getItem(AUTOSAVE_KEY)).toBe("false");
  });

  it("off, describes itself for a file and protects the draft for a new document", () => {
    start();
    expect(status()).toBe("Le brouillon local reste protégé jusqu’au premier enregistrement.");
    openFile();
    expect(status()).toBe("Enregistre un document déjà choisi après une courte pause.");
  });

  it("is required", () => {
    app.querySelector("[data-autosave-status]")!.remove();
    expect(() => start()).toThrow("Élément d’autosauvegarde introuvable : [data-autosave-status]");
  });
});

describe("timing", () => {
  beforeEach(() => localStorage.setItem(AUTOSAVE_KEY, "true"));

  it("writes a file once, two seconds after the last change", async () => {
    start();
    openFile();
    documents.updateContent("ab");
    await vi.advanceTimersByTimeAsync(1500);
    documents.updateContent("abc");
    await vi.advanceTimersByTimeAsync(1999);
    expect(autosave).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(autosave).toHaveBeenCalledTimes(1);
    expect(status()).toBe("Sauvegarde automatique terminée.");
    expect(draftSave).not.toHaveBeenCalled();
  });

  it("shows the saving status while the write runs", async () => {
    let finish: (saved: boolean) => void = () => {};
    autosave.mockImplementation(() => new Promise((resolve) => (finish = resolve)));
    start();
    openFile();
    documents.updateContent("ab");
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).toBe("Sauvegarde automatique…");
    finish(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(status()).toBe("Sauvegarde automatique terminée.");
  });

  it("keeps a new document as the recovery draft only", async () => {
    start();
    documents.updateContent("brouillon");
    await vi.advanceTimersByTimeAsync(2000);
    expect(draftSave).toHaveBeenCalledWith(expect.objectContaining({ name: "Sans titre.md", content: "brouillon" }));
    expect(autosave).not.toHaveBeenCalled();
  });

  it("saves a dirty document found at start-up", async () => {
    documents.updateContent("x");
    start();
    await vi.advanceTimersByTimeAsync(2000);
    expect(draftSave).toHaveBeenCalledTimes(1);
  });

  it("never starts the timer for a clean document", async () => {
    start();
    openFile();
    await vi.advanceTimersByTimeAsync(10000);
    expect(autosave).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });

  it("drops the planned save when the document is saved meanwhile", async () => {
    start();
    openFile();
    documents.updateContent("ab");
    documents.markSaved({ path: "/d/roman.md", name: "roman.md", version }, "ab");
    await vi.advanceTimersByTimeAsync(2000);
    expect(autosave).not.toHaveBeenCalled();
  });
});

describe("pause", () => {
  beforeEach(() => localStorage.setItem(AUTOSAVE_KEY, "true"));

  it("pauses after a refused write while dirty, and only the switch resumes it", async () => {
    autosave.mockResolvedValue(false);
    start();
    openFile();
    documents.updateContent("ab");
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).toBe("Sauvegarde automatique suspendue.");
    documents.updateContent("abc");
    await vi.advanceTimersByTimeAsync(5000);
    expect(autosave).toHaveBeenCalledTimes(1);

    autosave.mockResolvedValue(true);
    toggle().click();
    toggle().click();
    await vi.advanceTimersByTimeAsync(2000);
    expect(autosave).toHaveBeenCalledTimes(2);
    expect(status()).toBe("Sauvegarde automatique terminée.");
  });

  it("does not pause when the document became clean before the refusal", async () => {
    autosave.mockImplementation(async () => {
      documents.markSaved({ path: "/d/roman.md", name: "roman.md", version }, documents.current.content);
      return false;
    });
    start();
    openFile();
    documents.updateContent("ab");
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).not.toBe("Sauvegarde automatique suspendue.");
    documents.updateContent("abc");
    await vi.advanceTimersByTimeAsync(2000);
    expect(autosave).toHaveBeenCalledTimes(2);
  });

  it("does not pause for a refusal that arrives after another document was opened", async () => {
    let finish: (saved: boolean) => void = () => {};
    autosave.mockImplementationOnce(() => new Promise((resolve) => (finish = resolve)));
    start();
    openFile();
    documents.updateContent("ab");
    await vi.advanceTimersByTimeAsync(2000);
    // Refused because the file it was asked for is no longer open.
    documents.createFromTemplate("Roman.md", "# Roman");
    finish(false);
    await vi.advanceTimersByTimeAsync(0);
    documents.updateContent("# Roman\nsuite");
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).not.toBe("Sauvegarde automatique suspendue.");
    expect(draftSave).toHaveBeenLastCalledWith(expect.objectContaining({ name: "Roman.md", content: "# Roman\nsuite" }));
  });

  it("pauses without a dialog when the draft cannot be written", async () => {
    draftSave.mockImplementation(() => {
      throw new Error("quota");
    });
    start();
    documents.updateContent("x");
    await vi.advanceTimersByTimeAsync(2000);
    expect(status()).toBe("Sauvegarde automatique suspendue.");
    documents.updateContent("xy");
    await vi.advanceTimersByTimeAsync(2000);
    expect(draftSave).toHaveBeenCalledTimes(1);
  });
});
