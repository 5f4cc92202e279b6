// A library that the program cannot read, prepared in the data folder before it starts: a
// document file gone, a stray Markdown file, a damaged index. The page says the library
// cannot be read, with the library's own text, instead of showing an empty library, and the
// files stay exactly as they were.
import { readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { fixtureId, writeLibrary } from "./library-fixture.mjs";
import { makeDirs, waitForStartUp } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

const TIMEOUT = 120_000;
const launch = oneProgramPerTest();

/** Every file under `folder`: its path, bytes and modification time. */
function snapshot(folder: string): Record<string, string> {
  const files: Record<string, string> = {};
  const walk = (at: string) => {
    for (const entry of readdirSync(at, { withFileTypes: true })) {
      const path = join(at, entry.name);
      if (entry.isDirectory()) walk(path);
      else files[relative(folder, path)] = `${readFileSync(path, "base64")} ${statSync(path, { bigint: true }).mtimeNs}`;
    }
  };
  walk(folder);
  return files;
}

describe("a library that cannot be read", () => {
  it.each([
    ["a document file is missing", (library: string) => rmSync(join(library, "documents", `${fixtureId(2)}.md`)), "Le fichier du document « "],
    ["a stray notes.md lies among the documents", (library: string) => writeFileSync(join(library, "documents", "notes.md"), "# notes\n"), "Un fichier Markdown n’est référencé par aucun document : "],
    ["the index is damaged", (library: string) => writeFileSync(join(library, "index.json"), '{"schemaVersion": 1, "documents": ['), "Index de bibliothèque invalide : "],
  ])("says so when %s, and leaves the files as they are", async (_name, damage, said) => {
    const dirs = makeDirs();
    writeLibrary(dirs.data, 3);
    const library = join(dirs.data, "os.orvane.talvo", "library");
    damage(library);
    const before = snapshot(library);

    const app = await launch({ dirs });
    const { driver } = app;
    await waitForStartUp(app);
    await until(driver, "the page never said the library cannot be read", () =>
      read<boolean>(driver, "!document.querySelector('[data-library-error]').hidden"));
    const page = await read<{ view: string; empty: boolean; rows: number; title: string; detail: string; quick: string }>(
      driver,
      `{
        view: document.querySelector(".app-shell").dataset.mobileView,
        empty: document.querySelector("[data-library-empty]").getClientRects().length > 0,
        rows: document.querySelectorAll("[data-library-documents] .library-document-item").length,
        title: document.querySelector("[data-library-error] h2").textContent,
        detail: document.querySelector("[data-library-error-detail]").textContent,
        quick: document.querySelector("[data-library-quick-list]").textContent,
      }`,
    );
    expect(page).toMatchObject({ view: "library", empty: false, rows: 0, title: "La bibliothèque ne peut pas être lue.", quick: "La bibliothèque ne peut pas être lue." });
    expect(page.detail.startsWith(said)).toBe(true);
    expect(app.dialogLog()).toEqual([]);
    expect(snapshot(library)).toEqual(before);
    await app.close();
    expect(snapshot(library)).toEqual(before);
  }, TIMEOUT);
});
