// The status bar and the document titles as the engine lays them out: with the novel open and
// with counts up to ten million, in French and in English, at the default window and every
// width up, the counts and the last-save time show whole and the lesser texts give way whole,
// in their order; titles in Arabic and Hebrew show their beginning wherever they are cut.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type App, findCorpus, launch, settle, until, waitForStartUp } from "./harness";

const corpus = findCorpus();

/** Creates a library document, shows the library page again and opens the document from its row. */
async function openLibraryDocument(app: App, title: string, content: string): Promise<void> {
  const created = await app.invoke("create_library_document", { request: { title, content, templateType: null } });
  const id = (created.ok as { id: string }).id;
  await app.driver.navigate().refresh();
  await waitForStartUp(app);
  if ((await app.driver.executeScript(`return document.querySelector(".app-shell").dataset.mobileView`)) === "editor") {
    await app.driver.findElement(By.css("[data-library-open]")).click();
  }
  // The rows come from the library after start-up.
  const row = By.css(`[data-library-documents] [data-library-document-id="${id}"]`);
  await until(app.driver, "the document's row never showed", async () => (await app.driver.findElements(row)).length > 0);
  await app.driver.findElement(row).click();
  await app.driver.wait(
    async () =>
      (await app.driver.executeScript(
        `return document.querySelector(".app-shell").dataset.mobileView === "editor"
           && document.querySelector("[data-last-save-time]").hasAttribute("datetime")`,
      )) === true,
    10000,
    "the document never opened",
  );
}

async function resize(app: App, width: number): Promise<number> {
  await app.driver.manage().window().setRect({ width, height: 640 });
  await settle(app);
  return (await app.driver.executeScript("return innerWidth")) as number;
}

// Counts as the page writes them: what a 10 MB file of line breaks, of one-letter lines and
// of prose reaches, and ten million for all three, more than any text can give at once.
const COUNTS = [
  [0, 10000000, 10000001],
  [5000000, 10000000, 5000001],
  [1890000, 10000000, 200000],
  [10000000, 10000000, 10000000],
] as const;

const LOCALES = { fr: "fr-CA", en: "en-CA" } as const;
type Locale = keyof typeof LOCALES;

interface BarReport {
  problems: string[];
  shown: string[];
}

/**
 * Reads every text of the status bar: whether it shows, and for one that shows whether it is
 * whole (its text as wide as its box at most, nothing of it past the bar's edges) and clear
 * of the others. With `counts`, the widest texts of their kind replace the page's own first.
 */
async function readBar(app: App, counts: readonly number[] | null, locale: Locale): Promise<BarReport> {
  return (await app.driver.executeAsyncScript(
    `const [counts, tag, done] = arguments;
     const q = (selector) => document.querySelector(".statusbar " + selector);
     if (!counts) {
       for (const [selector, text, short] of window.statusTextsOfThePage) {
         q(selector).textContent = text;
         if (short) q(selector).dataset.shortLabel = short;
       }
     } else {
       const number = (n) => new Intl.NumberFormat(tag).format(n).replace(/\\u202f/g, "\\u00a0");
       const words = tag === "fr-CA" ? ["mots", "caractères", "lignes"] : ["words", "characters", "lines"];
       ["[data-word-count]", "[data-character-count]", "[data-line-count]"].forEach((selector, i) => {
         q(selector).textContent = number(counts[i]) + " " + words[i];
       });
       // The widest date of the year: a two-digit day, the longest short month.
       const moment = new Date(2026, 8, 30, 23, 59);
       const date = new Intl.DateTimeFormat(tag, { day: "2-digit", month: "short", year: "numeric" }).format(moment);
       const time = new Intl.DateTimeFormat(tag, { hour: "2-digit", minute: "2-digit", hourCycle: "h23" }).format(moment);
       q("[data-last-save-time]").textContent = date + " à " + time;
       // The widest format label, in both of its forms.
       q("[data-document-format]").textContent = "Document";
       q("[data-document-format]").dataset.shortLabel = "DOC";
     }
     requestAnimationFrame(() => requestAnimationFrame(() => {
       const bar = document.querySelector(".statusbar");
       const style = getComputedStyle(bar);
       const outer = bar.getBoundingClientRect();
       const inner = {
         left: outer.left + parseFloat(style.borderLeftWidth), right: outer.right - parseFloat(style.borderRightWidth),
         top: outer.top, bottom: outer.bottom - parseFloat(style.borderBottomWidth),
       };
       const items = {
         words: q("[data-word-count]"), characters: q("[data-character-count]"), lines: q("[data-line-count]"),
         format: q("[data-document-format]"), feather: q(".status-feather"),
         saveWords: q(".status-save-label > span"), time: q("[data-last-save-time]"), dot: q(".status-right [data-document-save-dot]"),
       };
       const problems = [];
       const shown = [];
       const boxes = [];
       for (const [name, element] of Object.entries(items)) {
         if (getComputedStyle(element).visibility === "hidden" || element.getClientRects().length === 0) continue;
         shown.push(name);
         const box = element.getBoundingClientRect();
         boxes.push([name, box]);
         const range = document.createRange();
         range.selectNodeContents(element);
         const text = range.getBoundingClientRect();
         const cut = element.scrollWidth > element.clientWidth + 0.5 || text.width > box.width + 0.5;
         if (cut) problems.push(name + " is cut: " + element.textContent);
         const outside = [box, text].some((r) => r.width > 0 && (r.left < inner.left - 0.5 || r.right > inner.right + 0.5 || r.top < inner.top - 0.5 || r.bottom > inner.bottom + 0.5));
         if (outside) problems.push(name + " leaves the bar: " + element.textContent);
       }
       for (let i = 0; i < boxes.length; i++) {
         for (let j = i + 1; j < boxes.length; j++) {
           const [a, ra] = boxes[i];
           const [b, rb] = boxes[j];
           const across = Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left);
           const down = Math.min(ra.bottom, rb.bottom) - Math.max(ra.top, rb.top);
           if (across > 0.5 && down > 0.5) problems.push(a + " overlaps " + b);
         }
       }
       done({ problems, shown });
     }));`,
    counts,
    LOCALES[locale],
  )) as BarReport;
}

