import { afterEach, describe, expect, it, vi } from "vitest";
import { applyDrawnInterfaceFaces, drawnFamilies } from "./faces";

describe("drawnFamilies", () => {
  it.each([
    ["drops the faces not drawn, keeps the generic", '"Segoe UI", system-ui, sans-serif', ["Inter"], "sans-serif"],
    ["keeps the faces drawn, in order", 'Inter, "Segoe UI", "Noto Sans", sans-serif', ["Inter", '"Noto Sans"'], 'Inter, "Noto Sans", sans-serif'],
    ["keeps a comma inside quotes", '"Odd, Face", serif', ['"Odd, Face"'], '"Odd, Face", serif'],
    ["keeps a list whole that would be left with nothing", 'Georgia, "Times New Roman"', [], 'Georgia, "Times New Roman"'],
  ])("%s", (_case, list, drawnHere, expected) => {
    expect(drawnFamilies(list, (family) => drawnHere.includes(family))).toBe(expected);
  });

  it("asks about each face as written, against the list's generic family", () => {
    const asked: string[] = [];
    drawnFamilies('ui-monospace, "Cascadia Code", monospace', (family, generic) => {
      asked.push(`${family} / ${generic}`);
      return true;
    });
    expect(asked).toEqual(["ui-monospace / monospace", '"Cascadia Code" / monospace']);
  });
});

describe("applyDrawnInterfaceFaces", () => {
  const root = document.documentElement;

  afterEach(() => {
    vi.restoreAllMocks();
    document.head.innerHTML = "";
    root.removeAttribute("style");
  });

  /** A canvas that draws the first face of its font that is installed, each at its own width. */
  function fakeCanvas(installed: string[]): void {
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function () {
      const context = {
        font: "",
        measureText: (text: string) => {
          const names = context.font.replace(/^72px /, "").split(/,\s*/).map((name) => name.replace(/"/g, ""));
          const face = names.find((name) => installed.includes(name) || ["serif", "sans-serif", "monospace"].includes(name))!;
          return { width: text.length * face.length };
        },
      };
      return context as unknown as CanvasRenderingContext2D;
    } as never);
  }

  function designedTokens(): void {
    const style = document.createElement("style");
    style.textContent = `:root { --font-ui: "Segoe UI", system-ui, sans-serif; --font-editor: Georgia, serif; --font-code: "Fira Code", monospace; }`;
    document.head.append(style);
  }

  it("sets the lists without the faces not drawn and leaves the others as designed", () => {
    designedTokens();
    fakeCanvas(["Fira Code"]);
    applyDrawnInterfaceFaces(root);
    expect(root.style.getPropertyValue("--font-ui")).toBe("sans-serif");
    expect(root.style.getPropertyValue("--font-editor")).toBe("serif");
    expect(root.style.getPropertyValue("--font-code")).toBe("");
  });

  it("leaves every list as designed when nothing can be measured", () => {
    designedTokens();
    vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
    applyDrawnInterfaceFaces(root);
    expect(root.getAttribute("style")).toBeNull();
  });
});
