import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../shell/locale";
import { DocumentNameError, displayName, validateDocumentName } from "./document-name";

const EMPTY = "Le nom du document ne peut pas être vide.";
const WINDOWS = "Ce nom n’est pas autorisé par Windows.";
const FORBIDDEN = "Ce nom contient des caractères interdits ou un nom réservé par Windows.";
const MISSING_BASE = "Le nom doit contenir du texte avant l’extension.";

describe("validateDocumentName", () => {
  afterEach(() => setLocale("fr"));

  it.each([
    ["notes.MD", "a.md", "notes.md"],
    ["notes", "a.txt", "notes.txt"],
    ["notes", "a.md", "notes.md"],
    ["  Chapitre 1  ", "Sans titre.md", "Chapitre 1.md"],
    ["Plan.docx", "a.md", "Plan.docx.md"],
    ["Brouillon", "Brouillon récupéré", "Brouillon.md"],
    ["Notes .md", "a.md", "Notes .md"],
    ["console.md", "a.md", "console.md"],
    ["com0", "a.md", "com0.md"],
    ["lpt10", "a.md", "lpt10.md"],
    ["connexion", "a.md", "connexion.md"],
    ["x".repeat(400), "a.md", `${"x".repeat(400)}.md`],
  ])("accepts %j for %j as %j", (typed, current, expected) => {
    expect(validateDocumentName(typed, current)).toBe(expected);
  });

  it.each([
    ["", EMPTY],
    ["   ", EMPTY],
    ["\n\t", EMPTY],
    [".", WINDOWS],
    ["..", WINDOWS],
    ["a.", WINDOWS],
    ["a. ", WINDOWS],
    [".md", MISSING_BASE],
    [".txt", MISSING_BASE],
    ["  .md", MISSING_BASE],
    ["a:b", FORBIDDEN],
    ["a/b", FORBIDDEN],
    ["a\\b", FORBIDDEN],
    ["a*b", FORBIDDEN],
    ["a\tb", FORBIDDEN],
    ["a<b>", FORBIDDEN],
    ['a"b', FORBIDDEN],
    ["a|b?", FORBIDDEN],
    ["CON", FORBIDDEN],
    ["con.md", FORBIDDEN],
    ["NUL.md", FORBIDDEN],
    ["nul", FORBIDDEN],
    ["Lpt3.txt", FORBIDDEN],
    ["com1.draft", FORBIDDEN],
  ])("refuses %j", (typed, message) => {
    expect(() => validateDocumentName(typed, "a.md")).toThrow(new DocumentNameError(message));
  });

  it("asks to keep the current extension, in the current language", () => {
    expect(() => validateDocumentName("notes.txt", "a.md")).toThrow("L’extension .md doit être conservée.");
    setLocale("en");
    expect(() => validateDocumentName("notes.md", "a.TXT")).toThrow("The .txt extension must be preserved.");
    expect(() => validateDocumentName("", "a.md")).toThrow("The document name cannot be empty.");
  });

  it("throws the name error type", () => {
    expect(() => validateDocumentName("", "a.md")).toThrow(DocumentNameError);
  });
});

describe("displayName", () => {
  it.each([
    ["Roman.MD", "Roman"],
    ["notes.txt", "notes.txt"],
    ["archive.md.txt", "archive.md.txt"],
    ["Sans titre.md", "Sans titre"],
    ["Brouillon récupéré", "Brouillon récupéré"],
  ])("shows %j as %j", (name, shown) => {
    expect(displayName(name)).toBe(shown);
  });
});
