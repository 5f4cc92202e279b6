import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appShellMarkup } from "../app/app-shell-markup";
import { setLocale } from "./locale";
import { setupResponsivePanels } from "./responsive-panels";

/** A stand-in for the "(max-width: 700px)" query whose answer the test changes. */
class FakeQuery {
  matches = false;
  private readonly listeners: Array<() => void> = [];
  addEventListener(_type: string, listener: () => void): void {
    this.listeners.push(listener);
  }
  set(matches: boolean): void {
    this.matches = matches;
    this.listeners.forEach((listener) => listener());
  }
}

let query: FakeQuery;
const el = <T extends HTMLElement = HTMLElement>(selector: string) => document.querySelector<T>(selector)!;
const shell = () => el(".app-shell");
const press = (key: string) => document.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true }));

function start(narrow: boolean): void {
  query = new FakeQuery();
  query.matches = narrow;
  vi.spyOn(window, "matchMedia").mockReturnValue(query as unknown as MediaQueryList);
  setupResponsivePanels();
}

beforeEach(() => {
  setLocale("fr");
  document.body.innerHTML = `<main id="app">${appShellMarkup()}</main>`;
  shell().setAttribute("data-start-view", "editor"); // the shell as shown once the start view is decided
  vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => {
    callback(0);
    return 0;
  });
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("wide window", () => {
  beforeEach(() => start(false));

  it("collapses and reveals the left panel", () => {
    el(".collapse-left").click();
    expect(shell().classList.contains("is-left-collapsed")).toBe(true);
    el(".reveal-left").click();
    expect(shell().classList.contains("is-left-collapsed")).toBe(false);
    el(".reveal-left").click();
    expect(shell().classList.contains("is-left-collapsed")).toBe(true);
  });

  it("toggles the right panel and keeps its button's state and label, in the current language", () => {
    const button = el(".collapse-right");
    expect([button.getAttribute("aria-expanded"), button.getAttribute("aria-label")]).toEqual([
      "true",
      "Fermer la colonne de personnalisation",
    ]);
    button.click();
    expect(shell().classList.contains("is-right-collapsed")).toBe(true);
    expect([button.getAttribute("aria-expanded"), button.getAttribute("aria-label")]).toEqual([
      "false",
      "Ouvrir la colonne de personnalisation",
    ]);
    setLocale("en");
    expect(button.getAttribute("aria-label")).toBe("Open the customization panel");
  });

  it("has no drawers: the writing toggle does nothing, Escape leaves the panels, the right panel is no dialog", () => {
    el(".collapse-left").click();
    el(".mobile-writing-toggle").click();
    press("Escape");
    expect(shell().className).toBe("app-shell is-left-collapsed");
    expect(el(".mobile-panel-scrim").hidden).toBe(true);
    expect(el(".right-panel").hasAttribute("role")).toBe(false);
  });
});

describe("narrow window", () => {
  beforeEach(() => start(true));

  it("makes the right panel a modal dialog, with both drawers closed", () => {
    expect(el(".right-panel").getAttribute("role")).toBe("dialog");
    expect(el(".right-panel").getAttribute("aria-modal")).toBe("true");
    expect(el(".mobile-panel-scrim").hidden).toBe(true);
    expect(el(".reveal-left").getAttribute("aria-expanded")).toBe("false");
  });

  it("opens one drawer at a time, with the scrim and the focus on its close button", () => {
    el(".reveal-left").click();
    expect(shell().classList.contains("is-mobile-left-open")).toBe(true);
    expect(el(".reveal-left").getAttribute("aria-expanded")).toBe("true");
    expect(el(".mobile-panel-scrim").hidden).toBe(false);
    expect(document.activeElement).toBe(el(".collapse-left"));

    el(".mobile-writing-toggle").click();
    expect(shell().classList.contains("is-mobile-left-open")).toBe(false);
    expect(shell().classList.contains("is-mobile-writing-open")).toBe(true);
    expect(el(".reveal-left").getAttribute("aria-expanded")).toBe("false");
    expect(el(".mobile-writing-toggle").getAttribute("aria-expanded")).toBe("true");
    expect(document.activeElement).toBe(el(".mobile-writing-close"));

    el(".mobile-writing-toggle").click();
    expect(shell().classList.contains("is-mobile-writing-open")).toBe(false);
    expect(el(".mobile-panel-scrim").hidden).toBe(true);
  });

  it.each([
    ["the scrim", () => el(".mobile-panel-scrim").click()],
    ["Escape", () => press("Escape")],
    ["focus mode", () => document.dispatchEvent(new CustomEvent("talvo:focus-change", { detail: { active: true } }))],
    ["a button of the left panel", () => el(".open-document").click()],
    ["the left collapse button", () => el(".collapse-left").click()],
  ])("closes the drawer on %s", (_name, act) => {
    el(".reveal-left").click();
    act();
    expect(shell().classList.contains("is-mobile-left-open")).toBe(false);
    expect(el(".mobile-panel-scrim").hidden).toBe(true);
  });

  it("keeps the drawer open on a click in the left panel outside any button", () => {
    el(".reveal-left").click();
    el(".sidebar-scroll").click();
    expect(shell().classList.contains("is-mobile-left-open")).toBe(true);
  });

  it("closes the right drawer from its close button and gives the focus back to the toggle", () => {
    el(".mobile-writing-toggle").click();
    el(".mobile-writing-close").click();
    expect(shell().classList.contains("is-mobile-writing-open")).toBe(false);
    expect(document.activeElement).toBe(el(".mobile-writing-toggle"));
  });

  it("ignores the right panel's collapse button", () => {
    el(".collapse-right").click();
    expect(shell().classList.contains("is-right-collapsed")).toBe(false);
  });
});

describe("crossing the breakpoint", () => {
  it("closes the drawers and shows both panels expanded again", () => {
    start(false);
    el(".collapse-left").click();
    el(".collapse-right").click();
    query.set(true);
    expect(shell().className).toBe("app-shell");
    el(".reveal-left").click();
    query.set(false);
    expect(shell().className).toBe("app-shell");
    expect(el(".right-panel").hasAttribute("role")).toBe(false);
    expect(el(".collapse-right").getAttribute("aria-expanded")).toBe("true");
    expect(el(".collapse-right").getAttribute("aria-label")).toBe("Fermer la colonne de personnalisation");
  });

  it("skips missing elements", () => {
    document.body.innerHTML = '<div class="app-shell"></div>';
    expect(() => start(true)).not.toThrow();
    press("Escape");
  });
});