/** Switches the language and keeps the texts the page then writes, which `readBar` puts back. */
async function switchLocale(app: App, locale: Locale): Promise<void> {
  await app.driver.executeAsyncScript(
    `const [locale, done] = arguments;
     document.querySelector('[data-locale-option="' + locale + '"]').click();
     requestAnimationFrame(() => requestAnimationFrame(() => {
       window.statusTextsOfThePage = ["[data-word-count]", "[data-character-count]", "[data-line-count]", "[data-last-save-time]", "[data-document-format]"]
         .map((selector) => {
           const element = document.querySelector(".statusbar " + selector);
           return [selector, element.textContent, element.dataset.shortLabel];
         });
       done();
     }));`,
    locale,
  );
}

/**
 * Reads the bar at each width in each language, with the page's own texts and with each of
 * `COUNTS`, and lists what `check` finds wrong, each named by its case.
 */
async function faultsAcross(app: App, widths: number[], check: (report: BarReport) => string[]): Promise<{ found: string[]; reached: number[] }> {
  const found: string[] = [];
  const reached: number[] = [];
  for (const locale of ["fr", "en"] as const) {
    await switchLocale(app, locale);
    for (const width of widths) {
      const inner = await resize(app, width);
      reached.push(inner);
      for (const counts of [null, ...COUNTS]) {
        const report = await readBar(app, counts, locale);
        for (const fault of check(report)) found.push(`${inner} ${locale} ${counts ?? "novel"}: ${fault}`);
        if (inner === 960 && counts === null) await app.screenshot(`status-bar-960-novel-${locale}`);
      }
    }
  }
  await switchLocale(app, "fr");
  return { found, reached };
}

// The texts that give way, the first to go first.
const LESSER = ["feather", "format", "saveWords"];
const KEPT = ["words", "characters", "lines", "time"];

/** What is wrong with one reading: a kept text absent, or a lesser text shown while one before it is gone. */
function faults(report: BarReport): string[] {
  const found = [...report.problems];
  for (const name of KEPT) if (!report.shown.includes(name)) found.push(`${name} is absent`);
  LESSER.forEach((name, i) => {
    const gone = LESSER.slice(i + 1).find((later) => !report.shown.includes(later));
    if (report.shown.includes(name) && gone) found.push(`${name} shows while ${gone} has given way`);
  });
  return found;
}

