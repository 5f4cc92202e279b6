// A second copy of the real program on a data folder whose library the first one holds (no
// session bus to hand over on), in English: its native notice and its library page both say,
// in English, that the library is in use elsewhere, not that it cannot be read.
import { rmSync } from "node:fs";
import { afterEach, describe, expect, it } from "vitest";
import { type App, type Dirs, makeDirs, waitForStartUp, windowNames } from "./harness";
import { oneProgramPerTest, read, until } from "./page-session";

let folders: Dirs | null = null;
// Registered first, so that it runs after both programs are closed.
afterEach(() => {
  if (folders) rmSync(folders.root, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
  folders = null;
});
const launchFirst = oneProgramPerTest();
const launchSecond = oneProgramPerTest();

async function started(app: Promise<App>): Promise<App> {
  await waitForStartUp(await app);
  return app;
}

const titled = (title: string) => [...windowNames().matchAll(/ 0x[0-9a-f]+ "([^"\n]*)"/g)].filter((m) => m[1] === title).length;

describe("a library held by another copy, in English", () => {
  it("is named in use elsewhere by the native notice and by the library page", async () => {
    folders = makeDirs();
    // The language is the page's stored choice: chosen once, it holds at every start.
    const chooser = await started(launchFirst({ dirs: folders }));
    await chooser.driver.executeScript(`document.querySelector('[data-locale-option="en"]').click()`);
    await until(chooser.driver, "English was never chosen", async () => (await read<string>(chooser.driver, "document.documentElement.lang")) === "en");
    await chooser.close();

    const first = await started(launchFirst({ dirs: folders }));
    expect(await read<string>(first.driver, "document.documentElement.lang")).toBe("en");
    expect((await first.invoke("list_library_documents")).ok).toEqual([]);

    const second = await started(launchSecond({ dirs: folders, env: { DBUS_SESSION_BUS_ADDRESS: `unix:path=${folders.root}/no-bus` } }));
    expect(await read<string>(second.driver, "document.documentElement.lang")).toBe("en");
    await until(second.driver, "the notice never showed in English", async () => titled("Library in use elsewhere") === 1);
    expect(titled("Bibliothèque utilisée ailleurs")).toBe(0);
    await until(second.driver, "the library page never said why", async () =>
      read<boolean>(second.driver, `document.querySelector("[data-library-error] h2")?.textContent === "The library is in use elsewhere."`),
    );
    expect(await read<boolean>(second.driver, `document.querySelector("[data-library-error]").hidden`)).toBe(false);
    expect(await read<string>(second.driver, `document.querySelector("[data-library-quick-list] .sidebar-empty").textContent`)).toBe(
      "The library is in use elsewhere.",
    );
    expect(await read<string>(second.driver, `document.querySelector("[data-library-error-detail]").textContent`)).toBe("");
  }, 180000);
});
