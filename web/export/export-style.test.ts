// @vitest-environment node
import { describe, expect, it } from "vitest";
import { fontCatalogue } from "../editor/writing-preferences";
import type { FontKind } from "./export-records";
import { exportStyleOf, fontKind, toHexColor } from "./export-style";

const GENERIC_KIND: Record<string, FontKind> = { serif: "serif", "sans-serif": "sans", monospace: "mono" };

describe("exportStyleOf", () => {
  const base = { fontFamily: "Literata, Georgia, serif", fontSize: "18px", lineHeight: "30.6px", color: "rgb(56, 51, 59)" };
  it.each<[string, Partial<typeof base>, object]>([
    ["the default editor", {}, { fontKind: "serif", fontSize: 13.5, lineHeight: 1.7000000000000002, textColor: "#38333b" }],
    ["line height normal", { lineHeight: "normal" }, { lineHeight: 1.7 }],
    ["a larger mono editor", { fontFamily: '"Fira Code", "Courier New", monospace', fontSize: "24px", lineHeight: "48px" }, { fontKind: "mono", fontSize: 18, lineHeight: 2 }],
    ["no font size", { fontSize: "", lineHeight: "36px" }, { fontSize: 13.5, lineHeight: 2 }],
    ["font size 0", { fontSize: "0px", lineHeight: "normal" }, { fontSize: 13.5, lineHeight: 1.7 }],
    ["a fractional size", { fontSize: "14.5px", lineHeight: "29px" }, { fontSize: 10.875, lineHeight: 2 }],
    ["the dark theme's reading colour", { color: "rgb(233, 230, 225)" }, { textColor: "#e9e6e1" }],
  ])("%s", (_name, computed, expected) => {
    expect(exportStyleOf({ ...base, ...computed })).toMatchObject(expected);
  });
});

describe("fontKind", () => {
  it.each(fontCatalogue.flatMap((font) => [[font.family, font.genericFamily], [font.fallbackFamily, font.genericFamily]]))(
    "%s is the kind of %s",
    (family, generic) => {
      expect(fontKind(family)).toBe(GENERIC_KIND[generic]);
    },
  );

  it.each([
    ['"Noto Sans Mono", monospace', "mono"],
    ["COURIER", "mono"],
    ["Helvetica Neue", "sans"],
    ["system-ui", "serif"],
    ["", "serif"],
  ])("%s gives %s", (family, kind) => {
    expect(fontKind(family)).toBe(kind);
  });
});

describe("toHexColor", () => {
  it.each([
    ["rgb(56, 51, 59)", "#38333b"],
    ["rgba(233, 230, 225, 0.5)", "#e9e6e1"],
    ["rgb(0.5, 254.5, 300)", "#01ffff"],
    ["rgb(10.4, 2, 3)", "#0a0203"],
    ["rgb(1, 2)", "#302c34"],
    ["transparent", "#302c34"],
    ["", "#302c34"],
  ])("%s gives %s", (color, hex) => {
    expect(toHexColor(color)).toBe(hex);
  });
});
