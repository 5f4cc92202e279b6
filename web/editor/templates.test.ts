import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { mountLayoutParts } from "../app/layout-fixture";
import { applyTranslations, setLocale } from "../shell/locale";
import { genreOptions } from "./genres";
import { TemplateDialog } from "./template-dialog";
import { buildTemplateContent, findTemplate, quickTemplateButtons, templateCatalogue, templateFileName } from "./templates";

const template = (id: string) => findTemplate(id)!;

const PLACE_FR = `# Nom du lieu

## Type de lieu

## Description

## Localisation

## Atmosphère

## Habitants

## Fonction dans l’histoire

## Événements importants

## Notes
`;

const NOVEL_EN_SCIENCE_FICTION = `# Novel Title

## General Information

## Genre

Science fiction

## Progress

## Summary

## Main Characters

## World

## Story Outline

## Chapters

## General Notes
`;

const SOCIAL_POST_EN = `# Post Topic

## Goal

## Platform

LinkedIn / Instagram / Facebook / Other

## Main Message

## Hook

## Post Body

## Conclusion or Call to Action

## Hashtags

## Supporting Visual

## Notes
`;

describe("the catalogues", () => {
  it("give every template an id of its own, by which it is found", () => {
    const ids = templateCatalogue.map((t) => t.id);
    expect(new Set(ids).size).toBe(ids.length);
    for (const t of templateCatalogue) expect(findTemplate(t.id)).toBe(t);
    expect(findTemplate("no-such-template")).toBeUndefined();
  });

  it("give every body exactly one final line feed and a Genre heading only to narrative templates", () => {
    for (const t of templateCatalogue.slice(1)) {
      for (const body of [t.content.fr, t.content.en]) {
        expect(body.endsWith("\n") && !body.endsWith("\n\n")).toBe(true);
        expect(body).not.toContain("\r");
        expect(body.includes("## Genre\n")).toBe(Boolean(t.narrative));
      }
    }
  });
});

