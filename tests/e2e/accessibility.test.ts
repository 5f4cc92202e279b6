// What a screen reader hears of the real program: the accessibility tree over AT-SPI, read with
// the accessibility bus on. Every other test runs without it, so this one starts a session bus
// of its own, which starts the accessibility bus when asked.
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { By, Key, until as selenium } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import {
  launch,
  programPid,
  showEditorWithNewDocument,
  startSessionBus,
  typeAtEndOfEditor,
  until,
  type App,
  type SessionBus,
} from "./harness";

const here = dirname(fileURLToPath(import.meta.url));

interface AccessibleObject {
  parent: number;
  role: string;
  name: string;
  description: string;
  text: string | null;
  valueText: string | null;
}

/** How long a test waits for the tree; reading it is slow on a loaded machine. */
const TREE_WAIT_MS = 120000;

let bus: SessionBus | undefined;
let busAddress: string;
let app: App;

/** The program's accessibility tree; null while the program is not on the accessibility bus. */
function tree(): AccessibleObject[] | null {
  const output = execFileSync("/usr/bin/python3", [join(here, "atspi-tree.py"), String(programPid(app))], {
    encoding: "utf8",
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress },
    timeout: 60000,
  });
  return JSON.parse(output) as AccessibleObject[] | null;
}

/** The objects below `top` (itself included). */
function subtree(objects: AccessibleObject[], top: number): AccessibleObject[] {
  const inside = new Set([top]);
  objects.forEach((object, index) => {
    if (inside.has(object.parent)) inside.add(index);
  });
  return objects.filter((_, index) => inside.has(index));
}

/** Reads the tree until `check` finds what it looks for in it, and returns that. */
async function untilInTree<T>(what: string, check: (objects: AccessibleObject[]) => T | undefined): Promise<T> {
  let last: AccessibleObject[] | null = null;
  const found = () => {
    last = tree();
    const value = last && check(last);
    return value !== undefined && value !== null ? { value } : null;
  };
  try {
    return (await until(app.driver, `${what} never appeared in the accessibility tree`, found, TREE_WAIT_MS / 2)).value;
  } catch (error) {
    throw new Error(`${(error as Error).message}:\n${JSON.stringify(last)?.slice(0, 4000)}`);
  }
}

const pageText = (selector: string) =>
  app.driver.executeScript<string>(`return document.querySelector(${JSON.stringify(selector)}).textContent`);

beforeAll(async () => {
  // A toolkit takes the accessibility bus named on the display's root window before it asks
  // the session bus: an earlier program on this display may have left one there.
  execFileSync("xprop", ["-root", "-remove", "AT_SPI_BUS"], { timeout: 60000 });
  bus = await startSessionBus();
  busAddress = bus.address;
  // The toolkits hand their trees to the accessibility bus only when assistive technologies
  // are said to be on, as a desktop does when a screen reader starts.
  execFileSync(
    "gdbus",
    ["call", "--session", "--dest", "org.a11y.Bus", "--object-path", "/org/a11y/bus", "--method",
      "org.freedesktop.DBus.Properties.Set", "org.a11y.Status", "IsEnabled", "<true>"],
    { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: busAddress }, timeout: 60000 },
  );
  app = await launch({ env: { DBUS_SESSION_BUS_ADDRESS: busAddress, NO_AT_BRIDGE: "0", GTK_A11Y: "atspi" } });
  await showEditorWithNewDocument(app);
  await typeAtEndOfEditor(app.driver, "Une phrase de cinq mots");
  // Saved into the library, the document has a last-save time in the status bar.
  await app.driver.actions().keyDown(Key.CONTROL).sendKeys("s").keyUp(Key.CONTROL).perform();
  const library = By.xpath("//*[@data-dialog-actions]/button[normalize-space()='Bibliothèque Talvo']");
  await app.driver.wait(selenium.elementLocated(library), 10000, "the save never asked where");
  await app.driver.findElement(library).click();
  await app.driver.wait(async () => (await pageText("[data-last-save-time]")) !== "—", 30000, "the document was never saved");
});

afterAll(async () => {
  await app?.close();
  bus?.stop();
});

describe("the accessibility tree of the program", () => {
  it("reads the status bar's counts and last-save time as text", async () => {
    const expected = await Promise.all(
      ["[data-word-count]", "[data-character-count]", "[data-line-count]", "[data-last-save-time]"].map(pageText),
    );
    expect(expected[0]).toBe("5 mots");
    const heard = await untilInTree("the status bar", (objects) => {
      const footer = objects.findIndex((object) => object.role === "footer");
      if (footer < 0) return undefined;
      const texts = subtree(objects, footer).map((object) => `${object.name} ${object.text ?? ""}`).join(" ");
      return expected.every((text) => texts.includes(text)) ? texts : undefined;
    });
    for (const text of expected) expect(heard).toContain(text);
  }, TREE_WAIT_MS);

  it("names the title button after the document, with the rename hint as its description", async () => {
    const button = await untilInTree("the title button", (objects) =>
      objects.find((object) => object.role === "push button" && object.description === "Renommer le document"),
    );
    expect(button.name).toBe("Sans titre");
  }, TREE_WAIT_MS);

  it("reads the sliders' shown values", async () => {
    const sliders = await untilInTree("the sliders", (objects) => {
      const found = objects.filter((object) => object.role === "slider");
      return found.length >= 3 ? found.map((object) => object.valueText) : undefined;
    });
    expect(sliders).toEqual(expect.arrayContaining(["18 px", "1,7", "680 px"]));
  }, TREE_WAIT_MS);
});
