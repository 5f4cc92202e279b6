/*
 * Pins the French sentence that format_library_error produces for errors built by the LibraryError
 * factories. One table pairs an error with its full text, and one loop formats the error and
 * compares, so a changed word, accent or quotation mark fails here. Ids, paths and dates given to
 * a factory reappear unchanged inside the sentence.
 */
#include "library/library_error.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(LibraryErrorTest, EveryKindReadsItsFrenchText) {
  using E = LibraryError;
  // Arguments do not have to appear in the order they are passed: file_name_mismatch takes the id
  // first but its sentence names the file first, and migration_mismatch takes the document before
  // the date it prints first. Swapping two strings still compiles, so these rows use distinct
  // values.
  const std::pair<LibraryError, std::string> cases[] = {
      {E::io_step("lecture du document", "/d/x.md", "No such file or directory"),
       "lecture du document (/d/x.md): No such file or directory"},
      {E::invalid_index("trailing characters"), "Index de biblioth\u00E8que invalide : trailing characters"},
      {E::unsupported_index_version(2), "Version d\u2019index non prise en charge : 2"},
      {E::invalid_document_id("abc"), "Identifiant de document invalide : abc"},
      {E::duplicate_document_id("i"), "Identifiant de document dupliqu\u00E9 : i"},
      {E::empty_title(), "Le titre du document est vide."},
      {E::file_name_mismatch("the-id", "x.md"),
       "Le fichier \u00AB x.md \u00BB ne correspond pas \u00E0 l\u2019identifiant \u00AB the-id \u00BB."},
      {E::unsupported_project("i", "p"),
       "Le document \u00AB i \u00BB r\u00E9f\u00E9rence le projet non pris en charge \u00AB p \u00BB."},
      {E::missing_document_file("i", "/d/i.md"), "Le fichier du document \u00AB i \u00BB est absent : /d/i.md"},
      {E::orphan_markdown_file("/d/notes.MD"),
       "Un fichier Markdown n\u2019est r\u00E9f\u00E9renc\u00E9 par aucun document : /d/notes.MD"},
      {E::active_document_missing("i"), "Le document actif \u00AB i \u00BB n\u2019existe pas dans l\u2019index."},
      {E::document_not_found("i"), "Document introuvable : i"},
      {E::recovery_draft_without_source_date(),
       "Le brouillon de r\u00E9cup\u00E9ration n\u2019a pas de date source valide."},
      {E::recovery_draft_conflict("2026-01-01T00:00:00.000Z"),
       "Le brouillon \u00AB 2026-01-01T00:00:00.000Z \u00BB diff\u00E8re du document d\u00E9j\u00E0 migr\u00E9."},
      {E::recovery_draft_older("A", "B"),
       "Le brouillon \u00AB A \u00BB est ant\u00E9rieur \u00E0 la migration \u00AB B \u00BB."},
      {E::migration_document_missing("i"), "Le document de migration \u00AB i \u00BB est absent de l\u2019index."},
      {E::migration_mismatch("doc", "date"),
       "La migration \u00AB date \u00BB ne r\u00E9f\u00E9rence pas le document \u00AB doc \u00BB."},
      {E::title_too_long(), "Le titre du document d\u00E9passe 1000 caract\u00E8res."},
  };
  for (const auto& [error, text] : cases) {
    const std::string formatted = format_library_error(error);
    EXPECT_EQ(formatted, text);
    // French typesetting often puts a no-break space before a colon or inside guillemets; these
    // texts use plain spaces. The two searches still catch one that was put into both the
    // formatter and the table, where the comparison above would pass.
    EXPECT_EQ(formatted.find("\u00A0"), std::string::npos) << formatted;
    EXPECT_EQ(formatted.find("\u202F"), std::string::npos) << formatted;
  }
}

}  // namespace
}  // namespace talvo
