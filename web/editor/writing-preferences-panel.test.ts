import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppDialog } from "../shell/app-dialog";
import { setLocale } from "../shell/locale";
import { applyTheme } from "../shell/theme";
import { fontCatalogue } from "./writing-preferences";
import { WritingSettingsPanel } from "./writing-preferences-panel";
import { WRITING_PREFERENCES_KEY, WritingPreferencesStore } from "./writing-preferences-store";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
let answer: string;
const dialog = { show: vi.fn(async () => answer) } as unknown as AppDialog;

/** The measurement of the chosen font that the last `start` waits for. */
let measured: Promise<void> = Promise.resolve();

function start(): WritingSettingsPanel {
  const panel = new WritingSettingsPanel(new WritingPreferencesStore(), dialog, app);
  measured = panel.initialize();
  return panel;
}
const find = <T extends HTMLElement>(selector: string) => app.querySelector<T>(selector)!;
const rootProperty = (name: string) => document.documentElement.style.getPropertyValue(name);
const click = (selector: string, times = 1) => {
  for (let i = 0; i < times; i += 1) find(selector).click();
};
const stored = () => JSON.parse(localStorage.getItem(WRITING_PREFERENCES_KEY) ?? "null");

beforeEach(() => {
  document.documentElement.removeAttribute("style");
  document.documentElement.setAttribute("data-theme", "nuit");
  app = mountLayoutParts(".topbar", ".writing-settings-card", "[data-app-dialog]");
  answer = "cancel";
});

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("first start", () => {
  it("applies the defaults with the fallback font and stores nothing", async () => {
    start();
    // While the shipped font's file is fetched: its own family, which names the fallback
    // next, and no status; the start view waits for the fetch.
    expect(rootProperty("--writing-font-family")).toBe('Literata, Georgia, "Noto Serif", serif');
    expect(find("[data-panel-font-status]").textContent).toBe("");
    await measured;
    // No font loading and no drawing context here: the fallback, named by its first face.
    expect(rootProperty("--writing-font-family")).toBe('Georgia, "Noto Serif", serif');
    expect(rootProperty("--writing-font-size")).toBe("18px");
    expect(rootProperty("--writing-line-height")).toBe("1.7");
    expect(rootProperty("--writing-reading-width")).toBe("680px");
    expect(rootProperty("--writing-text-color")).toBe("var(--color-reading-classic)");
    expect(find("[data-panel-font-status]").textContent).toBe("Police de repli : Georgia");
    expect(find("[data-panel-font-size]").textContent).toBe("18 px");
    expect(find("[data-panel-line-height]").textContent).toBe("1,7");
    expect(find("[data-panel-writing-width]").textContent).toBe("680 px");
    expect(find<HTMLSelectElement>("[data-panel-writing-font]").value).toBe("literata");
    expect(find("[data-panel-writing-font-size]").style.getPropertyValue("--range-progress")).toBe(`${(4 / 14) * 100}%`);
    expect(localStorage.getItem(WRITING_PREFERENCES_KEY)).toBeNull();
  });

  it("groups the fonts by category with translated labels", () => {
    setLocale("en");
    const groups = Array.from(app.querySelectorAll<HTMLOptGroupElement>("[data-panel-writing-font] optgroup"));
    expect(groups.map((group) => group.label)).toEqual(["Narration", "Manuscript", "Documentation", "Development", "Composition"]);
    expect(groups[3].querySelectorAll("option")).toHaveLength(3);
    expect(app.querySelectorAll("[data-panel-writing-font] option")).toHaveLength(15);
  });
});

