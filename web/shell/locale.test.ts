import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  applyTranslations,
  currentLocale,
  localeTag,
  onLocaleChange,
  setLocale,
  translate,
} from "./locale";
import { stringsEn, stringsFr } from "./strings";

const NBSP = "\u00a0";

beforeEach(() => {
  localStorage.clear();
  setLocale("fr");
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("string tables", () => {
  it("hold the same 269 keys in both languages", () => {
    expect(Object.keys(stringsFr)).toHaveLength(269);
    expect(Object.keys(stringsEn).sort()).toEqual(Object.keys(stringsFr).sort());
  });

  it("use typographic apostrophes and never name the Windows file explorer", () => {
    for (const text of [...Object.values(stringsFr), ...Object.values(stringsEn)]) {
      expect(text).not.toContain("'");
      expect(text).not.toMatch(/Explorateur|File Explorer/);
    }
  });

  it("name the running system in the feedback mail", () => {
    setLocale("en");
    expect(translate("feedback.emailWindowsVersion", { os: "linux", arch: "x86_64" })).toBe("System: linux (x86_64)");
  });
});

describe("translate", () => {
  it.each([
    ["fr", "editor.words", { count: 1 }, "1 mot"],
    ["en", "editor.words", { count: 1 }, "1 word"],
    ["fr", "editor.words", { count: 0 }, "0 mots"],
    ["en", "editor.words", { count: 0 }, "0 words"],
    ["fr", "editor.words", { count: 1234 }, `1${NBSP}234 mots`],
    ["en", "editor.words", { count: 1234 }, "1,234 words"],
    ["fr", "editor.words", { count: 2.5 }, "2,5 mots"],
    ["en", "editor.lines", { count: 1234567.5 }, "1,234,567.5 lines"],
    ["fr", "editor.words", {}, "{count} mots"],
    ["fr", "editor.words", { count: "1" }, "1 mots"],
    ["fr", "export.created", { name: "Notes.pdf" }, "Copie créée : Notes.pdf"],
    ["en", "export.created", { name: "Notes.pdf" }, "Copy created: Notes.pdf"],
    ["fr", "export.created", { name: null }, "Copie créée : {name}"],
    ["fr", "export.created", {}, "Copie créée : {name}"],
    ["fr", "export.created", { name: 0 }, "Copie créée : 0"],
    ["fr", "export.created", { name: "" }, "Copie créée : "],
    ["fr", "about.version", { version: 1234 }, "Version : 1234"],
    ["en", "rename.confirmMessage", { previous: "a.md", name: "b.md" }, "“a.md” will become “b.md” in the same folder."],
    ["fr", "no.such.key", {}, "no.such.key"],
    ["en", "common.understood", {}, "Got it"],
  ] as const)("%s %s %j → %s", (locale, key, values, expected) => {
    setLocale(locale);
    expect(translate(key, values)).toBe(expected);
  });

  it("falls back to French when the English table lacks a key", () => {
    setLocale("en");
    const table = stringsEn as Record<string, string>;
    const saved = table["common.close"];
    delete table["common.close"];
    try {
      expect(translate("common.close")).toBe("Fermer");
    } finally {
      table["common.close"] = saved;
    }
  });

  it("does not take names inherited from Object for keys", () => {
    expect(translate("toString")).toBe("toString");
    expect(translate("constructor")).toBe("constructor");
  });
});

describe("setLocale", () => {
  it.each([
    ["en", "en", "en-CA"],
    ["EN", "fr", "fr-CA"],
    ["de", "fr", "fr-CA"],
    [undefined, "fr", "fr-CA"],
  ])("%s selects %s", (requested, locale, tag) => {
    setLocale(requested);
    expect(currentLocale()).toBe(locale);
    expect(localeTag()).toBe(tag);
    expect(localStorage.getItem("talvo.locale.v1")).toBe(locale);
  });

  it("re-translates, calls subscribers in order and announces, even when nothing changes", () => {
    document.body.innerHTML = '<p data-i18n="common.close">x</p>';
    const calls: string[] = [];
    const first = (locale: string) => calls.push(`first:${locale}`);
    const offFirst = onLocaleChange(first);
    onLocaleChange(first);
    const offSecond = onLocaleChange((locale) => calls.push(`second:${locale}`));
    const events: unknown[] = [];
    const listener = (event: Event) => events.push((event as CustomEvent).detail);
    document.addEventListener("talvo:locale-change", listener);

    setLocale("fr");
    expect(document.querySelector("p")?.textContent).toBe("Fermer");
    expect(calls).toEqual(["first:fr", "second:fr"]);
    expect(events).toEqual([{ locale: "fr" }]);

    offFirst();
    setLocale("en");
    expect(calls).toEqual(["first:fr", "second:fr", "second:en"]);
    offSecond();
    document.removeEventListener("talvo:locale-change", listener);
  });

  it("keeps calling the other subscribers when one throws", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const seen: string[] = [];
    const offs = [
      onLocaleChange(() => {
        throw new Error("broken listener");
      }),
      onLocaleChange((locale) => seen.push(locale)),
    ];
    setLocale("en");
    expect(seen).toEqual(["en"]);
    expect(console.error).toHaveBeenCalled();
    offs.forEach((off) => off());
  });

  it("switches for the run when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    setLocale("en");
    expect(currentLocale()).toBe("en");
  });
});

describe("loading the stored locale", () => {
  async function freshLocale() {
    vi.resetModules();
    return import("./locale");
  }

  it.each([
    ["en", "en"],
    ["EN", "fr"],
    [" en", "fr"],
    [null, "fr"],
  ])("stored %j gives %s", async (stored, expected) => {
    if (stored !== null) localStorage.setItem("talvo.locale.v1", stored);
    else localStorage.removeItem("talvo.locale.v1");
    const module = await freshLocale();
    expect(module.currentLocale()).toBe(expected);
  });

  it("is French when storage cannot be read", async () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    const module = await freshLocale();
    expect(module.currentLocale()).toBe("fr");
  });
});

describe("applyTranslations", () => {
  it("translates texts and the four attributes inside the root only, and always sets lang", () => {
    document.body.innerHTML = `
      <section id="inside">
        <span data-i18n="common.cancel">x</span>
        <span data-i18n="">kept</span>
        <button data-i18n-aria-label="common.close" data-i18n-title="nav.settings"></button>
        <input data-i18n-placeholder="editor.placeholder">
        <optgroup data-i18n-label="writing.category.narration"></optgroup>
      </section>
      <span id="outside" data-i18n="common.cancel">outside</span>`;
    setLocale("en");
    document.querySelector<HTMLElement>("#outside")!.textContent = "outside";
    document.documentElement.lang = "xx";
    applyTranslations(document.querySelector("#inside")!);

    expect(document.documentElement.lang).toBe("en");
    const inside = document.querySelector("#inside")!;
    expect(inside.querySelector("[data-i18n='common.cancel']")?.textContent).toBe("Cancel");
    expect(inside.querySelector("[data-i18n='']")?.textContent).toBe("kept");
    const button = inside.querySelector("button")!;
    expect(button.getAttribute("aria-label")).toBe("Close");
    expect(button.getAttribute("title")).toBe("Settings");
    expect(inside.querySelector("input")?.getAttribute("placeholder")).toBe("Start writing…");
    expect(inside.querySelector("optgroup")?.getAttribute("label")).toBe("Narration");
    expect(document.querySelector("#outside")?.textContent).toBe("outside");
  });
});
