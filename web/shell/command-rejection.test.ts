import { afterEach, describe, expect, it } from "vitest";
import { FileServiceError, exportErrorMessage, rejectionCode, toFileServiceError } from "./command-rejection";
import { setLocale } from "./locale";

afterEach(() => setLocale("fr"));

describe("rejectionCode", () => {
  it.each<[string, unknown, string | null]>([
    ["an error record", { code: "pdf_generation_error", message: "x" }, "pdf_generation_error"],
    ["a record whose code is no text", { code: 3, message: "x" }, null],
    ["a record without message", { code: "write_error" }, null],
    ["a record without code", { message: "x" }, null],
    ["null", null, null],
    ["a JSON text of an error record", '{"code":"export_write_error","message":"x"}', null],
    ["the bridge's own refusal", "unknown command `export_documents`", null],
    ["a number", 42, null],
    ["undefined", undefined, null],
  ])("%s", (_name, rejection, code) => {
    expect(rejectionCode(rejection)).toBe(code);
  });
});

describe("toFileServiceError", () => {
  it.each([
    [{ code: "external_change", message: "native text" }, "external_change", "Le fichier a été modifié ailleurs depuis son ouverture. Confirmez avant de l’écraser."],
    // The bridge hands an error record over as an object; a text is only ever its own refusal.
    [JSON.stringify({ code: "external_change", message: "x" }), "unknown", "Une erreur inattendue empêche cette opération."],
    [{ code: "metadata_error", message: "Impossible de lire" }, "metadata_error", "Le document ne peut pas être lu."],
    [{ code: "path_encoding_error", message: "x" }, "path_encoding_error", "Le nom de ce fichier ou de l’un de ses dossiers n’est pas encodé en UTF-8 : Talvo ne pourrait pas y enregistrer vos modifications. Renommez-le ou choisissez un autre emplacement."],
    [{ code: "file_in_use", message: "x" }, "file_in_use", "Un autre programme utilise ce fichier. Réessayez dans un instant ou enregistrez une copie avec « Enregistrer sous »."],
    [{ code: "invalid_name", message: "x" }, "invalid_name", "Une erreur inattendue empêche cette opération."],
    [{ code: "internal", message: "x" }, "internal", "Une erreur inattendue empêche cette opération."],
    [{ code: "already_exists", message: 5 }, "unknown", "Une erreur inattendue empêche cette opération."],
    ["save_document: missing argument `request`", "unknown", "Une erreur inattendue empêche cette opération."],
    ['"just a json string"', "unknown", "Une erreur inattendue empêche cette opération."],
    [null, "unknown", "Une erreur inattendue empêche cette opération."],
    [new Error("boom"), "unknown", "Une erreur inattendue empêche cette opération."],
  ])("maps %j to %s", (rejection, code, message) => {
    const error = toFileServiceError(rejection);
    expect(error).toBeInstanceOf(FileServiceError);
    expect(error.name).toBe("FileServiceError");
    expect(error.code).toBe(code);
    expect(error.message).toBe(message);
  });

  it("speaks the language of the moment of the rejection", () => {
    setLocale("en");
    expect(toFileServiceError({ code: "encoding_error", message: "x" }).message).toBe("This file is not encoded as UTF-8.");
    expect(toFileServiceError({ code: "file_in_use", message: "x" }).message).toBe(
      "Another program is using this file. Try again in a moment, or save a copy with Save As.",
    );
  });

  it.each<[string, string, string]>([
    [
      "path_encoding_error",
      "Ce fichier ne peut pas être ouvert : son nom ou celui de l’un de ses dossiers n’est pas encodé en UTF-8, et Talvo ne pourrait pas y enregistrer vos modifications. Renommez-le, puis ouvrez-le de nouveau.",
      "This file cannot be opened: its name or the name of one of its folders is not valid UTF-8, so Talvo could not save your changes to it. Rename it, then open it again.",
    ],
    ["encoding_error", "Ce fichier n’est pas encodé en UTF-8.", "This file is not encoded as UTF-8."],
    ["not_authorized", "Ce fichier n’a pas été choisi explicitement dans Talvo.", "This file was not explicitly selected in Talvo."],
    ["internal", "Une erreur inattendue empêche cette opération.", "An unexpected error prevents this operation."],
  ])("says at an open what %s means for the file being opened", (code, french, english) => {
    const error = toFileServiceError({ code, message: "x" }, "open");
    expect([error.code, error.message]).toEqual([code, french]);
    setLocale("en");
    expect(toFileServiceError({ code, message: "x" }, "open").message).toBe(english);
  });
});

describe("exportErrorMessage", () => {
  it.each<[unknown, string, string]>([
    [{ code: "export_write_error", message: "x" }, "La copie exportée n’a pas pu être écrite à l’emplacement choisi.", "The exported copy could not be written to the selected location."],
    [{ code: "pdf_generation_error", message: "x" }, "Le document PDF n’a pas pu être généré.", "The PDF document could not be generated."],
    [{ code: "docx_generation_error", message: "x" }, "Le document DOCX n’a pas pu être généré.", "The DOCX document could not be generated."],
    [{ code: "toString", message: "x" }, "Une erreur inattendue empêche cette opération.", "An unexpected error prevents this operation."],
    [{ code: "write_error", message: "x" }, "Une erreur inattendue empêche cette opération.", "An unexpected error prevents this operation."],
    ["missing argument `request` of `export_document`", "Une erreur inattendue empêche cette opération.", "An unexpected error prevents this operation."],
  ])("%j", (rejection, french, english) => {
    expect(exportErrorMessage(rejection)).toBe(french);
    setLocale("en");
    expect(exportErrorMessage(rejection)).toBe(english);
  });
});
