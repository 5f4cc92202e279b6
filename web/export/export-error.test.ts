import { afterEach, describe, expect, it } from "vitest";
import { setLocale } from "../shell/locale";
import { exportErrorCode, exportErrorMessage } from "./export-error";

afterEach(() => setLocale("fr"));

describe("exportErrorCode", () => {
  it.each<[string, unknown, string | null]>([
    ["an error object", { code: "pdf_generation_error", message: "x" }, "pdf_generation_error"],
    ["an object whose code is no text", { code: 3 }, null],
    ["an object without code", { message: "x" }, null],
    ["null", null, null],
    ["a JSON text of an error", '{"code":"export_write_error","message":"x"}', "export_write_error"],
    ["a JSON text of a number", "3", null],
    ["a JSON text of null", "null", null],
    ["the bridge's own refusal", "unknown command `export_documents`", null],
    ["a number", 42, null],
    ["undefined", undefined, null],
  ])("%s", (_name, rejection, code) => {
    expect(exportErrorCode(rejection)).toBe(code);
  });
});

describe("exportErrorMessage", () => {
  it.each<[unknown, string, string]>([
    [{ code: "export_write_error" }, "La copie exportée n’a pas pu être écrite à l’emplacement choisi.", "The exported copy could not be written to the selected location."],
    [{ code: "pdf_generation_error" }, "Le document PDF n’a pas pu être généré.", "The PDF document could not be generated."],
    [{ code: "docx_generation_error" }, "Le document DOCX n’a pas pu être généré.", "The DOCX document could not be generated."],
    [{ code: "toString" }, "Une erreur inattendue empêche cette opération.", "An unexpected error prevents this operation."],
    ["missing argument `request` of `export_document`", "Une erreur inattendue empêche cette opération.", "An unexpected error prevents this operation."],
  ])("%j", (rejection, french, english) => {
    expect(exportErrorMessage(rejection)).toBe(french);
    setLocale("en");
    expect(exportErrorMessage(rejection)).toBe(english);
  });
});
