// A document opened after another was scrolled to its end shows from its top in the real
// program, in the editor and in the Markdown preview.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { type App, EDITOR_INPUT, showEditorWithNewDocument } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

const TIMEOUT = 120_000;
const launch = oneProgramPerTest();

/** A long Markdown text whose first line is `first`. */
const long = (first: string) =>
  `# ${first}\n\n${Array.from({ length: 3000 }, (_, i) => `Ligne ${i + 1} d’un long chapitre, assez pour remplir bien des pages.`).join("\n\n")}\n`;

async function openFile(app: App, path: string, name: string): Promise<void> {
  app.scriptDialogs([path]);
  await app.driver.findElement(By.css(".open-document")).click();
  await until(app.driver, `${name} never opened`, async () =>
    (await read<string>(app.driver, "document.querySelector('[data-document-title]').textContent")) === name);
}

/** The scroll offset of `scroller`, and whether the first element matching `first` inside it is on screen. */
const place = (driver: WebDriver, scroller: string, first: string) =>
  read<{ top: number; firstShown: boolean; firstText: string }>(
    driver,
    `(() => {
      const box = document.querySelector(${JSON.stringify(scroller)});
      const line = box.querySelector(${JSON.stringify(first)});
      const area = box.getBoundingClientRect();
      const at = line.getBoundingClientRect();
      return { top: box.scrollTop, firstShown: at.top >= area.top && at.bottom <= area.bottom, firstText: line.textContent };
    })()`,
  );

const nextFrames = (driver: WebDriver) =>
  driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");

describe("a document opened after a long one was scrolled to its end", () => {
  it.each([
    [
      "the editor, after Ctrl+End",
      "[data-document-editor] .cm-scroller",
      `${EDITOR_INPUT} > .cm-line`,
      async (driver: WebDriver) => {
        await driver.findElement(By.css(EDITOR_INPUT)).sendKeys(Key.END);
        await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
      },
    ],
    [
      "the Markdown preview, scrolled down",
      ".editor-scroll",
      "[data-markdown-preview] h1",
      async (driver: WebDriver) => {
        await driver.findElement(By.css("[data-display-setting='markdownPreview']")).click();
        await until(driver, "the preview never showed", async () =>
          read<boolean>(driver, "document.querySelector('[data-markdown-preview] h1')?.textContent === 'Début du premier'"));
        await driver.executeScript("const box = document.querySelector('.editor-scroll'); box.scrollTop = box.scrollHeight;");
      },
    ],
  ])("shows its first line: %s", async (_name, scroller, first, scrollToEnd) => {
    const app = await launch({ readySelector: "[data-document-editor]" });
    const { driver } = app;
    await showEditorWithNewDocument(app);
    const one = join(app.dirs.root, "premier.md");
    const two = join(app.dirs.root, "second.md");
    writeFileSync(one, long("Début du premier"));
    writeFileSync(two, long("Début du second"));
    await openFile(app, one, "premier");
    await scrollToEnd(driver);
    await until(driver, "the first document never scrolled down", async () => (await place(driver, scroller, first)).top > 1000);

    await openFile(app, two, "second");
    await until(driver, "the second document never showed its first line", async () => {
      const shown = await place(driver, scroller, first);
      return shown.firstText.includes("Début du second") && shown.firstShown && shown.top === 0;
    });
    // And it stays there once the view has measured the new text.
    await nextFrames(driver);
    expect(await place(driver, scroller, first)).toMatchObject({ top: 0, firstShown: true });
  }, TIMEOUT);
});