describe("buildTemplateContent", () => {
  it.each([
    ["place", "", "fr", PLACE_FR],
    ["place", "fantasy", "fr", PLACE_FR],
    ["novel", "science-fiction", "en", NOVEL_EN_SCIENCE_FICTION],
    ["social-post", "", "en", SOCIAL_POST_EN],
    ["blank", "", "fr", ""],
    ["blank", "horror", "en", ""],
  ] as const)("builds %s with genre %j in %s", (id, genre, locale, expected) => {
    expect(buildTemplateContent(template(id), genre, locale)).toBe(expected);
  });

  it("writes the genre once, after the first Genre heading, in the body's language", () => {
    const fr = buildTemplateContent(template("screenplay"), "mystery", "fr");
    expect(fr.startsWith("# Titre du scénario\n\n## Genre\n\nMystère\n\n## Format\n")).toBe(true);
    expect(buildTemplateContent(template("webtoon"), "mystery", "en")).toContain("## Genre\n\nMystery\n\n## Progress\n");
    expect(fr.match(/Mystère/g)).toHaveLength(1);
  });

  it("leaves the body plain for no genre or an unknown genre", () => {
    expect(buildTemplateContent(template("novel"), "", "fr")).toBe(template("novel").content.fr);
    expect(buildTemplateContent(template("novel"), "western", "fr")).toBe(template("novel").content.fr);
  });

  it("keeps the song's repeated chorus", () => {
    expect(template("song").content.en.match(/## Chorus\n/g)).toHaveLength(2);
  });
});

describe("templateFileName", () => {
  it.each([
    ["blank", "Sans titre.md"],
    ["song", "Composition de chanson.md"],
    ["world", "Univers  -  Worldbuilding.md"],
    ["novel", "Roman.md"],
    ["historical-event", "Événement historique.md"],
  ])("names a %s document %j", (id, name) => {
    expect(templateFileName(template(id))).toBe(name);
  });
});

describe("markup helpers", () => {
  afterEach(() => setLocale("fr"));

  it("lists the genre options after No genre in the current language", () => {
    setLocale("en");
    const select = document.createElement("select");
    select.innerHTML = genreOptions();
    expect([...select.options].map((o) => [o.value, o.text]).slice(0, 3)).toEqual([
      ["", "No genre"],
      ["science-fiction", "Science fiction"],
      ["fantasy", "Fantasy"],
    ]);
    expect(select.options).toHaveLength(11);
  });

  it("writes five quick buttons that the translation pass names", () => {
    const list = document.createElement("div");
    list.innerHTML = quickTemplateButtons();
    setLocale("en");
    applyTranslations(list);
    expect([...list.querySelectorAll<HTMLElement>("[data-template-quick]")].map((b) => [b.dataset.templateQuick, b.textContent])).toEqual([
      ["blank", "＋Blank document"],
      ["novel", "📖Novel"],
      ["song", "♫Song"],
      ["social-post", "◎Social media post"],
      ["character", "♙Character sheet"],
    ]);
  });
});

describe("TemplateDialog", () => {
  let dialog: TemplateDialog;
  const root = () => document.getElementById("app")!;
  const q = <T extends HTMLElement>(selector: string) => root().querySelector<T>(selector)!;
  const option = (id: string) => q<HTMLButtonElement>(`[data-template-id="${id}"]`);

  beforeEach(() => {
    mountLayoutParts("[data-template-dialog]");
    dialog = new TemplateDialog(root());
  });
  afterEach(() => setLocale("fr"));

  it("stops start-up naming a missing element", () => {
    q("[data-template-create]").remove();
    expect(() => new TemplateDialog(root())).toThrow("Élément de modèle introuvable : [data-template-create]");
  });

  it("groups the templates by category and preselects blank without a genre field", async () => {
    expect([...root().querySelectorAll(".template-group h3")].map((h) => h.textContent)).toEqual([
      "Général", "Écriture narrative", "Composition", "Publication", "Univers et worldbuilding",
    ]);
    const choice = dialog.show();
    expect(q("[data-template-dialog]").hidden).toBe(false);
    expect(option("blank").getAttribute("aria-pressed")).toBe("true");
    expect(q("[data-template-genre-field]").hidden).toBe(true);
    q("[data-template-create]").click();
    await expect(choice).resolves.toEqual({ template: template("blank"), genre: "" });
    expect(q("[data-template-dialog]").hidden).toBe(true);
  });

  it("offers every template once, in the catalogue's order, with a genre field for the narrative ones only", () => {
    const offered = [...root().querySelectorAll<HTMLElement>("[data-template-id]")];
    expect(offered.map((button) => button.dataset.templateId)).toEqual(templateCatalogue.map((t) => t.id));
    void dialog.show();
    for (const t of templateCatalogue) {
      option(t.id).click();
      expect([t.id, q("[data-template-genre-field]").hidden]).toEqual([t.id, !t.narrative]);
    }
  });

  it("creates with the chosen genre and focuses a preselected quick template", async () => {
    const choice = dialog.show("novel");
    await Promise.resolve();
    expect(document.activeElement).toBe(option("novel"));
    expect(q("[data-template-genre-field]").hidden).toBe(false);
    q<HTMLSelectElement>("[data-template-genre]").value = "mystery";
    q("[data-template-create]").click();
    await expect(choice).resolves.toEqual({ template: template("novel"), genre: "mystery" });
  });

  it("resets the genre on every selection; a double click creates without a genre", async () => {
    const choice = dialog.show("novel");
    q<HTMLSelectElement>("[data-template-genre]").value = "horror";
    option("webtoon").click();
    expect(q<HTMLSelectElement>("[data-template-genre]").value).toBe("");
    option("screenplay").click();
    option("screenplay").click();
    option("screenplay").dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    await expect(choice).resolves.toEqual({ template: template("screenplay"), genre: "" });
  });

  it.each([
    ["Escape", (d: HTMLElement) => d.ownerDocument.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }))],
    ["the close button", (d: HTMLElement) => d.querySelector<HTMLElement>("header [data-template-cancel]")!.click()],
    ["the footer's cancel", (d: HTMLElement) => d.querySelector<HTMLElement>("footer [data-template-cancel]")!.click()],
    ["the backdrop", (d: HTMLElement) => d.click()],
  ])("resolves null on %s", async (_, cancel) => {
    const choice = dialog.show("song");
    cancel(q("[data-template-dialog]"));
    await expect(choice).resolves.toBeNull();
  });

  it.each([
    ["Escape", () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })), null],
    ["the footer's cancel", () => q<HTMLElement>("footer [data-template-cancel]").click(), null],
    ["the create button", () => q<HTMLElement>("[data-template-create]").click(), "song"],
  ])("gives the focus back to where it was once closed by %s", async (_name, close, chosen) => {
    const opener = document.createElement("textarea");
    root().append(opener);
    opener.focus();
    const choice = dialog.show("song");
    await Promise.resolve();
    expect(document.activeElement).toBe(option("song"));
    close();
    expect((await choice)?.template.id ?? null).toBe(chosen);
    expect(document.activeElement).toBe(opener);
  });

  it("answers a second show with null and keeps the first pending; unknown ids select blank", async () => {
    const first = dialog.show("no-such-template");
    await expect(dialog.show("novel")).resolves.toBeNull();
    expect(option("blank").classList.contains("is-selected")).toBe(true);
    option("place").click();
    q("[data-template-create]").click();
    await expect(first).resolves.toMatchObject({ template: { id: "place" } });
  });

  it("rebuilds headings, names and genres after a language change", () => {
    setLocale("en");
    expect(root().querySelector(".template-group h3")!.textContent).toBe("General");
    expect(option("world").textContent).toBe("◉World / Worldbuilding");
    expect(q<HTMLSelectElement>("[data-template-genre]").options[0].text).toBe("No genre");
  });
});