describe("status bar from the default window up", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch({ width: 960, height: 640, readySelector: ".app-shell" });
    // Without the shared corpus, a text with the novel's counts takes its place.
    const novel = corpus ? readFileSync(join(corpus, "large-emma.md"), "utf8") : "Emma Woodhouse, handsome.\n".repeat(50000);
    await openLibraryDocument(app, "Emma.md", novel);
  }, 120000);
  afterAll(async () => {
    await app?.close();
  });

  it("shows the counts and the last-save time whole, the lesser texts whole or not at all, in either language", async () => {
    // Down and up again: a text that gave way comes back once there is room.
    const widths = [960, 1024, 1180, 1181, 1280, 1359, 1360, 1600, 1920, 1100, 960];
    const { found, reached } = await faultsAcross(app, widths, faults);
    expect(reached).toEqual([...widths, ...widths]);
    expect(found).toEqual([]);
  }, 180000);

  it.each([1600, 1920])("at %i px shows every text of the novel's bar", async (width) => {
    await resize(app, width);
    for (const locale of ["fr", "en"] as const) {
      await switchLocale(app, locale);
      const report = await readBar(app, null, locale);
      expect(report.shown, locale).toEqual(["words", "characters", "lines", "format", "feather", "saveWords", "time", "dot"]);
    }
    await switchLocale(app, "fr");
  });

  it("below the default window, keeps every text it shows whole", async () => {
    const widths = [951, 950, 880, 801, 800, 760, 701, 700, 640];
    const { found } = await faultsAcross(app, widths, (report) =>
      report.shown.includes("words") ? report.problems : [...report.problems, "words is absent"],
    );
    expect(found).toEqual([]);
  }, 120000);
});

const TITLES = ["رواية قصيرة عن البحر والريح والمدينة القديمة.md", "סיפור קצר על הים והרוח והעיר העתיקה.md"];

interface TitleView {
  place: string;
  text: string;
  direction: string;
  cut: boolean;
  startShown: boolean;
  /** The side on which the text runs past its box: "none" when it shows whole. */
  overflow: "left" | "right" | "none";
}

/** For each element showing a title: its direction, whether its first letter is in sight and where it runs over. */
async function titleViews(app: App): Promise<TitleView[]> {
  return (await app.driver.executeScript(`
    const places = {
      "quick list": "[data-library-quick-list] strong",
      "library page": "[data-library-documents] strong",
      "title button": "[data-document-title]",
    };
    const views = [];
    for (const [place, selector] of Object.entries(places)) {
      for (const element of document.querySelectorAll(selector)) {
        const style = getComputedStyle(element);
        if (element.getClientRects().length === 0 || style.visibility === "hidden") continue;
        // The content box: the ellipsis stands at its edge, whatever shows of the padding.
        const outer = element.getBoundingClientRect();
        const box = { left: outer.left + parseFloat(style.paddingLeft), right: outer.right - parseFloat(style.paddingRight) };
        const all = document.createRange();
        all.selectNodeContents(element);
        const whole = all.getBoundingClientRect();
        const first = document.createRange();
        first.setStart(element.firstChild, 0);
        first.setEnd(element.firstChild, 1);
        const letter = first.getBoundingClientRect();
        views.push({
          place,
          text: element.textContent,
          direction: style.direction,
          cut: whole.width > box.right - box.left + 0.5,
          startShown: letter.left >= box.left - 0.5 && letter.right <= box.right + 0.5,
          overflow: whole.left < box.left - 0.5 ? "left" : whole.right > box.right + 0.5 ? "right" : "none",
        });
      }
    }
    return views;`)) as TitleView[];
}

describe("titles written right to left", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch({ width: 960, height: 640, readySelector: ".app-shell" });
    for (const title of TITLES.slice(1)) {
      await app.invoke("create_library_document", { request: { title, content: title, templateType: null } });
    }
    await openLibraryDocument(app, TITLES[0]!, "texte");
  }, 120000);
  afterAll(async () => {
    await app?.close();
  });

  it("show their beginning and are cut at their own end, in the left panel, on the library page and in the top bar", async () => {
    const editorViews = await titleViews(app);
    await app.driver.findElement(By.css("[data-library-open]")).click();
    await settle(app);
    const libraryViews = await titleViews(app);
    await app.screenshot("titles-right-to-left");
    const views = [...editorViews, ...libraryViews];
    expect(new Set(views.map((view) => view.place))).toEqual(new Set(["quick list", "library page", "title button"]));
    expect(views.filter((view) => view.cut).map((view) => view.place)).toContain("quick list");
    // Right to left, the end of a title is on its left: that is where it runs over.
    for (const view of views) {
      expect(view, view.place).toMatchObject({ direction: "rtl", startShown: true, overflow: view.cut ? "left" : "none" });
    }
  });
});
