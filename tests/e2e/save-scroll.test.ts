// Saving a long new document in the real program, to a file or to the library, then saving
// again, renaming it and saving it as another file: the text stays where it was scrolled, and
// the caret where it was.
import { mkdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { type App, EDITOR_INPUT, showEditorWithNewDocument } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

const launch = oneProgramPerTest();
const LAST_LINE = `${EDITOR_INPUT} > .cm-line:last-child`;

/** Where the text is scrolled (the editor's scroller and the workspace's), and whether the caret's line shows. */
interface Place {
  scrolled: number[];
  caretShown: boolean;
}

const place = (driver: WebDriver) =>
  read<Place>(
    driver,
    `(() => {
      const scroller = document.querySelector("[data-document-editor] .cm-scroller");
      const boxes = [scroller, document.querySelector(".editor-scroll")];
      const node = document.getSelection()?.focusNode;
      const line = (node instanceof Element ? node : node?.parentElement)?.closest(".cm-line");
      const area = scroller.getBoundingClientRect();
      const at = line?.getBoundingClientRect();
      return {
        scrolled: boxes.map((box) => Math.round(box.scrollTop)),
        caretShown: !!at && at.bottom > area.top && at.top < area.bottom,
      };
    })()`,
  );

/**
 * Where the text is once the view has settled: read after two frames, until two readings
 * agree. The editor measures its lines in a frame of its own and may still nudge the scroll
 * after the typed text shows.
 */
async function settledPlace(driver: WebDriver): Promise<Place> {
  let last = "";
  let settled: Place | undefined;
  await until(driver, "the view never settled", async () => {
    await driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    const now = await place(driver);
    const same = JSON.stringify(now) === last;
    last = JSON.stringify(now);
    settled = now;
    return same;
  });
  return settled!;
}

const shows = (driver: WebDriver, selector: string, text: string) =>
  read<boolean>(driver, `document.querySelector(${JSON.stringify(selector)})?.textContent === ${JSON.stringify(text)}`);

async function press(driver: WebDriver, ...keys: string[]): Promise<void> {
  const held = keys.slice(0, -1);
  let actions = driver.actions();
  for (const key of held) actions = actions.keyDown(key);
  actions = actions.sendKeys(keys[keys.length - 1]);
  for (const key of held.reverse()) actions = actions.keyUp(key);
  await actions.perform();
}

/** Clicks the dialog's button labelled `label` with the pointer, as the user does. */
async function answerDialog(driver: WebDriver, label: string): Promise<void> {
  await until(driver, `no dialog offered “${label}”`, async () => {
    for (const button of await driver.findElements(By.css("[data-dialog-actions] .dialog-action"))) {
      if ((await button.getText()) !== label || !(await button.isDisplayed())) continue;
      await button.click();
      return true;
    }
    return false;
  });
}

/** Types a key at the caret and waits until the editor's last line ends with it: the caret stayed at the end. */
async function typeAtCaret(driver: WebDriver, typed: string): Promise<void> {
  await driver.findElement(By.css(EDITOR_INPUT)).sendKeys(typed);
  await until(driver, `“${typed}” did not land at the end`, async () =>
    read<boolean>(driver, `document.querySelector(${JSON.stringify(LAST_LINE)})?.textContent.endsWith(${JSON.stringify(typed)})`),
  );
}

async function renameFromTitle(driver: WebDriver, name: string, confirm: boolean): Promise<void> {
  await driver.findElement(By.css("[data-document-title]")).click();
  const field = await driver.findElement(By.css("[data-document-title-input]"));
  // The field opens with the name selected: typing replaces it.
  await field.sendKeys(name, Key.ENTER);
  if (confirm) await answerDialog(driver, "Renommer");
  await until(driver, `the title never became ${name}`, () => shows(driver, "[data-document-title]", name));
}

describe("saving a long new document", () => {
  it.each(["a file", "the library"])("to %s keeps the view and the caret, then and at every later save, rename and save as", async (destination) => {
    const app: App = await launch({ readySelector: "[data-document-editor]" });
    const { driver } = app;
    const docs = join(app.dirs.root, "docs");
    mkdirSync(docs);
    const folder = realpathSync(docs);
    await showEditorWithNewDocument(app);
    const input = await driver.findElement(By.css(EDITOR_INPUT));
    await input.sendKeys(Array.from({ length: 60 }, (_, i) => `Ligne ${i + 1}`).join(Key.ENTER));
    await until(driver, "the sixty lines never showed", async () =>
      read<boolean>(driver, `document.querySelector(${JSON.stringify(LAST_LINE)})?.textContent === "Ligne 60"`),
    );
    const before = await settledPlace(driver);
    expect(Math.max(...before.scrolled), "the text should be scrolled down").toBeGreaterThan(300);
    expect(before.caretShown).toBe(true);
    const kept = async (step: string) => expect(await settledPlace(driver), step).toEqual(before);

    // The first save asks where to save it.
    await press(driver, Key.CONTROL, "s");
    if (destination === "a file") {
      app.scriptDialogs([join(folder, "long.md")]);
      await answerDialog(driver, "Gestionnaire de fichiers");
      await until(driver, "the file was never written", () => shows(driver, "[data-document-title]", "long"));
    } else {
      await answerDialog(driver, "Bibliothèque Talvo");
      await until(driver, "the library never took it", () => shows(driver, "[data-document-status]", "Enregistré"));
    }
    await kept("after the first save");
    await typeAtCaret(driver, "!");

    await press(driver, Key.CONTROL, "s");
    await until(driver, "the later save never ended", () => shows(driver, "[data-document-status]", "Enregistré"));
    await kept("after a later save");
    await typeAtCaret(driver, "?");

    await renameFromTitle(driver, "renomme", destination === "a file");
    // Back to the text as a click beside it does: the caret is where it was left.
    await driver.executeScript(`document.querySelector("[data-document-editor]").focus()`);
    await kept("after a rename");
    await typeAtCaret(driver, "+");

    app.scriptDialogs([join(folder, "copie.md")]);
    await press(driver, Key.CONTROL, Key.SHIFT, "s");
    await until(driver, "save as never ended", () => shows(driver, "[data-document-title]", "copie"));
    await kept("after save as");
    await typeAtCaret(driver, ";");
    expect(readFileSync(join(folder, "copie.md"), "utf8")).toMatch(/Ligne 60!\?\+$/);
  }, 180000);
});
