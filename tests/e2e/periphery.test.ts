// The editor's periphery in the real program: writing preferences on the text area, focus
// mode, the file autosave, the preview of hostile text, and the links handed to the system.
// The program starts on the library page, so the editor is brought on screen first.
import { readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  type App,
  EDITOR_INPUT,
  launch,
  makeDirs,
  repoRoot,
  shownEditorText,
  showEditorWithNewDocument,
  typeAtEndOfEditor,
  until,
} from "./harness";

const FEEDBACK_ADDRESS = JSON.parse(readFileSync(join(repoRoot, "config/links.json"), "utf8"))
  .feedbackEmailAddress as string;

async function editorStyle(app: App): Promise<{ fontSize: string; fontFamily: string; lineHeight: string }> {
  return (await app.driver.executeScript(`
    const style = getComputedStyle(document.querySelector("[data-document-editor]"));
    return { fontSize: style.fontSize, fontFamily: style.fontFamily, lineHeight: style.lineHeight };`)) as {
    fontSize: string;
    fontFamily: string;
    lineHeight: string;
  };
}

describe("the editor's periphery", () => {
  let app: App;
  const dirs = makeDirs();
  beforeAll(async () => {
    app = await launch({ dirs, readySelector: "[data-panel-writing-font]" });
    await showEditorWithNewDocument(app);
  });
  afterAll(async () => {
    await app?.close();
    rmSync(dirs.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  });

  it("changes the text area's font and size, and keeps them for the next start", async () => {
    const before = await editorStyle(app);
    expect(before.fontSize).toBe("18px");
    await app.driver.findElement(By.css('[data-panel-writing-font] option[value="fira-code"]')).click();
    await app.driver.findElement(By.css("[data-panel-font-increase]")).click();
    await app.driver.findElement(By.css("[data-panel-font-increase]")).click();
    const after = await editorStyle(app);
    expect(after.fontSize).toBe("20px");
    expect(after.fontFamily).toMatch(/Fira Code|Courier New/);
    expect(after.fontFamily).not.toBe(before.fontFamily);
    expect(parseFloat(after.lineHeight)).toBeCloseTo(20 * 1.7, 0);

    // The next start, once this copy has ended and its storage is written; the later tests
    // go on in the restarted copy.
    await app.close();
    app = await launch({ dirs, readySelector: "[data-panel-writing-font]" });
    expect((await editorStyle(app)).fontSize).toBe("20px");
    await showEditorWithNewDocument(app);
  });

  it("enters focus mode with its toggle and leaves it with Escape", async () => {
    const state = () =>
      app.driver.executeScript(`return {
        focus: document.querySelector(".app-shell").classList.contains("is-focus-mode"),
        leftPanel: getComputedStyle(document.querySelector(".left-panel")).visibility,
        active: document.activeElement?.closest("[data-document-editor]") ? "editor"
          : document.activeElement?.matches("[data-focus-mode-toggle]") ? "toggle" : "other",
        label: document.querySelector("[data-focus-mode-label]").textContent,
      }`);
    await app.driver.findElement(By.css("[data-focus-mode-toggle]")).click();
    expect(await state()).toEqual({ focus: true, leftPanel: "hidden", active: "editor", label: "Quitter" });
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    expect(await state()).toEqual({ focus: false, leftPanel: "visible", active: "toggle", label: "Activer" });
  });

  it("shows hostile text in the preview as text and runs nothing", async () => {
    const hostile = '<script>window.__ran = 1</script>\n\n<img src=x onerror="window.__ran = 2">\n\n[x](javascript:window.__ran=3)';
    const input = await app.driver.findElement(By.css(EDITOR_INPUT));
    await input.sendKeys(Key.END);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("a").keyUp(Key.CONTROL).perform();
    await input.sendKeys(...hostile.split(/(\n)/).map((part) => (part === "\n" ? Key.ENTER : part)));
    await until(app.driver, "the hostile text was never typed", async () => (await shownEditorText(app.driver)) === hostile);
    const shownText = '<script>window.__ran = 1</script><img src=x onerror="window.__ran = 2">[x](javascript:window.__ran=3)';
    await app.driver.executeScript(`document.querySelector('[data-display-setting="markdownPreview"]').click();`);
    // Once the preview shows the source as text there is no element left that could run.
    await until(
      app.driver,
      "the preview never showed the text",
      async () => (await app.driver.executeScript(`return document.querySelector("[data-markdown-preview]")?.textContent`)) === shownText,
    );
    const result = await app.driver.executeScript(`
      const preview = document.querySelector("[data-markdown-preview]");
      const found = { ran: window.__ran ?? null, elements: preview.querySelectorAll("script, img, a").length, text: preview.textContent };
      document.querySelector('[data-display-setting="markdownPreview"]').click();
      return found;`);
    expect(result).toEqual({ ran: null, elements: 0, text: shownText });
  });

  it("hands the feedback e-mail to the system with its encoded subject and body", async () => {
    await app.driver.findElement(By.css("[data-settings-open]")).click();
    await app.driver.findElement(By.css("[data-feedback-email]")).click();
    // An empty list would pass a truthy check: the wait is for the first address.
    const url = await until(app.driver, "no e-mail address was handed to the system", () =>
      app.openedUrls().find((line) => line.startsWith("mailto:")),
    );
    const subject = "Retour Talvo — version 0.1.0";
    const body = [
      "Type de retour :",
      "Bug / Suggestion / Interface / Export / Autre",
      "",
      "Description :",
      "",
      "Étapes pour reproduire le problème :",
      "",
      "Résultat attendu :",
      "",
      "Version de Talvo :",
      "0.1.0",
      "",
      "Système : linux (x86_64)",
      "",
    ].join("\r\n");
    expect(url).toBe(`mailto:${FEEDBACK_ADDRESS}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`);
    expect(url).toContain("Retour%20Talvo%20%E2%80%94%20version%200.1.0&body=Type%20de%20retour%20%3A%0D%0A");
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
  });

  it("keeps Tab and Shift+Tab inside the settings view and the about page", async () => {
    const { driver } = app;
    // Where the focus is: a name for the element, and whether it is in the shown view.
    const focus = async () =>
      (await driver.executeScript(`
        const element = document.activeElement;
        const dialog = document.querySelector(".settings-dialog");
        return {
          inside: dialog.contains(element) && element.closest("[hidden]") === null,
          name: element.outerHTML.slice(0, 80),
        };`)) as { inside: boolean; name: string };
    const press = async (shift: boolean) => {
      const actions = driver.actions();
      await (shift ? actions.keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT) : actions.sendKeys(Key.TAB)).perform();
    };
    const walk = async (): Promise<void> => {
      const count = (await driver.executeScript(`
        return [...document.querySelectorAll(".settings-dialog button, .settings-dialog a[href]")]
          .filter((element) => element.closest("[hidden]") === null).length;`)) as number;
      for (const shift of [false, true]) {
        const seen = new Set<string>();
        // Round the dialog once and a bit: the focus must wrap, never leave.
        for (let step = 0; step < count + 2; step++) {
          await press(shift);
          const now = await focus();
          expect(now.inside, `${shift ? "Shift+Tab" : "Tab"} step ${step}: ${now.name}`).toBe(true);
          seen.add(now.name);
        }
        expect(seen.size).toBe(count);
      }
    };

    await driver.findElement(By.css("[data-settings-open]")).click();
    await driver.wait(async () => (await focus()).name.includes("data-locale-option"), 5000, "the dialog never took the focus");
    await walk();
    await driver.findElement(By.css("[data-about-open]")).click();
    await driver.wait(async () => (await focus()).name.includes("data-about-back"), 5000, "the about page never took the focus");
    await walk();
    await driver.actions().sendKeys(Key.ESCAPE).perform();
  });

  it("refuses a link to any other address", async () => {
    const before = app.openedUrls().length;
    for (const url of [
      "mailto:someone@example.org",
      `mailto:${FEEDBACK_ADDRESS}.example.org`,
      `mailto:${FEEDBACK_ADDRESS}x?subject=a`,
      `mailto:x${FEEDBACK_ADDRESS}`,
      "https://example.org/",
      "javascript:alert(1)",
    ]) {
      const answer = await app.post({ kind: "platform", name: "open_url", args: { url } });
      expect(typeof answer.err, url).toBe("string");
    }
    expect(app.openedUrls()).toHaveLength(before);
  });
});

