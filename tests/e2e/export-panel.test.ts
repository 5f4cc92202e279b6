// The export panel in the real program: a typed document exported to PDF from the card and to
// DOCX through the sidebar's format question, each to a path the scripted save dialog answers.
import { existsSync, mkdirSync, readFileSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { By, Key } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type App, EDITOR_INPUT, launch, shownEditorText } from "./harness";

const TYPED = "# Chapitre un\n\nIl pleuvait sur *Talvo*.\n";

/** One entry of a ZIP archive, found by its local header (the writer records sizes there). */
function zipEntry(zip: Buffer, name: string): string {
  const at = zip.indexOf(Buffer.from(name)) - 30;
  expect(zip.readUInt32LE(at)).toBe(0x04034b50);
  const data = at + 30 + zip.readUInt16LE(at + 26) + zip.readUInt16LE(at + 28);
  const body = zip.subarray(data, data + zip.readUInt32LE(at + 18));
  return (zip.readUInt16LE(at + 8) === 8 ? inflateRawSync(body) : body).toString("utf8");
}

describe("the export panel", () => {
  let app: App;
  let folder: string;
  const waitFor = <T>(what: () => Promise<T>) => app.driver.wait(what, 20000);
  const statusText = () => app.driver.executeScript<string>(`return document.querySelector("[data-export-status]").textContent`);
  const openDialog = () =>
    app.driver.executeScript<{ title: string; message: string; buttons: string[] } | null>(`
      const dialog = document.querySelector("[data-app-dialog]");
      if (dialog.hidden) return null;
      return {
        title: dialog.querySelector("[data-dialog-title]").textContent,
        message: dialog.querySelector("[data-dialog-message]").textContent,
        buttons: [...dialog.querySelectorAll("[data-dialog-actions] button")].map((b) => b.textContent),
      };`);
  const exportControlsDisabled = () =>
    app.driver.executeScript<boolean[]>(
      `return [...document.querySelectorAll("[data-export-format], [data-export-open]")].map((b) => b.disabled)`,
    );
  const clickDialogButton = (label: string) =>
    app.driver.executeScript(
      `[...document.querySelectorAll("[data-dialog-actions] button")].find((b) => b.textContent === arguments[0]).click()`,
      label,
    );

  beforeAll(async () => {
    app = await launch({ readySelector: "[data-document-export]" });
    folder = join(realpathSync(app.dirs.root), "exports");
    mkdirSync(folder);
    // The page starts on the empty library; a blank document brings the editor back.
    await app.driver.wait(
      async () => (await app.driver.executeScript("return document.querySelector('.app-shell').dataset.mobileView ?? null")) !== null,
      10000,
    );
    await app.driver.findElement(By.css("[data-template-quick='blank']")).click();
    await app.driver.findElement(By.css("[data-template-create]")).click();
    const editor = await app.driver.findElement(By.css(EDITOR_INPUT));
    await app.driver.wait(() => editor.isDisplayed(), 10000);
    await editor.sendKeys(...TYPED.split(/(\n)/).map((part) => (part === "\n" ? Key.ENTER : part)));
    expect(await shownEditorText(app.driver)).toBe(TYPED);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("finds the editor's computed look in the forms the style mapping reads", async () => {
    const computed = await app.driver.executeScript<Record<string, string>>(`
      const style = getComputedStyle(document.querySelector("[data-document-editor]"));
      return { fontSize: style.fontSize, lineHeight: style.lineHeight, color: style.color };`);
    expect(computed.fontSize).toBe("18px");
    expect(parseFloat(computed.lineHeight) / 18).toBeCloseTo(1.7, 5);
    expect(computed.color).toMatch(/^rgba?\(\d+, \d+, \d+/);
  });

  it("exports the typed document to PDF from the card's button", async () => {
    const base = join(folder, "chapitre");
    app.scriptDialogs([base]);
    await app.driver.findElement(By.css('[data-export-format="pdf"]')).click();

    const result = await waitFor(openDialog);
    expect(result).toEqual({ title: "Export terminé", message: "Copie créée : chapitre.pdf", buttons: ["Compris"] });
    expect(await statusText()).toBe("Copie créée : chapitre.pdf");
    expect(await exportControlsDisabled()).toEqual([true, true, true]);
    expect(readFileSync(`${base}.pdf`).subarray(0, 5).toString("latin1")).toBe("%PDF-");
    expect(app.dialogLog().at(-1)).toEqual({
      kind: "save",
      title: "Exporter en PDF",
      filters: [{ name: "PDF", extensions: ["pdf"] }],
      suggestedName: "Sans titre.pdf",
    });

    await clickDialogButton("Compris");
    expect(await waitFor(async () => (await exportControlsDisabled()).every((disabled) => !disabled))).toBe(true);
  });

  it("exports to DOCX through the sidebar's format question", async () => {
    const target = join(folder, "chapitre.docx");
    app.scriptDialogs([target]);
    await app.driver.findElement(By.css("[data-export-open]")).click();
    expect(await waitFor(openDialog)).toEqual({
      title: "Exporter",
      message: "Choisissez le format de la copie à créer.",
      buttons: ["Annuler", "Exporter en PDF", "Exporter en DOCX"],
    });
    await clickDialogButton("Exporter en DOCX");

    expect(await waitFor(async () => (await openDialog())?.title === "Export terminé")).toBe(true);
    const docx = readFileSync(target);
    expect(docx.subarray(0, 2).toString("latin1")).toBe("PK");
    expect(zipEntry(docx, "word/document.xml")).toMatch(/Chapitre un[\s\S]*Il pleuvait sur /);
    expect(app.dialogLog().at(-1)).toMatchObject({ title: "Exporter en Word", suggestedName: "Sans titre.docx" });
    await clickDialogButton("Compris");
  });

  it("shows a cancelled save dialog in the status line only", async () => {
    app.scriptDialogs(["cancel"]);
    const before = app.dialogLog().length;
    await app.driver.findElement(By.css('[data-export-format="pdf"]')).click();
    expect(await waitFor(async () => (await statusText()) === "Export annulé.")).toBe(true);
    expect(app.dialogLog()).toHaveLength(before + 1);
    expect(await openDialog()).toBeNull();
    expect(existsSync(join(folder, "Sans titre.pdf"))).toBe(false);
  });
});
