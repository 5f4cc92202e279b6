// The editor in the real program: templates, typing, save as, the recent list after a
// restart, a file changed on disk, closing with unsaved text, and names that look like markup.
// With no active library document the program starts on the library page, so each test
// brings the editor on screen first.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import {
  type App,
  type Dirs,
  launch,
  makeDirs,
  requestWindowClose,
  shownEditorText,
  showEditorWithNewDocument,
  typeAtEndOfEditor,
  until,
  waitForStartUp,
  windowNames,
} from "./harness";

const READY = "[data-document-editor]";
let running: App | null = null;

async function start(dirs: Dirs, dialogs: string[] = []): Promise<App> {
  running = await launch({ dirs, dialogs, readySelector: READY });
  // Acting before the library has chosen its view would race with that choice.
  await waitForStartUp(running);
  return running;
}

afterEach(async () => {
  await running?.close();
  running = null;
});

const text = (driver: WebDriver, selector: string) =>
  driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`) as Promise<string | null>;

const editorValue = shownEditorText;

const waitForText = (driver: WebDriver, selector: string, expected: string) =>
  until(driver, `${selector} never read ${expected}`, async () => (await text(driver, selector)) === expected);

/**
 * Clicks the general dialog's button labelled `label` once the dialog titled `title` shows;
 * resolves with the dialog's message. The click is made from the page after the script has
 * answered; on a busy machine a click that ends the program can still overtake the reply.
 */
async function answerDialog(driver: WebDriver, title: string, label: string, ending?: App): Promise<string> {
  await waitForText(driver, "[data-dialog-title]", title);
  const message = (await text(driver, "[data-dialog-message]")) ?? "";
  let found: unknown;
  try {
    found = await driver.executeScript(
      `const button = [...document.querySelectorAll("[data-dialog-actions] .dialog-action")].find((b) => b.textContent === arguments[0]);
       if (button) setTimeout(() => button.click(), 0);
       return !!button;`,
      label,
    );
  } catch (error) {
    // A button that ends the program may take the reply with it: that is no failure once the
    // program `ending` has in fact ended.
    if (!ending) throw error;
    await ending.waitForExit();
    return message;
  }
  if (!found) throw new Error(`no button ${label}`);
  return message;
}

const typeAtEnd = typeAtEndOfEditor;

async function shortcut(driver: WebDriver, key: string): Promise<void> {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

describe("the editor in the real program", () => {
  it("makes a document from a template, saves it as a file and reopens it from the recent list", async () => {
    const dirs = makeDirs();
    const docs = join(dirs.root, "docs");
    mkdirSync(docs);
    const path = join(docs, "Mon roman.md");

    let app = await start(dirs, [path]);
    const { driver } = app;
    await driver.findElement(By.css("[data-template-quick='novel']")).click();
    await driver.wait(async () => (await driver.findElement(By.css("[data-template-dialog]")).isDisplayed()) === true, 5000);
    await driver.findElement(By.css("[data-template-genre] option[value='fantasy']")).click();
    await driver.findElement(By.css("[data-template-create]")).click();
    await driver.wait(async () => (await editorValue(driver)).startsWith("# Titre du roman\n"), 5000);
    expect(await editorValue(driver)).toContain("## Genre\n\nFantasy\n");
    await waitForText(driver, "[data-document-title]", "Roman");
    await driver.wait(() => windowNames().includes('"Roman.md — Talvo"'), 5000);

    await typeAtEnd(driver, "Il était une fois.");
    const typed = await editorValue(driver);
    expect(typed.endsWith("## Notes générales\nIl était une fois.")).toBe(true);
    await waitForText(driver, "[data-word-count]", `${typed.trim().split(/\s+/).length} mots`);
    expect(await text(driver, "[data-document-status]")).toBe("Modifié");

    await shortcut(driver, "s");
    await answerDialog(driver, "Choisir où enregistrer", "Gestionnaire de fichiers");
    await waitForText(driver, "[data-document-status]", "Enregistré");
    expect(readFileSync(path, "utf8")).toBe(typed);
    expect(app.dialogLog()).toMatchObject([{ kind: "save", suggestedName: "Roman.md" }]);
    await waitForText(driver, "[data-document-title]", "Mon roman");
    await waitForText(driver, ".document-card.is-active strong", "Mon roman");

    await app.close();
    app = await start(dirs);
    await waitForText(app.driver, ".document-card strong", "Mon roman");
    // A file opened from the left panel keeps the current view, so the editor comes first.
    await showEditorWithNewDocument(app);
    await app.driver.findElement(By.css(".document-card")).click();
    await app.driver.wait(async () => (await editorValue(app.driver)) === typed, 5000);
    expect(await text(app.driver, "[data-document-status]")).toBe("Enregistré");
    expect(await text(app.driver, "[data-last-save-time]")).not.toBe("—");

    // Someone else changes the file: the save asks before overwriting it.
    writeFileSync(path, "changed elsewhere\n");
    await typeAtEnd(app.driver, " Fin.");
    await shortcut(app.driver, "s");
    const message = await answerDialog(app.driver, "Le fichier a changé", "Écraser quand même");
    expect(message).toBe("Le fichier a été modifié ailleurs depuis son ouverture. Confirmez avant de l’écraser.");
    await waitForText(app.driver, "[data-document-status]", "Enregistré");
    expect(readFileSync(path, "utf8")).toBe(`${typed} Fin.`);
  });

  it("keeps unsaved text as a recovery draft when the window is closed without saving", async () => {
    const dirs = makeDirs();
    let app = await start(dirs);
    await showEditorWithNewDocument(app);
    await typeAtEnd(app.driver, "brouillon à garder");
    await waitForText(app.driver, "[data-word-count]", "3 mots");
    await requestWindowClose(app.driver);
    const message = await answerDialog(app.driver, "Modifications non enregistrées", "Fermer sans enregistrer", app);
    expect(message.startsWith("Voulez-vous enregistrer « Sans titre.md » avant de fermer l’application ?")).toBe(true);
    expect(await app.waitForExit()).toBe(0);
    await app.close();

    // The next start moves the draft into the library and removes it from local storage.
    app = await start(dirs);
    // The move runs in the page's background start-up chain.
    let listed: Array<{ id: string; title: string }> = [];
    await app.driver.wait(async () => {
      listed = (await app.invoke("list_library_documents")).ok as typeof listed;
      return listed.length > 0;
    }, 10000, "the draft never reached the library");
    expect(listed.map((d) => d.title)).toEqual(["Sans titre.md"]);
    const stored = (await app.invoke("read_library_document", { request: { documentId: listed[0].id } })).ok as { content: string };
    expect(stored.content).toBe("brouillon à garder");
    await app.driver.wait(async () => (await editorValue(app.driver)) === "brouillon à garder", 10000,
      "the moved draft never reached the editor");
    await app.driver.wait(
      async () => (await app.driver.executeScript("return window.localStorage.getItem('talvo.recovery-draft.v1')")) === null,
      10000,
      "the draft stayed in local storage",
    );
    const library = join(dirs.data, "os.orvane.talvo", "library");
    const { migrations } = JSON.parse(readFileSync(join(library, "index.json"), "utf8")) as {
      migrations: { recoveryDraftV1: { sourceSavedAt: string; documentId: string } };
    };
    expect(migrations.recoveryDraftV1.documentId).toBe(listed[0].id);
    // The draft's own time, kept by the library so that it is never moved twice.
    expect(migrations.recoveryDraftV1.sourceSavedAt).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(existsSync(join(library, "recovery-draft-v1-migration.json"))).toBe(false);
    // A clean document closes at once, without a question.
    await requestWindowClose(app.driver);
    expect(await app.waitForExit()).toBe(0);
  });

  it("shows a file name holding <, > and \" as text everywhere", async () => {
    const dirs = makeDirs();
    const docs = join(dirs.root, "docs");
    mkdirSync(docs);
    const name = 'a<b>"c".md';
    const path = join(docs, name);
    writeFileSync(path, "<b>gras</b> & \"guillemets\"\n");

    const app = await start(dirs, [path]);
    const { driver } = app;
    await showEditorWithNewDocument(app);
    await driver.findElement(By.css(".open-document")).click();
    await waitForText(driver, "[data-document-title]", 'a<b>"c"');
    expect(await editorValue(driver)).toBe("<b>gras</b> & \"guillemets\"\n");
    await waitForText(driver, ".document-card strong", 'a<b>"c"');
    const shown = (await driver.executeScript(`return {
      injected: document.querySelectorAll('.document-title b, .document-list b, [data-dialog-message] b').length,
      tooltip: document.querySelector('.document-card').getAttribute('title'),
      remove: document.querySelector('.remove-recent-document').getAttribute('aria-label'),
    }`)) as Record<string, unknown>;
    expect(shown).toEqual({ injected: 0, tooltip: path, remove: 'Retirer a<b>"c" des documents récents' });
    await driver.wait(() => windowNames().includes(`"${name} — Talvo"`), 5000);

    await typeAtEnd(driver, "x");
    await driver.findElement(By.css(".new-document")).click();
    await driver.findElement(By.css("[data-template-create]")).click();
    const message = await answerDialog(driver, "Modifications non enregistrées", "Annuler");
    expect(message).toBe('Voulez-vous enregistrer « a<b>"c".md » avant de créer un document depuis un modèle ?');
    // The name is the message's one element: the run that isolates its direction, holding it as text.
    expect(
      await driver.executeScript("return [...document.querySelectorAll('[data-dialog-message] *')].map((e) => e.localName + ':' + e.textContent)"),
    ).toEqual(['bdi:a<b>"c".md']);
  });
});
