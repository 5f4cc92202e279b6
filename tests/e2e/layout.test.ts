// The page layout in the real webview: panel geometry, the logo of each theme, the narrow
// layout's drawers, the status bar's and the left panel's texts at every width, and
// screenshots for a person to look at. The checks are made with the editor on screen, where
// a new blank document puts it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type App, launch, showEditorWithNewDocument } from "./harness";

interface Box {
  left: number;
  right: number;
  top: number;
  width: number;
  height: number;
}

interface Layout {
  viewport: { width: number; height: number };
  scrollWidth: number;
  bodyScrollWidth: number;
  theme: string | null;
  bodyBackground: string;
  boxes: Record<string, Box | null>;
  display: Record<string, string | null>;
  visibility: Record<string, string | null>;
  scrimHidden: boolean;
  shellClass: string;
}

const REGIONS = [
  ".left-panel",
  ".right-panel",
  ".topbar",
  ".workspace",
  ".statusbar",
  ".document-editor",
  ".brand-logo-aube",
  ".brand-logo-nuit",
  ".reveal-left",
  ".mobile-panel-scrim",
];

const DISPLAYED = [
  ".brand-logo-aube",
  ".brand-logo-nuit",
  ".mobile-writing-toggle",
  ".collapse-right",
  ".save-document-as",
  ".mobile-panel-header",
  ".mobile-panel-scrim",
  ".mobile-library-view",
];

const BACKGROUND = { nuit: "rgb(16, 22, 32)", aube: "rgb(238, 233, 225)" } as const;
const THEMES = ["nuit", "aube"] as const;

/** Reads everything the checks need in one round trip. */
async function readLayout(app: App): Promise<Layout> {
  return (await app.driver.executeScript(
    `const [regions, displayed] = arguments;
     const box = (selector) => {
       const element = document.querySelector(selector);
       if (!element) return null;
       const r = element.getBoundingClientRect();
       return { left: r.left, right: r.right, top: r.top, width: r.width, height: r.height };
     };
     const style = (selector, property) => {
       const element = document.querySelector(selector);
       return element ? getComputedStyle(element)[property] : null;
     };
     return {
       viewport: { width: innerWidth, height: innerHeight },
       scrollWidth: document.documentElement.scrollWidth,
       bodyScrollWidth: document.body.scrollWidth,
       theme: document.documentElement.getAttribute("data-theme"),
       bodyBackground: getComputedStyle(document.body).backgroundColor,
       boxes: Object.fromEntries(regions.map((s) => [s, box(s)])),
       display: Object.fromEntries(displayed.map((s) => [s, style(s, "display")])),
       visibility: Object.fromEntries(regions.map((s) => [s, style(s, "visibility")])),
       scrimHidden: document.querySelector(".mobile-panel-scrim").hidden,
       shellClass: document.querySelector(".app-shell").className,
     };`,
    REGIONS,
    DISPLAYED,
  )) as Layout;
}

/** Panel widths of the wide layout for a viewport width, as the breakpoints set them. */
function widePanelWidths(width: number): { left: number; right: number } {
  if (width >= 1360) return { left: 310, right: 326 };
  if (width > 1180) return { left: 292, right: 308 };
  if (width > 950) return { left: 244, right: 270 };
  if (width > 800) return { left: 218, right: 250 };
  return { left: 190, right: 250 };
}

async function switchTheme(app: App, theme: string): Promise<void> {
  await app.driver.executeScript(`document.querySelector('[data-theme-option="${theme}"]').click();`);
  await settle(app);
}

