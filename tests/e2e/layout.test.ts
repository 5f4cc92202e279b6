// The page layout in the real webview: panel geometry, the logo of each theme, the narrow
// layout's drawers, and screenshots for a person to look at. The checks are made with the
// editor on screen, where a new blank document puts it.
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
