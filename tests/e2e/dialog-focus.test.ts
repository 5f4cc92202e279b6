// The keyboard around the page's dialogs in the real program: once a dialog closes, however
// it is answered, the keys typed next reach the text again; while the general dialog is
// open, Tab and Shift+Tab stay inside it. Keys are sent as key events, not as scripts.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { writeLibrary } from "./library-fixture.mjs";
import { type App, EDITOR_INPUT, makeDirs, shownEditorText, showEditorWithNewDocument, typeAtEndOfEditor } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

const TIMEOUT = 120_000;
const launch = oneProgramPerTest();

const keys = (driver: WebDriver, ...typed: string[]) => driver.actions().sendKeys(...typed).perform();
const chord = (driver: WebDriver, letter: string) => driver.actions().keyDown(Key.CONTROL).sendKeys(letter).keyUp(Key.CONTROL).perform();
const shiftTab = (driver: WebDriver) => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

/** Which button of the general dialog has the focus: its text, or null when the focus is elsewhere. */
const focusedAction = (driver: WebDriver) =>
  read<string | null>(driver, `document.activeElement?.closest("[data-app-dialog] .dialog-action")?.textContent ?? null`);

/** Waits for the general dialog titled `title`, once its first button has the focus. */
async function dialogShown(driver: WebDriver, title: string): Promise<void> {
  await until(driver, `no dialog ${title}`, async () =>
    (await read<string>(driver, "document.querySelector('[data-dialog-title]').textContent")) === title
    && (await read<boolean>(driver, "!document.querySelector('[data-app-dialog]').hidden"))
    && (await read<boolean>(driver, `document.activeElement === document.querySelector("[data-dialog-actions] .dialog-action")`)));
}

const dialogClosed = (driver: WebDriver) =>
  until(driver, "the dialog stayed open", async () =>
    read<boolean>(driver, "document.querySelector('[data-app-dialog]').hidden && document.querySelector('[data-template-dialog]').hidden"));

/** Starts the program with a new document holding "ab", the caret after it. */
async function startTyping(dataHome?: (data: string) => void): Promise<App> {
  const dirs = makeDirs();
  dataHome?.(dirs.data);
  const app = await launch({ dirs, readySelector: "[data-document-editor]" });
  await showEditorWithNewDocument(app);
  await typeAtEndOfEditor(app.driver, "ab");
  await until(app.driver, "the letters never came", async () => (await shownEditorText(app.driver)) === "ab");
  return app;
}

/**
 * Checks that the focus is back in the editor, then types "XY" wherever it is and waits for
 * the text to read "abXY". (The engine inserts letters at a selection left in the text even
 * while the focus stays on a hidden dialog button, but the editor's own keys then go nowhere.)
 */
async function typedAfter(driver: WebDriver): Promise<void> {
  expect(await read<boolean>(driver, `document.activeElement?.closest(${JSON.stringify(EDITOR_INPUT)}) != null`)).toBe(true);
  await keys(driver, "XY");
  await until(driver, "the letters typed after the dialog never reached the text", async () => (await shownEditorText(driver)) === "abXY");
}

describe("after a dialog closes", () => {
  it.each([
    ["the unsaved-changes question", "Escape", (d: WebDriver) => chord(d, "o"), "Modifications non enregistrées", Key.ESCAPE],
    ["the unsaved-changes question", "Enter on its first button", (d: WebDriver) => chord(d, "o"), "Modifications non enregistrées", Key.ENTER],
    // The export button is clicked from a script, which leaves the focus in the editor.
    ["the export question", "Escape", (d: WebDriver) => d.executeScript("document.querySelector('[data-export-open]').click()"), "Exporter", Key.ESCAPE],
  ])("%s answered by %s gives the keys back to the text", async (_name, _how, open, title, answer) => {
    const { driver } = await startTyping();
    await open(driver);
    await dialogShown(driver, title);
    await keys(driver, answer);
    await dialogClosed(driver);
    await typedAfter(driver);
  }, TIMEOUT);

  it("the template picker closed by Escape gives the keys back to the text", async () => {
    const { driver } = await startTyping();
    await chord(driver, "n");
    await until(driver, "the picker never took the focus", async () =>
      read<boolean>(driver, `document.activeElement?.matches("[data-template-dialog] [data-template-id].is-selected") === true`));
    await keys(driver, Key.ESCAPE);
    await dialogClosed(driver);
    await typedAfter(driver);
  }, TIMEOUT);

  it("“Enregistrement impossible” dismissed by Enter gives the keys back to the text", async () => {
    // A library whose index cannot be read refuses the save.
    const { driver } = await startTyping((data) => {
      writeLibrary(data, 1);
      writeFileSync(join(data, "os.orvane.talvo", "library", "index.json"), "{");
    });
    await chord(driver, "s");
    await dialogShown(driver, "Choisir où enregistrer");
    await keys(driver, Key.TAB);
    expect(await focusedAction(driver)).toBe("Bibliothèque Talvo");
    await keys(driver, Key.ENTER);
    await dialogShown(driver, "Enregistrement impossible");
    await keys(driver, Key.ENTER);
    await dialogClosed(driver);
    await typedAfter(driver);
  }, TIMEOUT);
});

describe("while the general dialog is open", () => {
  it("keeps Tab and Shift+Tab among its buttons", async () => {
    const { driver } = await startTyping();
    await chord(driver, "o");
    await dialogShown(driver, "Modifications non enregistrées");
    const seen: Array<string | null> = [];
    for (let i = 0; i < 3; i++) {
      await keys(driver, Key.TAB);
      seen.push(await focusedAction(driver));
    }
    await shiftTab(driver);
    seen.push(await focusedAction(driver));
    expect(seen).toEqual(["Ignorer", "Enregistrer", "Annuler", "Enregistrer"]);
    await keys(driver, Key.ESCAPE);
    await dialogClosed(driver);
    await typedAfter(driver);
  }, TIMEOUT);
});