describe("controls", () => {
  it("steps the line spacing to 2,0 and then disables +", () => {
    start();
    click("[data-panel-line-height-increase]", 3);
    expect(find("[data-panel-line-height]").textContent).toBe("2,0");
    expect(find<HTMLButtonElement>("[data-panel-line-height-increase]").disabled).toBe(true);
    expect(stored().lineHeight).toBe(2);
  });

  it("never goes below the smallest size", () => {
    localStorage.setItem(WRITING_PREFERENCES_KEY, '{"fontSize":15}');
    start();
    click("[data-panel-font-decrease]");
    expect(find<HTMLButtonElement>("[data-panel-font-decrease]").disabled).toBe(true);
    click("[data-panel-font-decrease]");
    expect(rootProperty("--writing-font-size")).toBe("14px");
  });

  it("stores each slider step and the chosen font", () => {
    start();
    const size = find<HTMLInputElement>("[data-panel-writing-font-size]");
    size.value = "24";
    size.dispatchEvent(new Event("input"));
    const width = find<HTMLInputElement>("[data-panel-writing-width-range]");
    width.value = "3";
    width.dispatchEvent(new Event("input"));
    const font = find<HTMLSelectElement>("[data-panel-writing-font]");
    font.value = "fira-code";
    font.dispatchEvent(new Event("change"));
    expect(stored()).toEqual({ fontId: "fira-code", fontSize: 24, lineHeight: 1.7, readingWidth: "very-wide", palettes: { nuit: "classic", aube: "anthracite" } });
    expect(rootProperty("--writing-font-family")).toBe('"Liberation Mono", "Courier New", "DejaVu Sans Mono", monospace');
    expect(find<HTMLButtonElement>("[data-panel-width-increase]").disabled).toBe(true);
  });

  it("gives each slider the value its output shows, for assistive technologies", () => {
    const valueTexts = () =>
      ["[data-panel-writing-font-size]", "[data-panel-writing-line-height]", "[data-panel-writing-width-range]"].map((selector) =>
        find(selector).getAttribute("aria-valuetext"),
      );
    start();
    expect(valueTexts()).toEqual(["18 px", "1,7", "680 px"]);
    const width = find<HTMLInputElement>("[data-panel-writing-width-range]");
    width.value = "3";
    width.dispatchEvent(new Event("input"));
    click("[data-panel-font-increase]");
    expect(valueTexts()).toEqual(["19 px", "1,7", "920 px"]);
    setLocale("en");
    expect(valueTexts()).toEqual(["19 px", "1.7", "920 px"]);
  });

  it("follows the theme with its own colour, shows only its swatches and writes nothing", () => {
    start();
    click('[data-panel-writing-palette="ivory"]');
    localStorage.removeItem(WRITING_PREFERENCES_KEY);
    applyTheme("aube");
    expect(rootProperty("--writing-text-color")).toBe("var(--color-reading-anthracite)");
    expect(find('[data-panel-palette-group="nuit"]').hidden).toBe(true);
    expect(find('[data-panel-palette-group="aube"]').hidden).toBe(false);
    expect(find('[data-panel-writing-palette="anthracite"]').getAttribute("aria-pressed")).toBe("true");
    expect(find('[data-panel-writing-palette="ivory"]').getAttribute("aria-pressed")).toBe("false");
    expect(localStorage.getItem(WRITING_PREFERENCES_KEY)).toBeNull();
    applyTheme("nuit");
    expect(rootProperty("--writing-text-color")).toBe("var(--color-reading-ivory)");
  });

  it("formats the line spacing in the new language", async () => {
    start();
    await measured;
    setLocale("en");
    expect(find("[data-panel-line-height]").textContent).toBe("1.7");
    expect(find("[data-panel-font-status]").textContent).toBe("Fallback font: Georgia");
    expect(find('[data-panel-writing-palette="light-blue"]').getAttribute("aria-label")).toBe("Very light blue");
  });
});

/**
 * A fake system for the font checks: the faces it has (the generic families' own faces
 * always), a canvas that draws each face at a width of its own, and a font loader that
 * fetches the shipped files with the given outcome.
 */
function fakeFonts(installed: string[], files: "load" | "fail" = "load", generics = GENERIC_FACES) {
  const faces = new Set([...installed, ...Object.values(generics)]);
  const measured: string[] = [];
  const drawnFace = (font: string) => {
    const names = font.replace(/^72px /, "").split(/,\s*/).map((name) => name.replace(/"/g, ""));
    measured.push(names[0]);
    const face = names.find((name) => faces.has(name) || name in generics)!;
    return generics[face] ?? face;
  };
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
    // Monospaced faces are all as wide; their heights differ.
    const context = {
      font: "",
      measureText: (text: string) => {
        const face = drawnFace(context.font);
        const code = [...face].reduce((sum, c) => sum + c.charCodeAt(0), 0);
        return { width: text.length * (face.includes("Mono") ? 600 : code), actualBoundingBoxAscent: code % 97, actualBoundingBoxDescent: 1 };
      },
    };
    return context as unknown as CanvasRenderingContext2D;
  } as never);
  const load = vi.fn(async (_font: string) => {
    if (files === "fail") throw new DOMException("network", "NetworkError");
    return [{ status: "loaded" }];
  });
  Object.defineProperty(document, "fonts", { configurable: true, value: { load } });
  return { measured, load };
}
const GENERIC_FACES: Record<string, string> = { serif: "Noto Serif", "sans-serif": "Noto Sans", monospace: "DejaVu Sans Mono" };
const SYSTEM_FONTS = fontCatalogue.filter((font) => !font.shipped);

