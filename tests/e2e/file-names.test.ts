// A file whose name is not UTF-8 in the real program: the page could not send its path
// back, so opening it is refused with the page's own text and nothing of it is kept.
import { appendFileSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { type App, launch, makeDirs, shownEditorText, showEditorWithNewDocument, waitForStartUp } from "./harness";

let running: App | null = null;

afterEach(async () => {
  await running?.close();
  running = null;
});

const shown = (app: App, selector: string) =>
  app.driver.executeScript(`return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`) as Promise<
    string | null
  >;

describe("file names that are not UTF-8", () => {
  it("are refused at open with a message that names the problem", async () => {
    const dirs = makeDirs();
    const docs = join(dirs.root, "docs");
    mkdirSync(docs);
    // "café.md" written in Latin-1.
    const path = Buffer.concat([Buffer.from(`${realpathSync(docs)}/caf`), Buffer.from([0xe9]), Buffer.from(".md")]);
    writeFileSync(path, "# Carnet\n");

    const app = await launch({ dirs, readySelector: "[data-document-editor]" });
    running = app;
    await waitForStartUp(app);
    await showEditorWithNewDocument(app);
    const before = await shownEditorText(app.driver);
    appendFileSync(app.dialogsFile, Buffer.concat([path, Buffer.from("\n")]));
    await app.driver.findElement(By.css(".open-document")).click();
    await app.driver.wait(
      async () => (await shown(app, "[data-dialog-title]")) === "Impossible d’ouvrir le document",
      10000,
      "no error was shown",
    );
    expect(await shown(app, "[data-dialog-message]")).toBe(
      "Ce fichier ne peut pas être ouvert : son nom ou celui de l’un de ses dossiers n’est pas encodé en UTF-8, et Talvo ne pourrait pas y enregistrer vos modifications. Renommez-le, puis ouvrez-le de nouveau.",
    );
    expect(await shownEditorText(app.driver)).toBe(before);
    expect((await app.invoke("list_recent_documents")).ok).toEqual([]);
    expect(readFileSync(path, "utf8")).toBe("# Carnet\n");
  });
});
