import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { applyTheme, currentTheme, initialTheme } from "./theme";

function preferDark(dark: boolean): void {
  vi.spyOn(window, "matchMedia").mockImplementation(
    (query: string) => ({ matches: dark && query === "(prefers-color-scheme: dark)", media: query }) as MediaQueryList,
  );
}

beforeEach(() => {
  localStorage.clear();
  document.documentElement.removeAttribute("data-theme");
  document.body.innerHTML = `
    <button data-theme-option="aube" aria-pressed="false"></button>
    <button data-theme-option="nuit" aria-pressed="false" class="is-active"></button>`;
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("initialTheme", () => {
  it.each([
    ["nuit", false, "nuit"],
    ["aube", true, "aube"],
    [null, true, "nuit"],
    [null, false, "aube"],
    ["Nuit", true, "nuit"],
    ["sepia", false, "aube"],
  ])("stored %j with a dark preference %s gives %s", (stored, dark, expected) => {
    if (stored !== null) localStorage.setItem("talvo-theme", stored);
    preferDark(dark);
    expect(initialTheme()).toBe(expected);
  });

  it("treats unreadable storage as nothing stored", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("denied");
    });
    preferDark(true);
    expect(initialTheme()).toBe("nuit");
  });
});

describe("applyTheme", () => {
  it("sets, stores, marks the buttons and announces, also when already in force", () => {
    const seen: unknown[] = [];
    const listener = (event: Event) => seen.push((event as CustomEvent).detail);
    document.addEventListener("talvo:theme-change", listener);
    applyTheme("aube");
    applyTheme("aube");
    document.removeEventListener("talvo:theme-change", listener);

    expect(document.documentElement.getAttribute("data-theme")).toBe("aube");
    expect(localStorage.getItem("talvo-theme")).toBe("aube");
    const [aube, nuit] = document.querySelectorAll("button");
    expect([aube.classList.contains("is-active"), aube.getAttribute("aria-pressed")]).toEqual([true, "true"]);
    expect([nuit.classList.contains("is-active"), nuit.getAttribute("aria-pressed")]).toEqual([false, "false"]);
    expect(seen).toEqual([{ theme: "aube" }, { theme: "aube" }]);
  });

  it("still applies the theme when storage refuses the write", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("quota");
    });
    applyTheme("nuit");
    expect(currentTheme()).toBe("nuit");
  });

  it("reads nuit as the current theme before any is applied", () => {
    expect(currentTheme()).toBe("nuit");
  });
});
