import { beforeEach, describe, expect, it } from "vitest";
import { defaultPreferences } from "./writing-preferences";
import { WRITING_PREFERENCES_KEY, WritingPreferencesStore } from "./writing-preferences-store";

const store = new WritingPreferencesStore();

beforeEach(() => localStorage.clear());

describe("load", () => {
  const defaults = defaultPreferences();

  it.each<[string, string | null, object]>([
    ["nothing stored", null, defaults],
    ["empty value", "", defaults],
    ["not JSON", "{font", defaults],
    ["JSON null", "null", defaults],
    ["a list", "[1,2]", defaults],
    ["a number", "18", defaults],
    ["unknown font", '{"fontId":"comic-sans"}', defaults],
    ["size below the range", '{"fontSize":12}', { ...defaults, fontSize: 14 }],
    ["size above the range", '{"fontSize":40}', { ...defaults, fontSize: 28 }],
    ["fractional size kept", '{"fontSize":17.5}', { ...defaults, fontSize: 17.5 }],
    ["size as text", '{"fontSize":"20"}', defaults],
    ["size too large for a number", '{"fontSize":1e999}', defaults],
    ["line height above the range", '{"lineHeight":3}', { ...defaults, lineHeight: 2 }],
    ["line height null", '{"lineHeight":null}', defaults],
    ["unknown width", '{"readingWidth":"huge"}', defaults],
    ["palette of the other theme", '{"palettes":{"nuit":"anthracite","aube":"ivory"}}', defaults],
    ["palettes not a record", '{"palettes":"classic"}', defaults],
    [
      "every field valid, extra members dropped",
      '{"fontId":"fira-code","fontSize":22,"lineHeight":1.5,"readingWidth":"very-wide","palettes":{"nuit":"ivory","aube":"dark-brown","x":1},"extra":true}',
      { fontId: "fira-code", fontSize: 22, lineHeight: 1.5, readingWidth: "very-wide", palettes: { nuit: "ivory", aube: "dark-brown" } },
    ],
  ])("%s", (_name, stored, expected) => {
    if (stored !== null) localStorage.setItem(WRITING_PREFERENCES_KEY, stored);
    expect(store.load()).toEqual(expected);
  });

  it("gives the defaults when storage cannot be read, and a fresh copy each time", () => {
    const broken = new WritingPreferencesStore(() => {
      throw new Error("denied");
    });
    const first = broken.load();
    first.palettes.nuit = "ivory";
    expect(broken.load()).toEqual(defaultPreferences());
  });
});

describe("save and reset", () => {
  it("writes the compact record in its member order", () => {
    store.save({ palettes: { aube: "dark-gray", nuit: "soft-gray" }, readingWidth: "wide", lineHeight: 1.9, fontSize: 20, fontId: "lora" });
    expect(localStorage.getItem(WRITING_PREFERENCES_KEY)).toBe(
      '{"fontId":"lora","fontSize":20,"lineHeight":1.9,"readingWidth":"wide","palettes":{"nuit":"soft-gray","aube":"dark-gray"}}',
    );
  });

  it("reset removes the key and returns the defaults without writing them", () => {
    store.save({ ...defaultPreferences(), fontSize: 20 });
    expect(store.reset()).toEqual(defaultPreferences());
    expect(localStorage.getItem(WRITING_PREFERENCES_KEY)).toBeNull();
  });

  it("ignores a refused write", () => {
    const full = { setItem: () => { throw new Error("quota"); } } as unknown as Storage;
    expect(() => new WritingPreferencesStore(() => full).save(defaultPreferences())).not.toThrow();
  });
});
