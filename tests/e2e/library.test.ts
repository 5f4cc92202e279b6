// The library in the real program: a new document saved into it and reopened after a
// restart, rename and delete from the library page, and the start-up move of a recovery draft.
import { existsSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { type App, type Dirs, launch, makeDirs, shownEditorText, typeAtEndOfEditor, waitForStartUp } from "./harness";
import { until } from "./page-session";

interface Listed {
  id: string;
  title: string;
  lastOpenedAt: string | null;
}

const DRAFT_KEY = "talvo.recovery-draft.v1";
let running: App | null = null;

async function start(dirs: Dirs): Promise<App> {
  running = await launch({ dirs, readySelector: "[data-document-editor]" });
  // The start-up chain has run once the page has chosen its view.
  await waitForStartUp(running);
  return running;
}

async function stop(): Promise<void> {
  await running?.close();
  running = null;
}

afterEach(stop);

const read = (driver: WebDriver, script: string) => driver.executeScript(`return ${script}`);
const view = (driver: WebDriver) => read(driver, "document.querySelector('.app-shell').dataset.mobileView");
const rowTitles = (driver: WebDriver) =>
  read(driver, "[...document.querySelectorAll('[data-library-documents] strong')].map((e) => e.textContent)") as Promise<string[]>;

async function listed(app: App): Promise<Listed[]> {
  const answer = await app.invoke("list_library_documents");
  return answer.ok as Listed[];
}

/** Clicks the button `label` of the general dialog once it shows `title`. */
async function answer(driver: WebDriver, title: string, label: string, typed?: string): Promise<void> {
  await until(driver, `no dialog ${title}`, async () => (await read(driver, "document.querySelector('[data-dialog-title]').textContent")) === title);
  if (typed !== undefined) {
    const input = await driver.findElement(By.css("[data-dialog-input]"));
    await input.clear();
    await input.sendKeys(typed);
  }
  const buttons = await driver.findElements(By.css("[data-dialog-actions] .dialog-action"));
  for (const button of buttons) {
    if ((await button.getText()) === label) return button.click();
  }
  throw new Error(`no button ${label}`);
}

/** Runs a row menu's action for the document titled `title` on the library page. */
async function rowAction(driver: WebDriver, title: string, action: "rename" | "delete"): Promise<void> {
  const at = (await rowTitles(driver)).indexOf(title);
  if (at < 0) throw new Error(`no row ${title}`);
  const item = (await driver.findElements(By.css("[data-library-documents] .library-document-item")))[at];
  await item.findElement(By.css("[data-library-menu-toggle]")).click();
  await item.findElement(By.css(`[data-library-action='${action}']`)).click();
}

/** Closes the window the way the page itself does, so the page's storage is written out. */
async function destroyWindow(app: App): Promise<void> {
  try {
    await app.driver.executeScript(
      "setTimeout(() => window.webkit.messageHandlers.talvo.postMessage(JSON.stringify({ kind: 'platform', name: 'destroy', args: {} })), 0)",
    );
  } catch {
    // The window may go before the driver has its answer; the exit code below tells.
  }
  expect(await app.waitForExit()).toBe(0);
  await stop();
}

describe("the library in the real program", () => {
  it("saves a new document into the library, lists it after a restart and reopens it as the active document", async () => {
    const dirs = makeDirs();
    let app = await start(dirs);
    let { driver } = app;
    expect(await view(driver)).toBe("library");
    expect(await read(driver, "document.querySelector('[data-library-empty]').hidden")).toBe(false);

    await driver.findElement(By.css("[data-template-quick='novel']")).click();
    await driver.findElement(By.css("[data-template-create]")).click();
    await until(driver, "the editor never came back", async () => (await view(driver)) === "editor");
    await typeAtEndOfEditor(driver, "Il était une fois.");
    await driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
    await answer(driver, "Choisir où enregistrer", "Bibliothèque Talvo");
    await until(driver, "never saved", async () => (await read(driver, "document.querySelector('[data-document-status]').textContent")) === "Enregistré");
    const [created] = await listed(app);
    expect(created.title).toBe("Roman.md");
    // The new library document is then saved by itself after a pause in typing.
    await typeAtEndOfEditor(driver, " Fin.");
    const typed = await shownEditorText(driver);
    await until(driver, "the change was never saved", async () => {
      const payload = (await app.invoke("read_library_document", { request: { documentId: created.id } })).ok as { content: string };
      return payload.content === typed;
    });
    expect(app.dialogLog()).toEqual([]);
    await stop();

    app = await start(dirs);
    driver = app.driver;
    expect(await view(driver)).toBe("editor");
    expect(await shownEditorText(driver)).toBe(typed);
    expect(await read(driver, "document.querySelector('[data-document-title]').textContent")).toBe("Roman");
    expect(await read(driver, "document.querySelector('[data-document-status]').textContent")).toBe("Enregistré");
    await driver.findElement(By.css("[data-library-open]")).click();
    await until(driver, "the library page never showed", async () => (await view(driver)) === "library");
    expect(await rowTitles(driver)).toEqual(["Roman.md"]);
    await driver.findElement(By.css("[data-library-documents] .library-document-row")).click();
    await until(driver, "the document never opened", async () => (await view(driver)) === "editor");
    expect((await listed(app))[0].lastOpenedAt).not.toBeNull();
  });

  it("renames and deletes documents from the library page", async () => {
    const dirs = makeDirs();
    const app = await start(dirs);
    const { driver } = app;
    for (const title of ["Notes.md", "Chapitre.md", "Idées.txt"]) {
      await app.invoke("create_library_document", { request: { title, content: `texte de ${title}`, templateType: null } });
    }
    await driver.findElement(By.css("[data-library-open]")).click();
    await until(driver, "the rows never came", async () => (await rowTitles(driver)).length === 3);
    expect(await rowTitles(driver)).toEqual(["Idées.txt", "Chapitre.md", "Notes.md"]);

    await rowAction(driver, "Idées.txt", "rename");
    await answer(driver, "Renommer le document", "Renommer", "Carnet");
    await until(driver, "the row was never renamed", async () => (await rowTitles(driver)).includes("Carnet.txt"));
    expect((await listed(app)).map((d) => d.title)).toEqual(["Carnet.txt", "Chapitre.md", "Notes.md"]);

    // A name the rules refuse never reaches the library.
    await rowAction(driver, "Notes.md", "rename");
    await answer(driver, "Renommer le document", "Renommer", "a:b");
    await answer(driver, "Nom de document invalide", "Compris");
    expect((await listed(app)).map((d) => d.title)).toContain("Notes.md");

    await rowAction(driver, "Notes.md", "delete");
    await answer(driver, "Supprimer le document ?", "Supprimer");
    await until(driver, "the row never went", async () => !(await rowTitles(driver)).includes("Notes.md"));
    expect((await listed(app)).map((d) => d.title)).toEqual(["Carnet.txt", "Chapitre.md"]);

    // Deleting the open document leaves a blank one and the library page.
    await driver.findElement(By.css("[data-library-documents] .library-document-row")).click();
    await until(driver, "the document never opened", async () => (await view(driver)) === "editor");
    await driver.findElement(By.css("[data-library-open]")).click();
    await until(driver, "the library page never showed", async () => (await view(driver)) === "library");
    await rowAction(driver, "Carnet.txt", "delete");
    await answer(driver, "Supprimer le document ?", "Supprimer");
    await until(driver, "the open document was never deleted", async () => (await rowTitles(driver)).length === 1);
    expect(await shownEditorText(driver)).toBe("");
    expect(await view(driver)).toBe("library");
    const remaining = await listed(app);
    const files = readdirSync(join(dirs.data, "os.orvane.talvo", "library", "documents"));
    expect(files).toEqual([`${remaining[0].id}.md`]);
  });

  it("moves a recovery draft left in local storage into the library at the next start, exactly once", async () => {
    const dirs = makeDirs();
    const draft = { name: "Chapitre perdu.md", content: "Texte à sauver", savedAt: "2025-02-03T04:05:06.789Z" };
    let app = await start(dirs);
    await app.driver.executeScript(`window.localStorage.setItem(${JSON.stringify(DRAFT_KEY)}, arguments[0])`, JSON.stringify(draft));
    await destroyWindow(app);

    app = await start(dirs);
    const driver = app.driver;
    const [migrated, ...others] = await listed(app);
    expect(others).toEqual([]);
    expect(migrated.title).toBe("Chapitre perdu.md");
    expect(await view(driver)).toBe("editor");
    expect(await shownEditorText(driver)).toBe("Texte à sauver");
    await until(driver, "the draft stayed", async () => (await read(driver, `window.localStorage.getItem(${JSON.stringify(DRAFT_KEY)})`)) === null);
    // The same draft again, as if its removal had been lost: the page's next start-up (a reload
    // runs the same chain) gets back the same document.
    await driver.executeScript(`window.localStorage.setItem(${JSON.stringify(DRAFT_KEY)}, arguments[0])`, JSON.stringify(draft));
    await driver.navigate().refresh();
    await waitForStartUp(app);
    await until(driver, "the draft stayed", async () => (await read(driver, `window.localStorage.getItem(${JSON.stringify(DRAFT_KEY)})`)) === null);
    expect((await listed(app)).map((d) => d.id)).toEqual([migrated.id]);
    expect(existsSync(join(dirs.data, "os.orvane.talvo", "library", "recovery-draft-v1-migration.json"))).toBe(false);
  });
});
