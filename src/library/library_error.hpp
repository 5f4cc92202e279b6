#pragma once
// Every failure of the library store: a kind, the data it carries, and a French text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/os_error.hpp"
#include "result.hpp"

namespace talvo {

struct LibraryError {
  enum class Kind {
    IoStep,
    InvalidIndex,
    UnsupportedIndexVersion,
    InvalidDocumentId,
    DuplicateDocumentId,
    EmptyTitle,
    FileNameMismatch,
    UnsupportedProject,
    MissingDocumentFile,
    OrphanMarkdownFile,
    ActiveDocumentMissing,
    DocumentNotFound,
    RecoveryDraftWithoutSourceDate,
    RecoveryDraftConflict,
    RecoveryDraftOlder,
    MigrationDocumentMissing,
    MigrationMismatch,
    TitleTooLong,
  };

  Kind kind;
  // The kind's data, in its declared order; unused members stay empty.
  std::string first;
  std::string second;
  std::string third;
  std::uint32_t version = 0;

  static LibraryError io_step(std::string step, std::string path, std::string message);
  static LibraryError invalid_index(std::string text);
  static LibraryError unsupported_index_version(std::uint32_t version);
  static LibraryError invalid_document_id(std::string id);
  static LibraryError duplicate_document_id(std::string id);
  static LibraryError empty_title();
  static LibraryError file_name_mismatch(std::string id, std::string file_name);
  static LibraryError unsupported_project(std::string id, std::string project_id);
  static LibraryError missing_document_file(std::string id, std::string path);
  static LibraryError orphan_markdown_file(std::string path);
  static LibraryError active_document_missing(std::string id);
  static LibraryError document_not_found(std::string id);
  static LibraryError recovery_draft_without_source_date();
  static LibraryError recovery_draft_conflict(std::string saved_at);
  static LibraryError recovery_draft_older(std::string saved_at, std::string source_saved_at);
  static LibraryError migration_document_missing(std::string id);
  static LibraryError migration_mismatch(std::string document_id, std::string source_saved_at);
  static LibraryError title_too_long();

  bool operator==(const LibraryError&) const = default;
};

// The most characters a document's title may hold once trimmed: the page's own title
// fields stop at 255, and a longer title would only weigh on every listing.
inline constexpr std::size_t kMaxTitleCharacters = 1000;

// The error's French text with its values filled in.
std::string format_library_error(const LibraryError& error);

using LibraryStatus = Status<LibraryError>;
template <class T>
using LibraryResult = Result<T, LibraryError>;

// A failed step of the store's disk work, with the path it concerned.
LibraryError io_step_error(std::string_view step, const std::string& path, std::string message);
LibraryError io_step_error(std::string_view step, const std::string& path, const os::OsError& error);

}  // namespace talvo
