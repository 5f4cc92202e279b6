import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appShellMarkup } from "./app-shell-markup";
import { bootstrapFrontEnd } from "./bootstrap";
import { setLocale } from "../shell/locale";
import { DISPLAY_PREFERENCES_KEY } from "../editor/display-preferences-store";
import { RECOVERY_DRAFT_KEY } from "../editor/recovery-draft";
import { WRITING_PREFERENCES_KEY } from "../editor/writing-preferences-store";

/** The layout's markup, parsed once for the checks that only read it. */
let layout: HTMLTemplateElement | undefined;

function parsed(markup: string): HTMLTemplateElement {
  const template = document.createElement("template");
  template.innerHTML = markup;
  return template;
}

function preferDark(dark: boolean): void {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) =>
      ({
        matches: dark && query === "(prefers-color-scheme: dark)",
        media: query,
        addEventListener: () => {},
      }) as unknown as MediaQueryList,
  );
}

beforeEach(() => {
  localStorage.clear();
  setLocale("fr");
  document.documentElement.removeAttribute("data-theme");
  document.body.innerHTML = '<main id="app"></main>';
  preferDark(false);
});

afterEach(() => {
  vi.restoreAllMocks();
  delete window.webkit;
});

const refused = Symbol("refused");
type Answers = Record<string, unknown>;

/**
 * Answers the page's bridge calls: a command in `answers` with its value (`refused` rejects
 * it), `pending` may hold a reply back; the lists are empty and every other call is answered
 * null unless given. Returns the names
 * of the calls in the order they were sent.
 */
function fakeBridge(answers: Answers, pending: (name: string) => Promise<string> | undefined = () => undefined): string[] {
  const sent: string[] = [];
  window.webkit = {
    messageHandlers: {
      talvo: {
        postMessage: (message: string) => {
          const { name } = JSON.parse(message) as { name: string };
          sent.push(name);
          const held = pending(name);
          if (held) return held;
          const given: Answers = { list_recent_documents: [], list_library_documents: [], ...answers };
          const answer = name in given ? given[name] : null;
          return Promise.resolve(JSON.stringify(answer === refused ? { err: "La bibliothèque est illisible." } : { ok: answer }));
        },
      },
    },
  };
  return sent;
}

function libraryDocument(title: string) {
  const at = "2026-12-01T10:00:00.000Z";
  return {
    id: "0b0e6a4e-4a3c-4e0b-9b59-0c8f5a1d2e3f",
    projectId: "default",
    title,
    fileName: "0b0e6a4e-4a3c-4e0b-9b59-0c8f5a1d2e3f.md",
    templateType: null,
    createdAt: at,
    updatedAt: at,
    lastOpenedAt: at,
  };
}

