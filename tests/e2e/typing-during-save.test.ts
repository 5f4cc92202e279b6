// Keys typed while a save is on its way reach the text: a save that cannot go on because
// another program keeps the file locked, and a long one, of a 40 MB document.
import { type ChildProcess, spawn } from "node:child_process";
import { readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { type App, shownEditorText, showEditorWithNewDocument, typeAtEndOfEditor } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

const TIMEOUT = 300_000;
const start = oneProgramPerTest();
const holders: ChildProcess[] = [];

afterEach(() => {
  while (holders.length) holders.pop()?.kill("SIGKILL");
});

async function editorWith(path: (app: App) => string, text: string, name: string): Promise<App> {
  const app = await start({ readySelector: "[data-document-editor]" });
  await showEditorWithNewDocument(app);
  writeFileSync(path(app), text);
  app.scriptDialogs([path(app)]);
  await app.driver.findElement(By.css(".open-document")).click();
  await until(app.driver, `${name} never opened`, async () => (await read(app.driver, `document.querySelector("[data-document-title]").textContent`)) === name, 120000);
  return app;
}

const status = (app: App) => read<string>(app.driver, `document.querySelector("[data-document-status]").textContent`);

/** Ctrl+S and then `keys`, in one go: the keys leave before the save can be answered. */
async function saveAndType(app: App, keys: string): Promise<void> {
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).sendKeys(keys).perform();
}

/** Another program's lock on `path`, held until the test ends; resolves once it is taken. */
function holdLock(path: string): Promise<void> {
  const script = "import fcntl, sys, time\nf = open(sys.argv[1], 'a')\nfcntl.flock(f, fcntl.LOCK_EX)\nprint('locked', flush=True)\ntime.sleep(1e9)";
  const holder = spawn("python3", ["-c", script, path], { stdio: ["ignore", "pipe", "inherit"] });
  holders.push(holder);
  return new Promise((locked, failed) => {
    holder.stdout!.on("data", (chunk) => String(chunk).includes("locked") && locked());
    holder.once("exit", (code) => failed(new Error(`the lock holder ended (${code})`)));
  });
}

describe("keys typed during a save", () => {
  it("reach the text when the file is locked by another program, and the save is refused", async () => {
    const file = (app: App) => join(app.dirs.root, "verrou.md");
    const app = await editorWith(file, "Début du texte\n", "verrou");
    await typeAtEndOfEditor(app.driver, "Suite");
    await until(app.driver, "the typing never made it dirty", async () => (await status(app)) === "Modifié");
    await holdLock(file(app));

    await saveAndType(app, " et fin");
    await until(app.driver, "the keys typed during the save never showed", async () => (await shownEditorText(app.driver)).endsWith("Suite et fin"));
    await until(app.driver, "the refusal was never shown", () => read<boolean>(app.driver, `!document.querySelector("[data-app-dialog]").hidden`), 120000);
    expect(await shownEditorText(app.driver)).toBe("Début du texte\nSuite et fin");
    expect(readFileSync(file(app), "utf8")).toBe("Début du texte\n");
  }, TIMEOUT);

  it("reach the text while a 40 MB document is being saved, and a later save keeps them", async () => {
    const file = (app: App) => join(app.dirs.root, "grand.md");
    const line = "L’été revient sur la lande, et la pluie avant le soir.\n";
    const original = line.repeat(Math.ceil((40 * 1024 * 1024) / Buffer.byteLength(line)));
    const app = await editorWith(file, original, "grand");
    await typeAtEndOfEditor(app.driver, "Fin");
    await until(app.driver, "the typing never made it dirty", async () => (await status(app)) === "Modifié", 120000);

    const before = statSync(file(app), { bigint: true }).mtimeNs;
    await saveAndType(app, " du livre");
    await until(app.driver, "the keys typed during the save never showed", async () => (await shownEditorText(app.driver)).endsWith("Fin du livre"), 120000);
    await until(app.driver, "the file was never written", async () => statSync(file(app), { bigint: true }).mtimeNs !== before, 120000);
    await until(app.driver, "the save never ended", async () => ["Modifié", "Enregistré"].includes(await status(app)), 120000);
    const written = readFileSync(file(app), "utf8");
    expect([`${original}Fin`, `${original}Fin du livre`].includes(written)).toBe(true);

    // What the first save did not take, the next one does.
    if (!written.endsWith("du livre")) {
      await until(app.driver, "the status never read Modifié", async () => (await status(app)) === "Modifié");
      const first = statSync(file(app), { bigint: true }).mtimeNs;
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
      await until(app.driver, "the second save never wrote", async () => statSync(file(app), { bigint: true }).mtimeNs !== first, 120000);
      await until(app.driver, "the second save never ended", async () => (await status(app)) === "Enregistré", 120000);
    }
    expect(readFileSync(file(app), "utf8") === `${original}Fin du livre`).toBe(true);
  }, TIMEOUT);
});
