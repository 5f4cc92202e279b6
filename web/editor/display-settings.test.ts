import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLocale } from "../shell/locale";
import { DISPLAY_PREFERENCES_KEY, DisplayPreferencesStore } from "./display-preferences-store";
import { DisplaySettingsController } from "./display-settings";
import { DocumentStore } from "./document-store";
import { FocusModeController } from "./focus-mode";
import { mountLayoutParts } from "../app/layout-fixture";

let app: HTMLElement;
const find = <T extends HTMLElement>(selector: string) => app.querySelector<T>(selector)!;

beforeEach(() => {
  app = mountLayoutParts(".workspace", ".statusbar", ".display-card", ".focus-card");
});

describe("DisplayPreferencesStore", () => {
  const all = { wordCount: true, characterCount: true, lineCount: true, markdownPreview: false };
  it.each<[string, string | null, object]>([
    ["nothing stored", null, all],
    ["not JSON", "{", all],
    ["only the preview", '{"markdownPreview":true}', { ...all, markdownPreview: true }],
    ["non-boolean fields", '{"wordCount":"false","lineCount":0,"characterCount":false}', { ...all, characterCount: false }],
    ["a list", "[false]", all],
  ])("%s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(DISPLAY_PREFERENCES_KEY, stored);
    expect(new DisplayPreferencesStore().load()).toEqual(expected);
  });
});

describe("DisplaySettingsController", () => {
  function start(documents = new DocumentStore()) {
    const controller = new DisplaySettingsController(new DisplayPreferencesStore(), documents, app);
    controller.initialize();
    return { controller, documents };
  }

  it("first start shows the editor and every counter, focuses it once the page is shown, and stores nothing", async () => {
    let show = () => {};
    const shown = new Promise<void>((resolve) => (show = resolve));
    new DisplaySettingsController(new DisplayPreferencesStore(), new DocumentStore(), app).initialize(shown);
    expect(find("[data-document-editor]").hidden).toBe(false);
    expect(find("[data-markdown-preview]").hidden).toBe(true);
    for (const counter of ["[data-word-count]", "[data-character-count]", "[data-line-count]"]) expect(find(counter).hidden).toBe(false);
    expect(document.activeElement).not.toBe(find("[data-document-editor]"));
    show();
    await shown;
    expect(document.activeElement).toBe(find("[data-document-editor]"));
    expect(localStorage.getItem(DISPLAY_PREFERENCES_KEY)).toBeNull();
  });

  it("hides one counter and stores the whole record", () => {
    start();
    find('[data-display-setting="characterCount"]').click();
    expect(find("[data-character-count]").hidden).toBe(true);
    expect(find("[data-word-count]").hidden).toBe(false);
    expect(find('[data-display-setting="characterCount"]').getAttribute("aria-checked")).toBe("false");
    expect(localStorage.getItem(DISPLAY_PREFERENCES_KEY)).toBe('{"wordCount":true,"characterCount":false,"lineCount":true,"markdownPreview":false}');
  });

  it("with the preview on, renders every change of the document; off again, focuses the editor", () => {
    localStorage.setItem(DISPLAY_PREFERENCES_KEY, '{"markdownPreview":true}');
    const { documents } = start();
    const preview = find("[data-markdown-preview]");
    expect(find("[data-document-editor]").hidden).toBe(true);
    expect(preview.querySelector(".markdown-preview-empty")).not.toBeNull();
    documents.updateContent("# Titre");
    expect(preview.innerHTML).toBe("<h1>Titre</h1>");
    find('[data-display-setting="markdownPreview"]').click();
    expect(preview.hidden).toBe(true);
    expect(document.activeElement).toBe(find("[data-document-editor]"));
    documents.updateContent("# Autre");
    expect(preview.innerHTML).toBe("<h1>Titre</h1>");
  });

  it("re-renders the empty preview in the new language", () => {
    localStorage.setItem(DISPLAY_PREFERENCES_KEY, '{"markdownPreview":true}');
    start();
    setLocale("en");
    expect(find("[data-markdown-preview]").textContent).toBe("The preview will appear here once the document contains text.");
    setLocale("fr");
  });

  it("needs the text area and the preview", () => {
    find("[data-markdown-preview]").remove();
    expect(() => start()).toThrow("Élément d’affichage introuvable : [data-markdown-preview]");
  });
});

describe("FocusModeController", () => {
  function start() {
    const focus = new FocusModeController(app);
    focus.initialize();
    return focus;
  }

  it("enters with the toggle, announces it, focuses the editor and relabels the toggle", () => {
    start();
    const changes: unknown[] = [];
    document.addEventListener("talvo:focus-change", (event) => changes.push((event as CustomEvent).detail));
    find("[data-focus-mode-toggle]").click();
    expect(find(".app-shell").classList.contains("is-focus-mode")).toBe(true);
    expect(changes).toEqual([{ active: true }]);
    expect(document.activeElement).toBe(find("[data-document-editor]"));
    expect(find("[data-focus-mode-toggle]").getAttribute("aria-pressed")).toBe("true");
    expect(find("[data-focus-mode-toggle]").getAttribute("aria-label")).toBe("Quitter le mode concentration");
    expect(find("[data-focus-mode-label]").textContent).toBe("Quitter");
    find("[data-focus-mode-toggle]").click();
    expect(changes).toEqual([{ active: true }, { active: false }]);
  });

  it("leaves with Escape and focuses the toggle; Escape outside focus mode is left alone", () => {
    start();
    const outside = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
    document.dispatchEvent(outside);
    expect(outside.defaultPrevented).toBe(false);
    find("[data-focus-mode-toggle]").click();
    const escape = new KeyboardEvent("keydown", { key: "Escape", cancelable: true, bubbles: true });
    document.body.dispatchEvent(escape);
    expect(escape.defaultPrevented).toBe(true);
    expect(find(".app-shell").classList.contains("is-focus-mode")).toBe(false);
    expect(document.activeElement).toBe(find("[data-focus-mode-toggle]"));
  });

  it("focuses nothing when the preview hides the editor", () => {
    start();
    find("[data-document-editor]").hidden = true;
    const before = document.activeElement;
    find("[data-focus-mode-toggle]").click();
    expect(document.activeElement).toBe(before);
    find("[data-focus-mode-toggle]").click();
  });

  it("relabels on a language switch without changing the mode", () => {
    start();
    const spy = vi.fn();
    document.addEventListener("talvo:focus-change", spy);
    setLocale("en");
    expect(find("[data-focus-mode-label]").textContent).toBe("Enable");
    expect(find("[data-focus-mode-toggle]").getAttribute("aria-label")).toBe("Enable focus mode");
    expect(spy).not.toHaveBeenCalled();
    setLocale("fr");
  });
});
