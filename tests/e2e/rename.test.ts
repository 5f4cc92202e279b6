// Renaming a file from the title in the real program, when another file is opened while the
// rename question shows: the answer acts on the file it was asked for, or on none, never on
// the one open by then, and both texts stay on disk.
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { type App, EDITOR_INPUT, launch, shownEditorText, showEditorWithNewDocument, typeAtEndOfEditor } from "./harness";
import { read, until } from "./page-session";

let running: App | null = null;

afterEach(async () => {
  await running?.close();
  running = null;
});

/** Waits until the page's script `condition` holds. */
const holds = (driver: WebDriver, condition: string, what: string) =>
  until(driver, what, async () => (await read(driver, condition)) === true);

const shows = (selector: string, text: string) =>
  `document.querySelector(${JSON.stringify(selector)})?.textContent === ${JSON.stringify(text)}`;

async function ctrl(driver: WebDriver, key: string): Promise<void> {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(key).keyUp(Key.CONTROL).perform();
}

describe("a title rename while another file is opened", () => {
  it.each(["Renommer", "Annuler"])("answered %s, renames no file and keeps both texts", async (label) => {
    running = await launch({ readySelector: "[data-document-editor]" });
    const app = running;
    const { driver } = app;
    const docs = join(app.dirs.root, "docs");
    mkdirSync(docs);
    const folder = realpathSync(docs);
    writeFileSync(join(folder, "c.md"), "Contenu C");
    writeFileSync(join(folder, "d.md"), "Contenu D");
    app.scriptDialogs([join(folder, "c.md"), join(folder, "d.md")]);
    await showEditorWithNewDocument(app);

    await ctrl(driver, "o");
    await driver.wait(async () => (await shownEditorText(driver)) === "Contenu C", 10000, "c.md never opened");
    await driver.findElement(By.css("[data-document-title]")).click();
    await driver.findElement(By.css("[data-document-title-input]")).sendKeys("nouveau");
    // Leaving the field without Enter commits: the question shows.
    await driver.findElement(By.css(EDITOR_INPUT)).click();
    const question = shows("[data-dialog-message]", "« c.md » deviendra « nouveau.md » dans le même dossier.");
    await holds(driver, question, "no rename question");

    // The shortcut acts while the question shows.
    await ctrl(driver, "o");
    await driver.wait(async () => (await shownEditorText(driver)) === "Contenu D", 10000, "d.md never opened");
    expect(await driver.executeScript(`return ${question} && !document.querySelector("[data-app-dialog]").hidden;`)).toBe(true);
    const clicked = await driver.executeScript(
      `const button = [...document.querySelectorAll("[data-dialog-actions] .dialog-action")].find((b) => b.textContent === arguments[0]);
       button?.click();
       return !!button;`,
      label,
    );
    expect(clicked).toBe(true);
    await holds(driver, `document.querySelector("[data-app-dialog]").hidden`, "the question never closed");

    await typeAtEndOfEditor(driver, " et la suite");
    await holds(driver, shows("[data-document-status]", "Modifié"), "the typing never showed");
    await ctrl(driver, "s");
    await holds(driver, shows("[data-document-status]", "Enregistré"), "the save never finished");
    const onDisk = (name: string) => (existsSync(join(folder, name)) ? readFileSync(join(folder, name), "utf8") : null);
    expect({ c: onDisk("c.md"), d: onDisk("d.md"), nouveau: onDisk("nouveau.md") }).toEqual({
      c: "Contenu C",
      d: "Contenu D et la suite",
      nouveau: null,
    });
    expect(await shownEditorText(driver)).toBe("Contenu D et la suite");
    expect(
      await driver.executeScript(`const title = document.querySelector("[data-document-title]");
        return [title.textContent, title.hidden, document.querySelector("[data-document-title-input]").hidden];`),
    ).toEqual(["d", false, true]);
  });
});
