// The writing fonts in the real webview, with the fonts that scripts/install-deps installs
// and no others (scripts/test-environment):
// each of the fifteen draws in its own face once chosen, a shipped font is fetched only when
// chosen, and a font that cannot be drawn names the face that is drawn instead.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { By } from "selenium-webdriver";
import { fontCatalogue, type WritingFont } from "../../web/editor/writing-preferences";
import { cssFamilyName } from "../../web/shell/faces";
import { type App, launch, makeDirs } from "./harness";

const SAMPLE = "Talvo 012345 — Écrire avec grâce, mmmmlliWW";

/** Width and heights of the sample set in 72px of `family`, once the faces it names are loaded. */
async function measure(app: App, family: string): Promise<number[]> {
  const result = await app.driver.executeAsyncScript(
    `const [family, sample, done] = arguments;
     document.fonts.load("72px " + family, sample).then(() => {
       const context = document.createElement("canvas").getContext("2d");
       context.font = "72px " + family;
       const metrics = context.measureText(sample);
       done([metrics.width, metrics.actualBoundingBoxAscent, metrics.actualBoundingBoxDescent]);
     }, (error) => done(String(error)));`,
    family,
    SAMPLE,
  );
  if (!Array.isArray(result)) throw new Error(`measuring ${family}: ${String(result)}`);
  return result as number[];
}

const differ = (a: number[], b: number[]) => a.some((value, index) => Math.abs(value - b[index]) > 0.1);

/** The families whose shipped faces have been fetched. */
async function fetchedFamilies(app: App): Promise<string[]> {
  const families = (await app.driver.executeScript(
    `return [...document.fonts].filter((face) => face.status !== "unloaded").map((face) => face.family.replace(/"/g, ""));`,
  )) as string[];
  return [...new Set(families)].sort();
}

async function choose(app: App, font: WritingFont): Promise<void> {
  await app.driver.findElement(By.css(`[data-panel-writing-font] option[value="${font.id}"]`)).click();
}

async function status(app: App, expected: (text: string) => boolean): Promise<string> {
  let text = "";
  await app.driver.wait(
    async () => {
      text = (await app.driver.executeScript(`return document.querySelector("[data-panel-font-status]").textContent`)) as string;
      return expected(text);
    },
    15000,
    "the font status never settled",
  );
  return text;
}

const editorFamily = (app: App) =>
  app.driver.executeScript(`return getComputedStyle(document.querySelector("[data-document-editor]")).fontFamily`) as Promise<string>;

describe("the fifteen writing fonts", () => {
  let app: App;
  beforeAll(async () => {
    app = await launch({ readySelector: "[data-panel-writing-font]" });
  });
  afterAll(async () => {
    await app?.close();
  });

  it("fetches only the default font at start-up", async () => {
    await status(app, (text) => text !== "");
    expect(await fetchedFamilies(app)).toEqual(["Literata"]);
  });

  it.each([
    // Windows' faces and `system-ui` (a face this WebKit looks up in vain) are not drawn here.
    ["--font-ui", '"Segoe UI Variable", "Segoe UI", system-ui, sans-serif', "sans-serif"],
    // Times New Roman is drawn here in the face fontconfig binds to it; Georgia is missing.
    ["--font-editor", 'Georgia, "Times New Roman", serif', '"Times New Roman", serif'],
    ["--font-code", 'ui-monospace, "Cascadia Code", monospace', "monospace"],
  ])("draws %s in the face its designed list draws, naming only faces drawn here", async (token, designed, here) => {
    const list = await app.driver.executeScript(`return getComputedStyle(document.documentElement).getPropertyValue("${token}").trim()`);
    expect(list).toBe(here);
    expect(differ(await measure(app, here), await measure(app, designed))).toBe(false);
  });

  it("draws each font in its own face once chosen, fetching only those chosen", async () => {
    expect(fontCatalogue).toHaveLength(15);
    const chosen = new Set(["Literata"]);
    for (const font of fontCatalogue) {
      await choose(app, font);
      chosen.add(font.name);
      expect(await status(app, (text) => text !== ""), font.name).toBe("Police disponible");
      expect(await editorFamily(app)).toBe(font.family);
      const own = await measure(app, `${cssFamilyName(font.name)}, ${font.genericFamily}`);
      // The face differs from what it drew in its absence, and from its generic family,
      // except Noto Sans, which Debian's generic sans-serif family itself draws.
      expect(differ(own, await measure(app, font.fallbackFamily)), `${font.name} against its fallback`).toBe(true);
      expect(differ(own, await measure(app, font.genericFamily)), `${font.name} against ${font.genericFamily}`).toBe(font.id !== "noto-sans");
      const shippedChosen = fontCatalogue.filter((entry) => entry.shipped && chosen.has(entry.name)).map((entry) => entry.name);
      expect(await fetchedFamilies(app)).toEqual(shippedChosen.sort());
    }
  });
});

describe("a font the system lacks", () => {
  let app: App;
  const dirs = makeDirs();
  // The tests' fonts less the chosen fonts themselves: what a machine without their
  // packages draws.
  const missing = ["EB Garamond", "Inter", "Fira Code"];
  beforeAll(async () => {
    const tests = process.env.FONTCONFIG_FILE;
    if (!tests) throw new Error("FONTCONFIG_FILE names no fontconfig of the tests' own (vitest.e2e.config.ts sets it)");
    const config = join(dirs.root, "fonts.conf");
    writeFileSync(
      config,
      `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include>${tests}</include>
  <selectfont><rejectfont>${missing.map((family) => `<pattern><patelt name="family"><string>${family}</string></patelt></pattern>`).join("")}</rejectfont></selectfont>
</fontconfig>
`,
    );
    app = await launch({ dirs, env: { FONTCONFIG_FILE: config }, readySelector: "[data-panel-writing-font]" });
  });
  afterAll(async () => {
    await app?.close();
  });

  it.each([
    ["eb-garamond", "Noto Serif"],
    ["inter", "Noto Sans"],
    ["fira-code", "Liberation Mono"],
  ])("%s names %s, the face drawn in its place", async (id, face) => {
    const font = fontCatalogue.find((entry) => entry.id === id)!;
    await choose(app, font);
    expect(await status(app, (text) => text.startsWith("Police de repli"))).toBe(`Police de repli : ${face}`);
    const family = await editorFamily(app);
    expect(family).toBe(font.fallbackFamily);
    expect(differ(await measure(app, family), await measure(app, `${cssFamilyName(face)}, ${font.genericFamily}`))).toBe(false);
  });
});
