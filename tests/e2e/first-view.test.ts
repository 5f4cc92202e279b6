// What the user sees from the first frame the program draws: the start view (the library page
// when the store holds no library document, else the editor with that document), in the
// stored theme, and nothing in it that changes while the rest of the page is wired, the
// library answers or the fonts are measured. The test build lists what every frame showed
// up to a second after the start view was painted (window.__talvoStartFrames).
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { WebDriver } from "selenium-webdriver";
import { describe, expect, it } from "vitest";
import { fixtureId, writeLibrary } from "./library-fixture.mjs";
import { type Dirs, makeDirs } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

const TIMEOUT = 120_000;
const launch = oneProgramPerTest();

interface Frame {
  at: number;
  /** The shell's start view; "pending" while nothing of it is drawn. */
  view: string | null;
  theme: string | null;
  font: string;
  text: string;
}

/** The frames of this page load, once the recording has ended. */
async function startFrames(driver: WebDriver): Promise<Frame[]> {
  await until(driver, "the start view was never painted", () =>
    read<boolean>(driver, `performance.getEntriesByName("talvo:start-view-painted").length > 0`));
  await until(driver, "the frames were never all recorded", () =>
    read<boolean>(
      driver,
      `(() => { const [painted] = performance.getEntriesByName("talvo:start-view-painted");
                const frames = window.__talvoStartFrames;
                return frames.length > 0 && frames.at(-1).at >= painted.startTime + 1000; })()`,
    ));
  return read<Frame[]>(driver, "window.__talvoStartFrames");
}

/** Every drawn frame shows what the last one shows; returns that one. */
function oneView(frames: Frame[]): Frame {
  const drawn = frames.filter((frame) => frame.view !== "pending");
  expect(drawn.length).toBeGreaterThan(0);
  const settled = drawn.at(-1)!;
  const shown = ({ at: _at, ...rest }: Frame) => rest;
  for (const frame of drawn) expect(shown(frame)).toEqual(shown(settled));
  return settled;
}

function activate(dirs: Dirs, id: string): void {
  const index = join(dirs.data, "os.orvane.talvo", "library", "index.json");
  writeFileSync(index, JSON.stringify({ ...JSON.parse(readFileSync(index, "utf8")), activeDocumentId: id }, null, 2));
}

describe("the first view", () => {
  it.each([
    ["an empty library", () => {}, {}, "library", "Aucun document pour l’instant."],
    [
      "a library document open at the last close",
      (dirs: Dirs) => {
        writeLibrary(dirs.data, 3);
        activate(dirs, fixtureId(2));
      },
      {},
      "editor",
      "Texte du document 2.",
    ],
    ["a library without an open document", (dirs: Dirs) => writeLibrary(dirs.data, 3), {}, "library", "Document 3.md"],
    [
      "a library that cannot be read",
      (dirs: Dirs) => {
        writeLibrary(dirs.data, 3);
        writeFileSync(join(dirs.data, "os.orvane.talvo", "library", "index.json"), '{"schemaVersion": 1, "documents": [');
      },
      {},
      "library",
      "La bibliothèque ne peut pas être lue.",
    ],
    ["no session bus", () => {}, { DBUS_SESSION_BUS_ADDRESS: "unix:path=/nonexistent/talvo-no-bus" }, "library", "Aucun document pour l’instant."],
  ])(
    "shows one view from the first frame for %s",
    async (_case, prepare, env, view, says) => {
      const dirs = makeDirs();
      prepare(dirs);
      const { driver } = await launch({ dirs, env });
      const settled = oneView(await startFrames(driver));
      expect(settled.view).toBe(view);
      expect(settled.text).toContain(says);
    },
    TIMEOUT,
  );

  it(
    "takes the start's first answers from the page, whatever the texts they carry",
    async () => {
      const dirs = makeDirs();
      // Texts that would end the block holding the answers if it did not escape them.
      writeLibrary(dirs.data, 2, (n) => `</script><!-- ${n} <script>.md`);
      const { driver } = await launch({ dirs });
      const settled = oneView(await startFrames(driver));
      expect(settled.view).toBe("library");
      expect(settled.text).toContain("</script><!-- 2 <script>.md");
      const asked = await read<string[]>(driver, "window.__talvoStartCalls.map((call) => call.name)");
      for (const name of ["get_app_info", "list_recent_documents", "load_active_library_document", "list_library_documents"])
        expect(asked, JSON.stringify(asked)).not.toContain(name);
    },
    TIMEOUT,
  );

  // What the page keeps in its own storage, read again by a reload (the same start-up), which
  // asks for every answer itself.
  it.each([
    ["a stored theme", { "talvo-theme": "aube" }, "aube", "library", "Aucun document pour l’instant."],
    ["an unknown stored theme", { "talvo-theme": "sépia" }, null, "library", "Aucun document pour l’instant."],
    [
      "a recovery draft left at the last close",
      { "talvo.recovery-draft.v1": JSON.stringify({ name: "Chapitre perdu.md", content: "Texte à sauver", savedAt: "2025-02-03T04:05:06.789Z" }) },
      null,
      "editor",
      "Texte à sauver",
    ],
    // An installed font is measured, whatever this machine has, before the first frame.
    ["a chosen system font", { "talvo.writing-preferences.v1": JSON.stringify({ fontId: "eb-garamond" }) }, null, "library", "Police "],
  ])(
    "shows one view from the first frame for %s",
    async (_case, stored, theme, view, says) => {
      const { driver } = await launch();
      const systemTheme = await read<string>(driver, "document.documentElement.dataset.theme");
      await driver.executeScript(
        "for (const [key, value] of Object.entries(arguments[0])) window.localStorage.setItem(key, value)",
        stored,
      );
      await driver.navigate().refresh();
      const settled = oneView(await startFrames(driver));
      expect(settled.theme).toBe(theme ?? systemTheme);
      expect(settled.view).toBe(view);
      expect(settled.text).toContain(says);
    },
    TIMEOUT,
  );
});
