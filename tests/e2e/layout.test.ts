// The page layout in the real webview: panel geometry, the logo of each theme, the narrow
// layout's drawers, the left panel's list at every height, and screenshots for a person to
// look at (the status bar's texts are status-bar.test.ts's). The checks are made with the
// editor on screen, where a new blank document puts it.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type App, launch, settle, showEditorWithNewDocument } from "./harness";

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

describe("the left panel at every height", () => {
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
