/*
 * Builds the library's error values and turns them into French text. The factories place their
 * strings by position in three general slots through one shared helper, and the formatter reads
 * the same positions back. Nothing but that order ties a slot to its meaning, so a factory and its
 * case in the formatter must change together. Values are stored raw; quotation marks and wording
 * are added only when formatting, which keeps comparison of two errors a matter of data rather
 * than text.
 */
#include "library/library_error.hpp"

namespace talvo {
namespace {

// Slots not passed stay empty and `version` keeps its default of 0. Equality compares every
// member, so two errors of one kind with the same data compare equal.
LibraryError make(LibraryError::Kind kind, std::string first = {}, std::string second = {}, std::string third = {}) {
  return LibraryError{kind, std::move(first), std::move(second), std::move(third)};
}

// Guillemets with one ordinary space inside.
std::string quoted(const std::string& value) { return "\u00AB " + value + " \u00BB"; }

}  // namespace

// The step is copied into an owned string, because the error may outlive the text the view points
// at.
LibraryError io_step_error(std::string_view step, const std::string& path, std::string message) {
  return LibraryError::io_step(std::string(step), path, std::move(message));
}

// Only the text of the system error is kept. The parameter is a const reference, so the text is
// copied even when a caller passes the error with `std::move`.
LibraryError io_step_error(std::string_view step, const std::string& path, const os::OsError& error) {
  return io_step_error(step, path, error.text);
}

// The order is step, path, message, which the formatter prints as "step (path): message".
LibraryError LibraryError::io_step(std::string step, std::string path, std::string message) {
  return make(Kind::IoStep, std::move(step), std::move(path), std::move(message));
}
LibraryError LibraryError::invalid_index(std::string text) { return make(Kind::InvalidIndex, std::move(text)); }
// The number has its own member and `make` has no parameter for it, so it is set afterwards.
LibraryError LibraryError::unsupported_index_version(std::uint32_t version) {
  LibraryError error = make(Kind::UnsupportedIndexVersion);
  error.version = version;
  return error;
}
LibraryError LibraryError::invalid_document_id(std::string id) { return make(Kind::InvalidDocumentId, std::move(id)); }
LibraryError LibraryError::duplicate_document_id(std::string id) {
  return make(Kind::DuplicateDocumentId, std::move(id));
}
LibraryError LibraryError::empty_title() { return make(Kind::EmptyTitle); }
// The id takes the first slot although the sentence names the file first; the formatter reads the
// slots in reverse.
LibraryError LibraryError::file_name_mismatch(std::string id, std::string file_name) {
  return make(Kind::FileNameMismatch, std::move(id), std::move(file_name));
}
LibraryError LibraryError::unsupported_project(std::string id, std::string project_id) {
  return make(Kind::UnsupportedProject, std::move(id), std::move(project_id));
}
LibraryError LibraryError::missing_document_file(std::string id, std::string path) {
  return make(Kind::MissingDocumentFile, std::move(id), std::move(path));
}
LibraryError LibraryError::orphan_markdown_file(std::string path) {
  return make(Kind::OrphanMarkdownFile, std::move(path));
}
LibraryError LibraryError::active_document_missing(std::string id) {
  return make(Kind::ActiveDocumentMissing, std::move(id));
}
LibraryError LibraryError::document_not_found(std::string id) { return make(Kind::DocumentNotFound, std::move(id)); }
LibraryError LibraryError::recovery_draft_without_source_date() { return make(Kind::RecoveryDraftWithoutSourceDate); }
LibraryError LibraryError::recovery_draft_conflict(std::string saved_at) {
  return make(Kind::RecoveryDraftConflict, std::move(saved_at));
}
// The draft's own date comes first, then the date of the recorded migration. Both are plain
// strings, so the compiler cannot notice a swap.
LibraryError LibraryError::recovery_draft_older(std::string saved_at, std::string source_saved_at) {
  return make(Kind::RecoveryDraftOlder, std::move(saved_at), std::move(source_saved_at));
}
LibraryError LibraryError::migration_document_missing(std::string id) {
  return make(Kind::MigrationDocumentMissing, std::move(id));
}
LibraryError LibraryError::migration_mismatch(std::string document_id, std::string source_saved_at) {
  return make(Kind::MigrationMismatch, std::move(document_id), std::move(source_saved_at));
}
LibraryError LibraryError::title_too_long() { return make(Kind::TitleTooLong); }

// The switch has no default label, so a compiler with switch warnings on can point out a new kind
// that has no text.
std::string format_library_error(const LibraryError& e) {
  using Kind = LibraryError::Kind;
  switch (e.kind) {
    // With "lecture", "/a/b" and "refus" in the three slots this gives "lecture (/a/b): refus".
    case Kind::IoStep: return e.first + " (" + e.second + "): " + e.third;
    case Kind::InvalidIndex: return "Index de biblioth\u00E8que invalide : " + e.first;
    case Kind::UnsupportedIndexVersion:
      return "Version d\u2019index non prise en charge : " + std::to_string(e.version);
    case Kind::InvalidDocumentId: return "Identifiant de document invalide : " + e.first;
    case Kind::DuplicateDocumentId: return "Identifiant de document dupliqu\u00E9 : " + e.first;
    case Kind::EmptyTitle: return "Le titre du document est vide.";
    case Kind::FileNameMismatch:
      return "Le fichier " + quoted(e.second) + " ne correspond pas \u00E0 l\u2019identifiant " + quoted(e.first) + ".";
    case Kind::UnsupportedProject:
      return "Le document " + quoted(e.first) + " r\u00E9f\u00E9rence le projet non pris en charge " +
             quoted(e.second) + ".";
    case Kind::MissingDocumentFile: return "Le fichier du document " + quoted(e.first) + " est absent : " + e.second;
    case Kind::OrphanMarkdownFile:
      return "Un fichier Markdown n\u2019est r\u00E9f\u00E9renc\u00E9 par aucun document : " + e.first;
    case Kind::ActiveDocumentMissing:
      return "Le document actif " + quoted(e.first) + " n\u2019existe pas dans l\u2019index.";
    case Kind::DocumentNotFound: return "Document introuvable : " + e.first;
    case Kind::RecoveryDraftWithoutSourceDate:
      return "Le brouillon de r\u00E9cup\u00E9ration n\u2019a pas de date source valide.";
    case Kind::RecoveryDraftConflict:
      return "Le brouillon " + quoted(e.first) + " diff\u00E8re du document d\u00E9j\u00E0 migr\u00E9.";
    case Kind::RecoveryDraftOlder:
      return "Le brouillon " + quoted(e.first) + " est ant\u00E9rieur \u00E0 la migration " + quoted(e.second) + ".";
    case Kind::MigrationDocumentMissing:
      return "Le document de migration " + quoted(e.first) + " est absent de l\u2019index.";
    case Kind::MigrationMismatch:
      // The date in the second slot is printed before the document id in the first.
      return "La migration " + quoted(e.second) + " ne r\u00E9f\u00E9rence pas le document " + quoted(e.first) + ".";
    case Kind::TitleTooLong:
      // The limit is read from the constant, so the sentence follows a change to it; at 1000 it
      // reads "dépasse 1000 caractères."
      return "Le titre du document d\u00E9passe " + std::to_string(kMaxTitleCharacters) + " caract\u00E8res.";
  }
  // Reached only when `kind` holds a value outside the cases above; the text is then empty.
  return {};
}

}  // namespace talvo