/** Waits until no transition or animation is running and a frame has been drawn. */
async function settle(app: App): Promise<void> {
  await app.driver.wait(
    () =>
      app.driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        requestAnimationFrame(() => requestAnimationFrame(() =>
          done(document.getAnimations().every((a) => a.playState !== "running"))));`),
    10000,
  );
}

function expectThemeLogo(layout: Layout, theme: "aube" | "nuit"): void {
  const other = theme === "aube" ? "nuit" : "aube";
  expect(layout.display[`.brand-logo-${theme}`]).toBe("block");
  expect(layout.display[`.brand-logo-${other}`]).toBe("none");
}

function expectNoHorizontalScroll(layout: Layout): void {
  expect(layout.scrollWidth).toBeLessThanOrEqual(layout.viewport.width);
  expect(layout.bodyScrollWidth).toBeLessThanOrEqual(layout.viewport.width);
}

describe("wide window, 1280 × 800", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch({ width: 1280, height: 800, readySelector: ".app-shell" });
    await showEditorWithNewDocument(app);
  });
  afterAll(async () => {
    await app?.close();
  });

  it.each(THEMES)("lays out three columns under %s", async (theme) => {
    await switchTheme(app, theme);
    const layout = await readLayout(app);
    const { width } = layout.viewport;
    expect(width).toBeGreaterThan(700);
    const expected = widePanelWidths(width);
    const box = (selector: string) => layout.boxes[selector]!;

    expect(layout.theme).toBe(theme);
    expect(layout.bodyBackground).toBe(BACKGROUND[theme]);
    expect(box(".left-panel").left).toBe(0);
    expect(box(".left-panel").width).toBeCloseTo(expected.left, 0);
    expect(box(".right-panel").width).toBeCloseTo(expected.right, 0);
    expect(box(".right-panel").right).toBeCloseTo(width, 0);
    expect(box(".topbar").left).toBeCloseTo(expected.left, 0);
    expect(box(".topbar").height).toBeCloseTo(68, 0);
    expect(box(".statusbar").height).toBeCloseTo(46, 0);
    expect(box(".workspace").left).toBeCloseTo(expected.left + 10, 0);
    expect(box(".workspace").right).toBeCloseTo(width - expected.right - 10, 0);
    expect(box(".document-editor").width).toBeLessThanOrEqual(680 + 0.5);
    expectThemeLogo(layout, theme);
    expect(box(`.brand-logo-${theme}`).width).toBeGreaterThan(100);
    expect(layout.visibility[".reveal-left"]).toBe("hidden");
    expect(layout.display[".mobile-writing-toggle"]).toBe("none");
    expect(layout.display[".mobile-panel-header"]).toBe("none");
    expect(layout.display[".mobile-panel-scrim"]).toBe("none");
    expect(layout.display[".mobile-library-view"]).toBe("none");
    expectNoHorizontalScroll(layout);
    await app.screenshot(`layout-1280x800-${theme}`);
  });

  it("collapses both panels and shows the reveal button", async () => {
    await switchTheme(app, "aube");
    await app.driver.executeScript(
      `document.querySelector('.collapse-left').click(); document.querySelector('.collapse-right').click();`,
    );
    await settle(app);
    const layout = await readLayout(app);
    expect(layout.shellClass).toContain("is-left-collapsed");
    expect(layout.boxes[".left-panel"]!.width).toBeCloseTo(76, 0);
    expect(layout.boxes[".right-panel"]!.width).toBeCloseTo(0, 0);
    expect(layout.visibility[".reveal-left"]).toBe("visible");
    expectNoHorizontalScroll(layout);
    await app.screenshot("layout-1280x800-collapsed");

    await app.driver.executeScript(
      `document.querySelector('.reveal-left').click(); document.querySelector('.collapse-right').click();`,
    );
    await settle(app);
    expect((await readLayout(app)).shellClass).toBe("app-shell");
  });
});

describe("narrow window, 390 × 844", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch({ width: 390, height: 844, readySelector: ".app-shell" });
    await showEditorWithNewDocument(app);
  });
  afterAll(async () => {
    await app?.close();
  });

  it.each(THEMES)("uses one column with both drawers closed under %s", async (theme) => {
    await switchTheme(app, theme);
    const layout = await readLayout(app);
    const { width } = layout.viewport;
    // The window keeps the program's minimum size, which is still in the narrow layout.
    expect(width).toBeLessThanOrEqual(700);
    const box = (selector: string) => layout.boxes[selector]!;

    expect(layout.theme).toBe(theme);
    expect(layout.bodyBackground).toBe(BACKGROUND[theme]);
    expect(box(".left-panel").right).toBeLessThanOrEqual(0);
    expect(box(".right-panel").left).toBeGreaterThanOrEqual(width);
    expect(layout.scrimHidden).toBe(true);
    expect(layout.display[".mobile-panel-scrim"]).toBe("none");
    expect(box(".topbar").left).toBe(0);
    expect(box(".topbar").width).toBeCloseTo(width, 0);
    expect(box(".topbar").height).toBeCloseTo(112, 0);
    expect(box(".statusbar").height).toBeCloseTo(42, 0);
    expect(box(".workspace").left).toBe(0);
    expect(box(".workspace").width).toBeCloseTo(width, 0);
    expect(layout.visibility[".reveal-left"]).toBe("visible");
    expect(layout.display[".mobile-writing-toggle"]).not.toBe("none");
    expect(layout.display[".collapse-right"]).toBe("none");
    expect(layout.display[".save-document-as"]).toBe("none");
    expectThemeLogo(layout, theme);
    expectNoHorizontalScroll(layout);
    await app.screenshot(`layout-390x844-${theme}`);
  });

  it("slides in one drawer at a time over the scrim", async () => {
    await switchTheme(app, "nuit");
    await app.driver.executeScript(`document.querySelector('.reveal-left').click();`);
    await settle(app);
    let layout = await readLayout(app);
    const width = layout.viewport.width;
    expect(layout.shellClass).toContain("is-mobile-left-open");
    expect(layout.boxes[".left-panel"]!.left).toBeCloseTo(0, 0);
    expect(layout.boxes[".left-panel"]!.width).toBeCloseTo(Math.min(width * 0.88, 360), 0);
    expect(layout.display[".mobile-panel-scrim"]).toBe("block");
    expectNoHorizontalScroll(layout);
    await app.screenshot("layout-390x844-left-drawer");

    await app.driver.executeScript(`document.querySelector('.mobile-writing-toggle').click();`);
    await settle(app);
    layout = await readLayout(app);
    expect(layout.shellClass).not.toContain("is-mobile-left-open");
    expect(layout.boxes[".left-panel"]!.right).toBeLessThanOrEqual(0);
    expect(layout.boxes[".right-panel"]!.right).toBeCloseTo(width, 0);
    expect(layout.boxes[".right-panel"]!.width).toBeCloseTo(Math.min(width * 0.92, 390), 0);
    expect(layout.display[".mobile-panel-header"]).toBe("flex");
    await app.screenshot("layout-390x844-right-drawer");

    await app.driver.executeScript(`document.querySelector('.mobile-panel-scrim').click();`);
    await settle(app);
    layout = await readLayout(app);
    expect(layout.scrimHidden).toBe(true);
    expect(layout.boxes[".right-panel"]!.left).toBeGreaterThanOrEqual(width);
  });
});

interface Overlap {
  width: number;
  locale: string;
  problems: string[];
}

// The widest texts the status bar shows: counts up to ten million, the longest format label
// and a last-save time, in each language.
const STATUS_TEXTS = {
  fr: { words: "mots", characters: "caractères", lines: "lignes", format: "Document", lastSave: "31 déc. 2026 à 23:59" },
  en: { words: "words", characters: "characters", lines: "lines", format: "Document", lastSave: "Dec 31, 2026, 11:59 PM" },
} as const;

/**
 * Writes the widest status texts in each language and lists every text of the status bar
 * that overlaps another, leaves the bar, or is cut without an ellipsis.
 */
async function statusBarProblems(app: App): Promise<Overlap[]> {
  return (await app.driver.executeScript(
    `const texts = arguments[0];
     const bar = document.querySelector(".statusbar");
     const results = [];
     for (const [locale, t] of Object.entries(texts)) {
       document.querySelector('[data-locale-option="' + locale + '"]').click();
       const number = new Intl.NumberFormat(locale).format(10000000);
       document.querySelector("[data-word-count]").textContent = number + " " + t.words;
       document.querySelector("[data-character-count]").textContent = new Intl.NumberFormat(locale).format(60000000) + " " + t.characters;
       document.querySelector("[data-line-count]").textContent = number + " " + t.lines;
       document.querySelector("[data-document-format]").textContent = t.format;
       document.querySelector("[data-document-format]").dataset.shortLabel = "DOC";
       document.querySelector("[data-last-save-time]").textContent = t.lastSave;
       const shown = [...bar.querySelectorAll("[data-word-count], [data-character-count], [data-line-count], .status-format, .status-feather, .status-save-label, [data-document-save-dot]")]
         .filter((element) => element.getClientRects().length > 0);
       const problems = [];
       const name = (element) => element.className || element.getAttributeNames().find((a) => a.startsWith("data-"));
       const outer = bar.getBoundingClientRect();
       const boxes = shown.map((element) => [element, element.getBoundingClientRect()]);
       for (const [element, box] of boxes) {
         if (box.left < outer.left - 0.5 || box.right > outer.right + 0.5) problems.push(name(element) + " leaves the bar");
         const style = getComputedStyle(element);
         if (element.scrollWidth > element.clientWidth + 0.5 && !(style.textOverflow === "ellipsis" && style.overflowX === "hidden")) {
           problems.push(name(element) + " is cut without an ellipsis");
         }
       }
       for (const group of bar.querySelectorAll(".status-group")) {
         if (group.getClientRects().length > 0 && group.scrollWidth > group.clientWidth + 0.5) problems.push(group.className + " runs over");
       }
       for (let i = 0; i < boxes.length; i++) {
         for (let j = i + 1; j < boxes.length; j++) {
           const [a, ra] = boxes[i];
           const [b, rb] = boxes[j];
           if (a.contains(b) || b.contains(a)) continue;
           if (Math.min(ra.right, rb.right) - Math.max(ra.left, rb.left) > 0.5) problems.push(name(a) + " overlaps " + name(b));
         }
       }
       results.push({ width: innerWidth, locale, problems });
     }
     document.querySelector('[data-locale-option="fr"]').click();
     return results;`,
    STATUS_TEXTS,
  )) as Overlap[];
}

interface CutText {
  width: number;
  locale: string;
  text: string;
  box: number;
  content: number;
}

// Counts a writer meets: a short text, a novel, a 10 MB file and the ten-million ceiling.
const COUNTS = [
  [11, 56, 3],
  [157500, 882637, 4752],
  [1890000, 10000000, 200000],
  [10000000, 10000000, 10000000],
] as const;

/**
 * Writes each case's counts and a last-save time as the page writes them, in each language,
 * and lists those of them whose text is wider than their box or that leave the bar.
 */
async function cutCountsAndTime(app: App): Promise<CutText[]> {
  return (await app.driver.executeScript(
    `const [counts, texts] = arguments;
     const results = [];
     const tags = { fr: "fr-CA", en: "en-CA" };
     for (const [locale, t] of Object.entries(texts)) {
       document.querySelector('[data-locale-option="' + locale + '"]').click();
       const format = (n) => new Intl.NumberFormat(tags[locale]).format(n).replace(/\u202f/g, "\u00a0");
       for (const [words, characters, lines] of counts) {
         document.querySelector("[data-word-count]").textContent = format(words) + " " + t.words;
         document.querySelector("[data-character-count]").textContent = format(characters) + " " + t.characters;
         document.querySelector("[data-line-count]").textContent = format(lines) + " " + t.lines;
         document.querySelector("[data-last-save-time]").textContent = t.lastSave;
         for (const selector of ["[data-word-count]", "[data-character-count]", "[data-line-count]", "[data-last-save-time]"]) {
           const element = document.querySelector(selector);
           const box = element.getBoundingClientRect().width;
           // The narrower widths show no time; it is then a 1 px box for assistive technologies only.
           if (selector === "[data-last-save-time]" && box <= 1) continue;
           const range = document.createRange();
           range.selectNodeContents(element);
           const content = range.getBoundingClientRect().width;
           const bar = document.querySelector(".statusbar").getBoundingClientRect();
           const inside = element.getBoundingClientRect().right <= bar.right + 0.5;
           if (content > box + 0.5 || element.scrollWidth > element.clientWidth + 0.5 || !inside) {
             results.push({ width: innerWidth, locale, text: element.textContent, box, content });
           }
         }
       }
     }
     document.querySelector('[data-locale-option="fr"]').click();
     return results;`,
    COUNTS,
    STATUS_TEXTS,
  )) as CutText[];
}

/** What the left panel draws where its scrolling list meets the fixed footer below it. */
async function leftPanelFooter(app: App): Promise<{ scrollBottom: number; footerTop: number; line: string; lineWidth: number; panel: string; scrolls: boolean }> {
  return (await app.driver.executeScript(`
    const scroll = document.querySelector(".left-panel .sidebar-scroll");
    const footer = [...document.querySelectorAll(".left-panel .sidebar-scroll ~ button")].find((element) => element.getClientRects().length > 0);
    const style = getComputedStyle(scroll);
    return {
      scrollBottom: scroll.getBoundingClientRect().bottom,
      footerTop: footer.getBoundingClientRect().top - parseFloat(getComputedStyle(footer).marginTop),
      line: style.borderBottomColor,
      lineWidth: parseFloat(style.borderBottomWidth),
      panel: getComputedStyle(document.querySelector(".left-panel")).backgroundColor,
      scrolls: scroll.scrollHeight > scroll.clientHeight,
    };`)) as { scrollBottom: number; footerTop: number; line: string; lineWidth: number; panel: string; scrolls: boolean };
}

describe("texts of the status bar and the left panel at every width", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch({ width: 1280, height: 640, readySelector: ".app-shell" });
    // Library rows fill the left panel's list, so that it scrolls at every height.
    for (const title of ["Premier", "Deuxième", "Troisième"]) {
      await app.invoke("create_library_document", { request: { title, content: title, templateType: null } });
    }
    await app.driver.navigate().refresh();
    await showEditorWithNewDocument(app);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("never overlaps or cuts a text of the status bar, in either language", async () => {
    const problems: Overlap[] = [];
    const widths = new Set<number>();
    for (const width of [1600, 1360, 1281, 1181, 1180, 1100, 960, 951, 950, 880, 801, 800, 760, 701, 700, 640]) {
      await app.driver.manage().window().setRect({ width, height: 640 });
      await settle(app);
      if (width === 960) {
        // At the default size the texts of a new document are shown whole.
        const cut = await app.driver.executeScript(`
          return [...document.querySelectorAll(".statusbar .status-group > span")]
            .filter((element) => element.getClientRects().length > 0 && element.scrollWidth > element.clientWidth)
            .map((element) => element.textContent);`);
        expect(cut).toEqual([]);
      }
      for (const result of await statusBarProblems(app)) {
        widths.add(result.width);
        if (result.problems.length > 0) problems.push(result);
      }
      if (width === 960) await app.screenshot("layout-status-bar-960");
    }
    // The window may refuse the smallest widths; enough of them must have been reached.
    expect(widths.size).toBeGreaterThanOrEqual(12);
    expect(problems).toEqual([]);
  });

  it("shows the counts and the last-save time whole from the default width up, in either language", async () => {
    const cut: CutText[] = [];
    for (const width of [960, 1024, 1100, 1180, 1181, 1280, 1359, 1360, 1600]) {
      await app.driver.manage().window().setRect({ width, height: 640 });
      await settle(app);
      cut.push(...(await cutCountsAndTime(app)));
    }
    expect(cut).toEqual([]);
  });

  it.each([
    [960, 640],
    [1200, 760],
    [1280, 540],
  ])("ends the left panel's list with a line where the footer begins at %i × %i", async (width, height) => {
    await app.driver.manage().window().setRect({ width, height });
    await settle(app);
    const footer = await leftPanelFooter(app);
    expect(footer.scrolls).toBe(true);
    expect(footer.scrollBottom).toBeCloseTo(footer.footerTop, 0);
    expect(footer.lineWidth).toBeGreaterThanOrEqual(1);
    expect(footer.line).not.toBe(footer.panel);
    await app.screenshot(`layout-left-panel-${width}x${height}`);
  });
});