describe("bootstrapFrontEnd", () => {
  it("stops before building anything without the container", () => {
    document.body.innerHTML = "";
    expect(() => bootstrapFrontEnd()).toThrow("Le conteneur principal est introuvable.");
    expect(document.documentElement.hasAttribute("data-platform")).toBe(false);
  });

  it("marks the platform and writes the layout translated into the stored language", async () => {
    setLocale("en");
    await bootstrapFrontEnd();
    expect(document.documentElement.getAttribute("data-platform")).toBe("desktop");
    expect(document.documentElement.lang).toBe("en");
    expect(document.querySelector(".new-document span")?.textContent).toBe("New document");
    expect(document.querySelector(".reveal-left")?.getAttribute("aria-label")).toBe("Show the left panel");
    expect(document.querySelector("[data-document-title]")?.textContent).toBe("Sans titre");
  });

  it("applies a stored theme and presses its button", async () => {
    localStorage.setItem("talvo-theme", "aube");
    preferDark(true);
    await bootstrapFrontEnd();
    expect(document.documentElement.getAttribute("data-theme")).toBe("aube");
    expect(document.querySelector("[data-theme-option='aube']")?.getAttribute("aria-pressed")).toBe("true");
    expect(document.querySelector("[data-theme-option='nuit']")?.getAttribute("aria-pressed")).toBe("false");
  });

  it("keeps the shell undrawn until the start view is decided, and asks for the spelling language after", async () => {
    localStorage.setItem(WRITING_PREFERENCES_KEY, JSON.stringify({ fontSize: 24 }));
    localStorage.setItem(DISPLAY_PREFERENCES_KEY, JSON.stringify({ wordCount: false }));
    const sent = fakeBridge({ list_library_documents: [] });
    const shown = bootstrapFrontEnd();
    const shell = document.querySelector(".app-shell")!;
    // Everything the first frame draws is in place while the shell is still undrawn.
    expect(shell.getAttribute("data-start-view")).toBe("pending");
    expect(document.documentElement.style.getPropertyValue("--writing-font-size")).toBe("24px");
    expect(document.querySelector<HTMLElement>("[data-word-count]")!.hidden).toBe(true);
    await shown;
    expect(shell.getAttribute("data-start-view")).toBe("library");
    expect(shell.getAttribute("data-mobile-view")).toBe("library");
    expect(sent.indexOf("list_library_documents")).toBeGreaterThan(sent.indexOf("load_active_library_document"));
    expect(sent.slice(0, sent.indexOf("list_library_documents"))).not.toContain("set_spell_checking_language");
    await vi.waitFor(() => expect(sent).toContain("set_spell_checking_language"));
  });

  // The library's answers arrive sooner when asked for while the page is built; a draft to move
  // into the library changes them, so that then the chain asks after the migration.
  it.each([
    ["no draft", null, ["load_active_library_document", "list_library_documents"]],
    ["a blank draft", " \n", ["load_active_library_document", "list_library_documents"]],
    ["a draft to move into the library", "Texte à sauver", []],
  ])("asks for the start view's answers while it builds the page with %s", async (_case, draft, askedAhead) => {
    if (draft !== null) {
      localStorage.setItem(RECOVERY_DRAFT_KEY, JSON.stringify({ name: "Perdu.md", content: draft, savedAt: "2025-02-03T04:05:06.789Z" }));
    }
    const sent = fakeBridge({});
    const shown = bootstrapFrontEnd();
    const library = ["migrate_recovery_draft", "load_active_library_document", "list_library_documents"];
    expect(sent.filter((name) => library.includes(name))).toEqual(askedAhead);
    await shown;
    const asked = sent.filter((name) => library.includes(name));
    expect(asked).toEqual(draft?.trim() ? library : library.slice(1));
  });

  it("shows the active library document in the editor from the first frame", async () => {
    const document_ = libraryDocument("Roman.md");
    fakeBridge({ load_active_library_document: { document: document_, content: "Il était une fois" }, list_library_documents: [document_] });
    await bootstrapFrontEnd();
    const shell = document.querySelector(".app-shell")!;
    expect(shell.getAttribute("data-start-view")).toBe("editor");
    expect(shell.getAttribute("data-mobile-view")).toBe("editor");
    expect(document.querySelector("[data-document-title]")?.textContent).toBe("Roman");
    expect(document.querySelector("[data-library-quick-list]")?.textContent).toContain("Roman.md");
  });

  // The Parts' default whatever goes wrong: the library page, drawn once.
  it.each([
    ["a library that cannot be read", { list_library_documents: refused, load_active_library_document: refused }],
    ["an active document that cannot be loaded", { list_library_documents: [], load_active_library_document: refused }],
    ["no bridge at all", null],
  ] as const)("shows the library page for %s", async (_case, answers) => {
    if (answers) fakeBridge(answers);
    await bootstrapFrontEnd();
    const shell = document.querySelector(".app-shell")!;
    expect(shell.getAttribute("data-start-view")).toBe("library");
    expect(shell.getAttribute("data-mobile-view")).toBe("library");
  });

  it("shows the library page when the native side does not answer in time, and follows the chain after", async () => {
    vi.useFakeTimers();
    try {
      let answerActive: (reply: string) => void = () => {};
      fakeBridge({}, (name) => (name === "load_active_library_document" ? new Promise((resolve) => (answerActive = resolve)) : undefined));
      const shown = bootstrapFrontEnd();
      await vi.advanceTimersByTimeAsync(3000);
      await shown;
      const shell = document.querySelector(".app-shell")!;
      expect(shell.getAttribute("data-start-view")).toBe("library");
      expect(shell.getAttribute("data-mobile-view")).toBe("library");
      answerActive(JSON.stringify({ ok: { document: libraryDocument("Tard.md"), content: "x" } }));
      await vi.waitFor(() => expect(shell.getAttribute("data-mobile-view")).toBe("editor"));
      expect(shell.getAttribute("data-start-view")).toBe("editor");
    } finally {
      vi.useRealTimers();
    }
  });

  it("wires the page and shows it even when no frame comes (a window started hidden)", async () => {
    vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 0);
    await expect(bootstrapFrontEnd()).resolves.toBeUndefined();
    expect(document.querySelector(".app-shell")!.getAttribute("data-start-view")).toBe("library");
  });

  it("takes the system's theme for a stored theme it does not know", async () => {
    localStorage.setItem("talvo-theme", "sépia");
    preferDark(true);
    await bootstrapFrontEnd();
    expect(document.documentElement.getAttribute("data-theme")).toBe("nuit");
  });

  it("stores the system's dark preference at the first start", async () => {
    preferDark(true);
    await bootstrapFrontEnd();
    expect(document.documentElement.getAttribute("data-theme")).toBe("nuit");
    expect(localStorage.getItem("talvo-theme")).toBe("nuit");
  });

  it("switches the theme from its buttons and from the mobile toggle", async () => {
    await bootstrapFrontEnd();
    document.querySelector<HTMLElement>("[data-theme-option='nuit']")!.click();
    expect(document.documentElement.getAttribute("data-theme")).toBe("nuit");
    document.querySelector<HTMLElement>(".mobile-theme-toggle")!.click();
    expect(document.documentElement.getAttribute("data-theme")).toBe("aube");
    document.querySelector<HTMLElement>(".mobile-theme-toggle")!.click();
    expect(document.documentElement.getAttribute("data-theme")).toBe("nuit");
  });

  // The elements the page's components require when they are built, as the layout writes them.
  it.each([
    ".app-shell > .left-panel#mobile-library-panel",
    ".app-shell > header.topbar",
    ".app-shell > main.workspace > .editor-toolbar + .editor-scroll",
    ".editor-scroll > div.document-editor[data-document-editor] + article.markdown-preview[data-markdown-preview][hidden]",
    ".app-shell > section.mobile-library-view[data-library-view]",
    ".app-shell > aside.right-panel#writing-settings-panel > header.mobile-panel-header .mobile-writing-close",
    ".app-shell > footer.statusbar > .status-left [data-word-count]",
    ".status-left [data-character-count].status-secondary",
    ".status-left [data-line-count].status-secondary",
    ".status-center [data-document-format][data-short-label='MD']",
    ".status-right time[data-last-save-time]",
    ".status-right i.saved-dot[data-document-save-dot]",
    ".app-shell > button.mobile-panel-scrim[hidden]",
    ".brand .brand-logo.brand-logo-aube",
    ".brand .brand-logo.brand-logo-nuit",
    "[data-document-action='new'].new-document",
    "[data-document-action='open'].open-document",
    "[data-document-action='save'].save-document",
    "[data-document-action='save-as'].save-document-as",
    "[data-recent-documents] > p.sidebar-empty",
    "[data-library-quick-list]",
    "[data-library-open].view-full-library",
    "[data-template-open].view-all-templates",
    ".styles-section .writing-style-list",
    "[data-export-open].sidebar-export",
    "[data-settings-open].sidebar-settings",
    "[data-document-title].document-title-button",
    "input[data-document-title-input][maxlength='255'][hidden]",
    "span.saved-dot.is-unsaved[data-document-save-dot]",
    "small[data-document-status]",
    ".theme-switcher [data-theme-option='aube']",
    ".theme-switcher [data-theme-option='nuit']",
    "[data-app-dialog][hidden] [data-dialog-title]",
    "[data-template-dialog][hidden] [data-template-list]",
    "[data-template-genre-field][hidden] select[data-template-genre]",
    "[data-template-create]",
    "[data-settings-dialog][hidden] [data-settings-view='settings']",
    "[data-settings-view='about'][hidden] [data-about-version]",
    "[data-about-system]",
    "[data-about-framework]",
    "[data-about-copy-status]",
    "[data-about-year]",
    "[data-locale-option='fr']",
    "[data-locale-option='en']",
  ])("lays out %s", (selector) => {
    layout ??= parsed(appShellMarkup());
    expect(layout.content.querySelector(selector)).not.toBeNull();
  });

  it("keeps the regions in their order", async () => {
    await bootstrapFrontEnd();
    const regions = [...document.querySelector(".app-shell")!.children].map((child) => child.className);
    expect(regions).toEqual([
      "left-panel",
      "topbar",
      "workspace",
      "mobile-library-view",
      "right-panel",
      "statusbar",
      "mobile-panel-scrim",
      "app-dialog-backdrop",
      "app-dialog-backdrop template-dialog-backdrop",
      "app-dialog-backdrop settings-dialog-backdrop",
    ]);
  });
});