describe("fonts", () => {
  afterEach(() => {
    Reflect.deleteProperty(document, "fonts");
  });

  it.each([
    ["a shipped font whose file loads", "literata", [], "load", GENERIC_FACES, 'Literata, Georgia, "Noto Serif", serif', "Police disponible"],
    ["a shipped font whose file fails", "literata", [], "fail", GENERIC_FACES, 'Georgia, "Noto Serif", serif', "Police de repli : Noto Serif"],
    ["the stand-in of a Windows face", "lora", ["Caladea"], "fail", GENERIC_FACES, 'Caladea, Cambria, "Noto Serif", serif', "Police de repli : Caladea"],
    ["a Windows face that is there", "cormorant-garamond", ["Georgia"], "fail", GENERIC_FACES, 'Georgia, "Noto Serif", serif', "Police de repli : Georgia"],
    ["a missing system font", "fira-code", ["Liberation Mono"], "load", GENERIC_FACES, '"Liberation Mono", "Courier New", "DejaVu Sans Mono", monospace', "Police de repli : Liberation Mono"],
    ["a monospaced font as wide as the generic one", "jetbrains-mono", ["JetBrains Mono"], "load", GENERIC_FACES, '"JetBrains Mono", "Cascadia Code", "DejaVu Sans Mono", monospace', "Police disponible"],
    ["an installed system font", "inter", ["Inter"], "load", GENERIC_FACES, 'Inter, "Segoe UI", "Noto Sans", sans-serif', "Police disponible"],
    ["the face the generic family draws", "noto-sans", [], "load", GENERIC_FACES, '"Noto Sans", Verdana, "DejaVu Sans", sans-serif', "Police disponible"],
    ["no fallback face at all", "eb-garamond", [], "load", { ...GENERIC_FACES, serif: "Other Serif" }, '"Palatino Linotype", "Noto Serif", serif', "Police de repli : serif"],
  ] as const)("%s", async (_case, fontId, installed, files, generics, family, status) => {
    localStorage.setItem(WRITING_PREFERENCES_KEY, JSON.stringify({ fontId }));
    fakeFonts([...installed], files, generics);
    start();
    await measured;
    expect(rootProperty("--writing-font-family")).toBe(family);
    expect(find("[data-panel-writing-font]").style.fontFamily).toBe(family);
    expect(find("[data-panel-font-status]").textContent).toBe(status);
    // Whatever the font, nothing is shown to the user and nothing is written.
    expect(dialog.show).not.toHaveBeenCalled();
    expect(localStorage.getItem(WRITING_PREFERENCES_KEY)).toBe(JSON.stringify({ fontId }));
  });

  it("fetches a shipped font only when chosen and never measures one", async () => {
    const { measured: names, load } = fakeFonts([]);
    start();
    await measured;
    // Every installed font is measured in the background; no shipped one is, as measuring
    // would fetch its file.
    await vi.waitFor(() => expect(new Set(names)).toEqual(new Set([...SYSTEM_FONTS.map((font) => font.name), ...Object.keys(GENERIC_FACES)])), {
      timeout: 10_000,
    });
    expect(load.mock.calls).toEqual([["16px Literata"]]);
    const select = find<HTMLSelectElement>("[data-panel-writing-font]");
    select.value = "source-serif-4";
    select.dispatchEvent(new Event("change"));
    expect(find("[data-panel-font-status]").textContent).toBe("");
    await vi.waitFor(() => expect(find("[data-panel-font-status]").textContent).toBe("Police disponible"), { timeout: 10_000 });
    expect(load.mock.calls).toEqual([["16px Literata"], ['16px "Source Serif 4"']]);
    expect(rootProperty("--writing-font-family")).toBe('"Source Serif 4", Caladea, Cambria, "Noto Serif", serif');
  });
});

describe("reset", () => {
  it.each([
    ["cancel", 22],
    ["reset", 18],
  ])("answered %s", async (given, size) => {
    localStorage.setItem(WRITING_PREFERENCES_KEY, '{"fontSize":22}');
    const panel = start();
    answer = given;
    await panel.reset();
    expect(rootProperty("--writing-font-size")).toBe(`${size}px`);
    expect(localStorage.getItem(WRITING_PREFERENCES_KEY) === null).toBe(given === "reset");
  });
});

describe("missing elements", () => {
  it.each(["[data-panel-writing-font]", "[data-panel-writing-reset]", "[data-panel-font-increase]"])("%s stops start-up", (selector) => {
    app.querySelector(selector)!.remove();
    expect(() => start()).toThrow(`Élément de réglage d’écriture introuvable : ${selector}`);
  });
});