describe("file autosave", () => {
  it("writes the file two seconds after typing stops", async () => {
    const app = await launch({ readySelector: "[data-autosave-toggle]" });
    try {
      // A file opened from the left panel keeps the current view, so the editor comes first.
      await showEditorWithNewDocument(app);
      const file = join(app.dirs.root, "roman.md");
      writeFileSync(file, "Début");
      app.scriptDialogs([file]);
      await app.driver.findElement(By.css('[data-document-action="open"]')).click();
      await until(app.driver, "the file never opened", async () => (await shownEditorText(app.driver)) === "Début");
      await app.driver.findElement(By.css("[data-autosave-toggle]")).click();

      // The page notes when its last key went down; the file's own time says when it was written.
      await app.driver.executeScript(
        `window.addEventListener("keydown", () => (window.__lastKeyAt = Date.now()), { capture: true });`,
      );
      await typeAtEndOfEditor(app.driver, " et suite");
      await until(app.driver, "the file was never written", () => readFileSync(file, "utf8") === "Début et suite");
      const lastKeyAt = (await app.driver.executeScript("return window.__lastKeyAt")) as number;
      // Less a few milliseconds: the kernel stamps files with a coarse clock.
      expect(statSync(file).mtimeMs - lastKeyAt).toBeGreaterThanOrEqual(2000 - 10);
      const status = await app.driver.findElement(By.css("[data-autosave-status]")).getText();
      expect(status).toBe("Sauvegarde automatique terminée.");
    } finally {
      await app.close();
    }
  });
});
