import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { AppDialog } from "../shell/app-dialog";
import { setLocale } from "../shell/locale";
import { applyTheme } from "../shell/theme";
import { WritingSettingsPanel } from "./writing-preferences-panel";
import { WRITING_PREFERENCES_KEY, WritingPreferencesStore } from "./writing-preferences-store";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
let answer: string;
const dialog = { show: vi.fn(async () => answer) } as unknown as AppDialog;

/** The measurement of the chosen font that the last `start` waits for (after the first frame). */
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
    // Before the first frame the font is not measured yet: its own family, which names the
    // fallback next, and no status.
    expect(rootProperty("--writing-font-family")).toBe("Literata, Georgia, serif");
    expect(find("[data-panel-font-status]").textContent).toBe("");
    await measured;
    expect(rootProperty("--writing-font-family")).toBe("Georgia, serif");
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

  it("uses an installed font's own family", async () => {
    // A fake canvas on which only Literata changes the measured width.
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement) {
      const context = { font: "", measureText: (text: string) => ({ width: text.length * (context.font.includes("Literata") ? 11 : 10) }) };
      return context as unknown as CanvasRenderingContext2D;
    } as never);
    start();
    await measured;
    expect(rootProperty("--writing-font-family")).toBe("Literata, Georgia, serif");
    expect(find("[data-panel-font-status]").textContent).toBe("Police disponible");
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
    expect(rootProperty("--writing-font-family")).toBe('"Courier New", monospace');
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
