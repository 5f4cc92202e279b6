// A library of 2,000 documents, written into the data folder before the program starts:
// the page keeps few rows in the DOM, searches, scrolls to the last row, opens it and renames
// it, and shows titles of markup, right-to-left text and emoji as plain text.
import { By, Key, type WebDriver } from "selenium-webdriver";
import { afterEach, describe, expect, it } from "vitest";
import { writeLibrary } from "./library-fixture.mjs";
import { type App, launch, makeDirs, shownEditorText, waitForStartUp } from "./harness";
import { until } from "./page-session";

const COUNT = 2000;
// Every seventh title is 255 characters of markup, Arabic and emoji after its number.
const title = (n: number) =>
  n % 7 === 0
    ? Array.from(`Document ${n} <img src=x onerror="window.__ran=${n}"> ${"مرحبا بالعالم 📚👩🏽‍💻 ".repeat(20)}`).slice(0, 252).join("") + ".md"
    : `Document ${n}.md`;

let running: App | null = null;
afterEach(async () => {
  await running?.close();
  running = null;
});

const read = <T>(driver: WebDriver, script: string) => driver.executeScript(`return ${script}`) as Promise<T>;

/** The rows in the DOM: position in the list, title, and whether the row is inside the visible part of the page. */
const rows = (driver: WebDriver) =>
  read<Array<{ at: number; of: number; title: string; visible: boolean }>>(
    driver,
    `(() => {
      const area = document.querySelector(".library-page-scroll").getBoundingClientRect();
      return [...document.querySelectorAll("[data-library-documents] > .library-document-item")].map((item) => {
        const box = item.getBoundingClientRect();
        return {
          at: Number(item.getAttribute("aria-posinset")),
          of: Number(item.getAttribute("aria-setsize")),
          title: item.querySelector("strong").textContent,
          visible: box.top >= area.top && box.bottom <= area.bottom,
        };
      });
    })()`,
  );

describe("a library of 2,000 documents", () => {
  it("searches, scrolls to the last row, opens it and renames it, with few rows in the DOM", async () => {
    const dirs = makeDirs();
    writeLibrary(dirs.data, COUNT, title);
    running = await launch({ dirs, width: 1200, height: 800 });
    const { driver } = running;
    await waitForStartUp(running);
    await until(driver, "the rows never came", async () => (await rows(driver)).length > 0);
    let shown = await rows(driver);
    expect(shown.length).toBeLessThan(60);
    expect(shown.every((row) => row.of === COUNT)).toBe(true);
    expect(shown.filter((row) => row.visible).map((row) => row.title).slice(0, 3)).toEqual([title(2000), title(1999), title(1998)]);

    // Markup, right-to-left text and emoji are text; rows keep their height and the page its width.
    const layout = await read<{ ran: unknown; images: number; heights: number[]; overflow: number }>(
      driver,
      `(() => {
        const page = document.querySelector(".library-page-scroll");
        return {
          ran: window.__ran ?? null,
          images: document.querySelectorAll("[data-library-documents] img, [data-library-quick-list] img").length,
          heights: [...document.querySelectorAll(".library-document-row")].map((row) => row.getBoundingClientRect().height),
          overflow: page.scrollWidth - page.clientWidth,
        };
      })()`,
    );
    expect(layout).toEqual({ ran: null, images: 0, heights: layout.heights.map(() => 76), overflow: 0 });

    // "document 19" matches 19, 190-199 and 1900-1999: 111 rows, newest first.
    const search = await driver.findElement(By.css("[data-library-search]"));
    await search.sendKeys("document 19");
    await until(driver, "the search never narrowed the list", async () => (await rows(driver))[0]?.of === 111);
    shown = await rows(driver);
    expect(shown.slice(0, 2).map((row) => row.title)).toEqual([title(1999), title(1998)]);
    expect(shown.at(-1)?.title).toBe(title(19));
    await driver.executeScript("const s = arguments[0]; s.value = ''; s.dispatchEvent(new Event('input'));", search);
    await until(driver, "the search was never cleared", async () => (await rows(driver))[0]?.of === COUNT);

    // Tab walks row to row past the rows first drawn: each row has its button and its menu toggle.
    const focused = () =>
      read<{ at: number; row: boolean; visible: boolean } | null>(
        driver,
        `(() => {
          const item = document.activeElement?.closest("[data-library-documents] > .library-document-item");
          if (!item) return null;
          const area = document.querySelector(".library-page-scroll").getBoundingClientRect();
          const box = item.getBoundingClientRect();
          return {
            at: Number(item.getAttribute("aria-posinset")),
            row: document.activeElement.classList.contains("library-document-row"),
            visible: box.top >= area.top && box.bottom <= area.bottom,
          };
        })()`,
      );
    await driver.executeScript(`document.querySelector('[data-library-documents] [aria-posinset="1"] .library-document-row').focus()`);
    await driver.actions().sendKeys(...Array<string>(60).fill(Key.TAB)).perform();
    await until(driver, "Tab never reached the 31st row", async () => (await focused())?.at === 31);
    expect(await focused()).toEqual({ at: 31, row: true, visible: true });
    await driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB, Key.TAB).keyUp(Key.SHIFT).perform();
    await until(driver, "Shift+Tab never went back a row", async () => (await focused())?.at === 30);
    expect((await focused())?.row).toBe(true);

    // The end of the list: its last row, the oldest document, comes into view.
    await driver.executeScript("const page = document.querySelector('.library-page-scroll'); page.scrollTop = page.scrollHeight;");
    await until(driver, "the last row never came into view", async () =>
      (await rows(driver)).some((row) => row.at === COUNT && row.visible && row.title === title(1)),
    );
    expect((await rows(driver)).length).toBeLessThan(60);
    const last = `[data-library-documents] > .library-document-item[aria-posinset="${COUNT}"]`;
    await driver.findElement(By.css(`${last} .library-document-row`)).click();
    await until(driver, "the document never opened", async () => (await read(driver, "document.querySelector('.app-shell').dataset.mobileView")) === "editor");
    expect(await shownEditorText(driver)).toBe(`# ${title(1)}\n\nTexte du document 1.\n`);

    // Back on the library page, the same row's menu renames the open document.
    await driver.findElement(By.css("[data-library-open]")).click();
    await until(driver, "the library page never showed", async () => (await read(driver, "document.querySelector('.app-shell').dataset.mobileView")) === "library");
    await driver.executeScript("const page = document.querySelector('.library-page-scroll'); page.scrollTop = page.scrollHeight;");
    await until(driver, "the last row never came back into view", async () => (await rows(driver)).some((row) => row.at === COUNT && row.visible));
    await driver.findElement(By.css(`${last} [data-library-menu-toggle]`)).click();
    await driver.findElement(By.css(`${last} [data-library-action='rename']`)).click();
    const input = await driver.findElement(By.css("[data-dialog-input]"));
    await until(driver, "the rename prompt never showed", () => input.isDisplayed());
    await input.clear();
    await input.sendKeys("Dernier");
    for (const button of await driver.findElements(By.css("[data-dialog-actions] .dialog-action"))) {
      if ((await button.getText()) === "Renommer") await button.click();
    }
    await until(driver, "the row was never renamed", async () =>
      (await rows(driver)).some((row) => row.title === "Dernier.md"),
    );
    const listed = (await running.invoke("list_library_documents")).ok as Array<{ title: string }>;
    expect(listed).toHaveLength(COUNT);
    expect(listed.filter((entry) => entry.title === "Dernier.md")).toHaveLength(1);
    expect(await read(driver, "document.querySelector('[data-document-title]').textContent")).toBe("Dernier");
  });
});
