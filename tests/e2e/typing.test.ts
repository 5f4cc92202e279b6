// Typing in the real program: a file's own bytes through open → type → undo → save, undo
// within one document only, a character composed with a dead key on the X keyboard, typing
// while a save is in flight, very large documents, and the spell checker's marks.
import { execFileSync } from "node:child_process";
import { readFileSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { type App, EDITOR_INPUT, launch, shownEditorText, showEditorWithNewDocument, typeAtEndOfEditor } from "./harness";
import { until } from "./page-session";
import { decodePng } from "./png-pixels";

// Each test starts the program and waits on what it shows; a loaded machine makes that slow.
const TIMEOUT = 180_000;
let running: App | null = null;

afterEach(async () => {
  await running?.close();
  running = null;
});

async function start(): Promise<App> {
  running = await launch({ readySelector: "[data-document-editor]" });
  await showEditorWithNewDocument(running);
  return running;
}

const read = (driver: WebDriver, selector: string) =>
  driver.executeScript(`return document.querySelector(${JSON.stringify(selector)}).textContent`) as Promise<string>;

/** Opens `path` through the (scripted) open dialog and waits until the editor holds it. */
async function openFile(app: App, path: string, name: string): Promise<void> {
  app.scriptDialogs([path]);
  await app.driver.findElement(By.css(".open-document")).click();
  await until(app.driver, `${name} never opened`, async () => (await read(app.driver, "[data-document-title]")) === name, 60000);
}

async function chord(driver: WebDriver, ...keys: string[]): Promise<void> {
  await driver.actions().keyDown(Key.CONTROL).sendKeys(...keys).keyUp(Key.CONTROL).perform();
}

/** The file's modification time, to the nanosecond. */
const modified = (path: string) => statSync(path, { bigint: true }).mtimeNs;

/** Saves with Ctrl+S and waits until the file at `path` has been written. */
async function saveFile(app: App, path: string): Promise<void> {
  const before = modified(path);
  await chord(app.driver, "s");
  await until(app.driver, "the file was never written", async () => modified(path) !== before, 60000);
  await until(app.driver, "the save never ended", async () => (await read(app.driver, "[data-document-status]")) !== "Sauvegarde automatique…", 60000);
}

describe("a file's bytes", () => {
  it.each([
    ["CR LF", "un\r\ndeux\r\ntrois\r\n", "un et\r\ndeux\r\ntrois\r\nquatre\r\ncinq"],
    ["CR only", "un\rdeux\rtrois\r", "un et\rdeux\rtrois\rquatre\rcinq"],
  ])("keeps %s line breaks through typing and saving", async (_name, original, expected) => {
    const app = await start();
    const path = join(app.dirs.root, "lignes.md");
    writeFileSync(path, original);
    await openFile(app, path, "lignes");
    const input = await app.driver.findElement(By.css(EDITOR_INPUT));
    await input.sendKeys(Key.END, " et");
    await typeAtEndOfEditor(app.driver, "quatre", Key.ENTER, "cinq");
    await until(app.driver, "the typing never reached the status", async () => (await read(app.driver, "[data-line-count]")) === "5 lignes");
    await saveFile(app, path);
    expect(readFileSync(path, "latin1")).toBe(expected);
  }, TIMEOUT);

  it("keeps NUL, U+2028 and a byte-order mark through typing elsewhere, undo and save", async () => {
    const app = await start();
    const path = join(app.dirs.root, "octets.md");
    const original = Buffer.from("\ufeff# Titre\r\nnul:\u0000 séparateur:\u2028 fin\r\n", "utf8");
    writeFileSync(path, original);
    await openFile(app, path, "octets");
    // One key: on a loaded machine the keys of a word can come further apart than the
    // editor's grouping delay, and one undo would then take back only the last of them.
    await typeAtEndOfEditor(app.driver, "a");
    await until(app.driver, "the typing never made the document dirty", async () => (await read(app.driver, "[data-document-status]")) === "Modifié");
    await chord(app.driver, "z");
    await until(app.driver, "the undo never made it clean", async () => (await read(app.driver, "[data-document-status]")) === "Enregistré");
    await saveFile(app, path);
    expect(readFileSync(path).equals(original)).toBe(true);
  }, TIMEOUT);

  it("undoes within the open document only: a document opened after typing starts a fresh history", async () => {
    const app = await start();
    const path = join(app.dirs.root, "second.md");
    writeFileSync(path, "second texte");
    await typeAtEndOfEditor(app.driver, "premier");
    await until(app.driver, "never typed", async () => (await shownEditorText(app.driver)) === "premier");
    // The keys of a real keyboard, as the X server sends them.
    const at = await editorPoint(app);
    xKeyboard(at.x, at.y, ["+Control_L", "z", "-Control_L"]);
    await until(app.driver, "Ctrl+Z never undid", async () => (await shownEditorText(app.driver)) === "");
    xKeyboard(at.x, at.y, ["+Control_L", "+Shift_L", "z", "-Shift_L", "-Control_L"]);
    await until(app.driver, "Ctrl+Shift+Z never redid", async () => (await shownEditorText(app.driver)) === "premier");
    xKeyboard(at.x, at.y, ["+Control_L", "z", "y", "-Control_L"]);
    await until(app.driver, "Ctrl+Y never redid", async () => (await read(app.driver, "[data-character-count]")) === "7 caractères");
    // Opening asks about the unsaved text first; the opened text has no history to undo.
    await openFileDiscarding(app, path);
    // Keys are handled in order: once the letter after Ctrl+Z shows, the undo has had its turn.
    xKeyboard(at.x, at.y, ["+Control_L", "z", "-Control_L", "x"]);
    await until(app.driver, "the letter after Ctrl+Z never came", async () => (await shownEditorText(app.driver)) === "second textex");
  }, TIMEOUT);
});

describe("a keystroke", () => {
  it("changes nothing on the page but the editor's text and the status bar's counts", async () => {
    const app = await start();
    // The first key makes the document dirty: that changes the save status once.
    await typeAtEndOfEditor(app.driver, "a");
    await until(app.driver, "the first key never counted", async () => (await read(app.driver, "[data-character-count]")) === "1 caractère");
    await app.driver.executeScript(`
      window.__changed = new Set();
      new MutationObserver((records) => {
        for (const record of records) {
          const element = record.target instanceof Element ? record.target : record.target.parentElement;
          if (!element.closest("[data-document-editor], [data-word-count], [data-character-count], [data-line-count]")) {
            window.__changed.add(element.outerHTML.slice(0, 120));
          }
        }
      }).observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });`);
    for (const key of ["b", " ", "c"]) await typeAtEndOfEditor(app.driver, key);
    await until(app.driver, "the keys never counted", async () => (await read(app.driver, "[data-word-count]")) === "2 mots");
    // Every write a key makes outside those has been queued by now: the counts come last.
    await app.driver.executeAsyncScript("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));");
    expect(await app.driver.executeScript("return [...window.__changed]")).toEqual([]);
  }, TIMEOUT);
});

/** A point inside the editor's text, in screen coordinates. */
async function editorPoint(app: App): Promise<{ x: number; y: number }> {
  const at = (await app.driver.executeScript(`
    const box = document.querySelector("[data-document-editor]").getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + 60) };`)) as { x: number; y: number };
  const window = await app.driver.manage().window().getRect();
  return { x: window.x + at.x, y: window.y + at.y };
}

async function openFileDiscarding(app: App, path: string): Promise<void> {
  app.scriptDialogs([path]);
  await app.driver.findElement(By.css(".open-document")).click();
  await until(app.driver, "no unsaved-changes question", async () => (await read(app.driver, "[data-dialog-title]")) === "Modifications non enregistrées");
  await app.driver.executeScript(
    `[...document.querySelectorAll("[data-dialog-actions] .dialog-action")].find((b) => b.textContent === "Ignorer").click()`,
  );
  await until(app.driver, "the file never opened", async () => (await read(app.driver, "[data-document-title]")) === "second");
}

describe("the X keyboard", () => {
  it("composes a character from a dead key and a letter", async () => {
    // Dead keys are given key codes before the program starts, so that it reads them with the keymap.
    xKeyboard(-1, -1, ["+dead_acute", "-dead_acute", "+dead_circumflex", "-dead_circumflex"], false);
    const app = await start();
    const at = await editorPoint(app);
    xKeyboard(at.x, at.y, []);
    await until(app.driver, "the click never focused the editor", async () =>
      (await app.driver.executeScript(`return !!document.activeElement?.closest(${JSON.stringify(EDITOR_INPUT)})`)) === true,
    );
    // Each composed character has arrived before the next keys go; nothing of a dead key's
    // own sign is left in the text.
    for (const [keys, shown] of [
      [["dead_acute", "e"], "é"],
      [["t"], "ét"],
      [["dead_circumflex", "e"], "étê"],
    ] as const) {
      xKeyboard(-1, -1, [...keys]);
      await until(app.driver, `the text never read ${shown}`, async () => (await shownEditorText(app.driver)) === shown);
    }
    await until(app.driver, "the store never had it", async () => (await read(app.driver, "[data-character-count]")) === "3 caractères");
  }, TIMEOUT);
});

/**
 * Clicks at (x, y) on the screen (unless x is negative) and presses `keys` through XTest, as
 * a keyboard does: a keysym name is pressed and released, "+name" only pressed, "-name" only
 * released. A dead key missing from the server's keymap is given a free key code; with
 * `press` false, that is all that is done.
 */
function xKeyboard(x: number, y: number, keys: string[], press = true): void {
  const script = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
t = ctypes.cdll.LoadLibrary("libXtst.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XStringToKeysym.restype = ctypes.c_ulong
x.XStringToKeysym.argtypes = [ctypes.c_char_p]
x.XKeysymToKeycode.restype = ctypes.c_ubyte
x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
t.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x.XOpenDisplay(None)
low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
x.XDisplayKeycodes(d, ctypes.byref(low), ctypes.byref(high))
def code_of(name):
    sym = x.XStringToKeysym(name.encode())
    code = x.XKeysymToKeycode(d, sym)
    if code:
        return code
    syms = x.XGetKeyboardMapping(d, low.value, high.value - low.value + 1, ctypes.byref(per))
    for free in range(high.value, low.value - 1, -1):
        if all(syms[(free - low.value) * per.value + i] == 0 for i in range(per.value)):
            x.XChangeKeyboardMapping(d, free, 1, (ctypes.c_ulong * 1)(sym), 1)
            x.XSync(d, 0)
            return free
    raise SystemExit("no free key code")
keys = [(name[0] if name[0] in "+-" else "", code_of(name.lstrip("+-"))) for name in sys.argv[4:]]
if sys.argv[3] != "press":
    raise SystemExit(0)
if int(sys.argv[1]) >= 0:
    t.XTestFakeMotionEvent(d, -1, int(sys.argv[1]), int(sys.argv[2]), 0)
    t.XTestFakeButtonEvent(d, 1, 1, 0)
    t.XTestFakeButtonEvent(d, 1, 0, 0)
    x.XSync(d, 0)
for how, code in keys:
    if how != "-":
        t.XTestFakeKeyEvent(d, code, 1, 0)
    if how != "+":
        t.XTestFakeKeyEvent(d, code, 0, 0)
    x.XSync(d, 0)
`;
  execFileSync("python3", ["-c", script, String(x), String(y), press ? "press" : "map", ...keys], { encoding: "utf8" });
}

describe("large documents", () => {
  it("opens a 10 MB document, keeps what is typed while it is being saved, and saves it all", async () => {
    const app = await start();
    const path = join(app.dirs.root, "roman.md");
    const line = "Le vent souffle sur la lande, et la pluie revient avant le soir.\n";
    const original = line.repeat(Math.ceil((10 * 1024 * 1024) / line.length));
    writeFileSync(path, original);
    await openFile(app, path, "roman");
    await typeAtEndOfEditor(app.driver, "Fin");
    await until(app.driver, "the typing never made it dirty", async () => (await read(app.driver, "[data-document-status]")) === "Modifié");
    // The save and the next keys in one go: the keys arrive while the text is on its way.
    const before = modified(path);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).sendKeys(" du livre").perform();
    await until(app.driver, "the file was never written", async () => modified(path) !== before, 60000);
    await until(app.driver, "the save never ended", async () => (await read(app.driver, "[data-document-status]")) !== "Sauvegarde automatique…", 60000);
    const written = readFileSync(path, "utf8");
    expect([`${original}Fin`, `${original}Fin du livre`]).toContain(written);
    // Keys sent after Ctrl+S may reach the page only once the save has ended: the status is
    // read once they have all arrived.
    await until(app.driver, "the keys typed during the save never showed", async () => (await shownEditorText(app.driver)).endsWith("Fin du livre"));
    const saved = written.endsWith("du livre");
    await until(app.driver, `the status never read ${saved ? "Enregistré" : "Modifié"}`, async () => (await read(app.driver, "[data-document-status]")) === (saved ? "Enregistré" : "Modifié"));
    await saveFile(app, path);
    expect(readFileSync(path, "utf8") === `${original}Fin du livre`).toBe(true);
  }, TIMEOUT);

  // Going back to the start after the end redraws the line the other way round.
  it.each([
    ["the end", ""],
    ["both ends", "debut"],
  ])("types at %s of a single line of 1 MB and saves it", async (_where, atStart) => {
    const app = await start();
    const path = join(app.dirs.root, "ligne.md");
    const original = "mot ".repeat(256 * 1024);
    writeFileSync(path, original);
    await openFile(app, path, "ligne");
    await typeAtEndOfEditor(app.driver, "fin");
    if (atStart) {
      await chord(app.driver, Key.HOME);
      await app.driver.findElement(By.css(EDITOR_INPUT)).sendKeys(atStart);
    }
    await until(app.driver, "the typing never made it dirty", async () => (await read(app.driver, "[data-document-status]")) === "Modifié");
    await saveFile(app, path);
    expect(readFileSync(path, "utf8") === `${atStart}${original}fin`).toBe(true);
  }, TIMEOUT);
});

// Read from screenshots, which the composited drawing alone is checked against. The marks
// come from Hunspell's French and US English dictionaries alone, whatever else the machine
// has (vitest.e2e.config.ts points the program's spell checker at scripts/test-environment's).
describe.skipIf(process.env.TALVO_TEST_DRAWING === "never")("spell checking", () => {
  /** The pixels of the editor in the spell checker's red (its dotted underline), once two screenshots agree. */
  async function markedPixels(driver: WebDriver): Promise<number> {
    const count = async () => {
      const shot = decodePng(await driver.findElement(By.css("[data-document-editor]")).takeScreenshot());
      let red = 0;
      for (let i = 0; i < shot.width * shot.height; i++) {
        const [r, g, b] = shot.rgba.subarray(i * 4, i * 4 + 3);
        if (r > 160 && r - g > 60 && r - b > 60) red++;
      }
      return red;
    };
    let last = -1;
    let now = await count();
    while (now !== last) {
      last = now;
      now = await count();
    }
    return now;
  }

  /** Replaces the text with `text`, whose last word is misspelt, and measures the marks. */
  async function marksOf(driver: WebDriver, text: string): Promise<number> {
    const input = await driver.findElement(By.css(EDITOR_INPUT));
    await input.sendKeys(Key.END);
    await chord(driver, "a");
    await input.sendKeys(Key.BACK_SPACE, text);
    await until(driver, "never typed", async () => (await shownEditorText(driver)) === text);
    let marks = 0;
    await until(driver, `nothing marked in ${text}`, async () => (marks = await markedPixels(driver)) > 10);
    return marks;
  }

  it("marks misspelt words in the page's language only, and follows the language switch", async () => {
    const { driver } = await start();
    // Correct words before the misspelt one add no marks; in the other language they would.
    const french = await marksOf(driver, "maisson ");
    expect(await marksOf(driver, "Une maison bleue au bord de la mer, maisson ")).toBeLessThan(french * 1.5);

    await driver.findElement(By.css("[data-settings-open]")).click();
    await driver.findElement(By.css("[data-locale-option='en']")).click();
    await driver.findElement(By.css("[data-settings-close]")).click();
    const english = await marksOf(driver, "hoose ");
    expect(await marksOf(driver, "A blue house by the sea, hoose ")).toBeLessThan(english * 1.5);
    expect(await marksOf(driver, "Une maison bleue, hoose ")).toBeGreaterThan(english * 2);
  }, TIMEOUT);
});
