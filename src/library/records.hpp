/*
 * Plain value types that carry library data between the files, the store and the page. Each member
 * has a default, so a record can start empty and be filled field by field. The types check nothing
 * themselves; the store applies its rules when it loads or saves an index.
 */
#pragma once
// The library's records: its own files (index, migration journal), the page's requests
// and the answers it gets.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace talvo {

// The store accepts a record only if its title is not blank, its file name matches its id and
// project_id is absent.
struct LibraryDocument {
  std::string id{};
  std::optional<std::string> project_id{};
  std::string title{};
  std::string file_name{};
  std::optional<std::string> template_type{};
  std::string created_at{};
  std::string updated_at{};
  std::optional<std::string> last_opened_at{};

  // Compares member by member, so an absent template_type differs from an empty one.
  bool operator==(const LibraryDocument&) const = default;
};

struct RecoveryDraftMigration {
  std::string source_saved_at{};
  std::string document_id{};

  bool operator==(const RecoveryDraftMigration&) const = default;
};

// The whole content of index.json.
struct LibraryIndex {
  // Validation refuses any value but 1.
  std::uint32_t schema_version = 1;
  // When present, it must be the id of one of the documents.
  std::optional<std::string> active_document_id{};
  std::optional<RecoveryDraftMigration> recovery_draft_v1{};  // the only member of `migrations`
  std::vector<LibraryDocument> documents{};

  bool operator==(const LibraryIndex&) const = default;
};

// A move of the recovery draft in flight.
struct RecoveryDraftMigrationJournal {
  std::string source_saved_at{};
  // Record and text travel together: on load, the step that finishes the move is given only the
  // index and this journal.
  LibraryDocument document{};
  std::string content{};

  bool operator==(const RecoveryDraftMigrationJournal&) const = default;
};

// Two request shapes, the general one and the one for opening, are read into this type.
struct LibraryDocumentRequest {
  std::string document_id{};
};

struct SaveLibraryDocumentRequest {
  std::string document_id{};
  std::string content{};
};

struct CreateLibraryDocumentRequest {
  std::string title{};
  std::string content{};
  std::optional<std::string> template_type{};
};

struct RenameLibraryDocumentRequest {
  std::string document_id{};
  std::string title{};
};

struct RecoveryDraftMigrationRequest {
  std::string name{};
  std::string content{};
  std::string saved_at{};
  std::optional<std::string> template_type{};
};

struct RecoveryDraftMigrationVerification {
  std::string document_id{};
  std::string source_saved_at{};
};

struct LibraryDocumentPayload {
  LibraryDocument document{};
  std::string content{};

  bool operator==(const LibraryDocumentPayload&) const = default;
};

struct RecoveryDraftMigrationResult {
  LibraryDocument document{};
  bool created = false;

  bool operator==(const RecoveryDraftMigrationResult&) const = default;
};

}  // namespace talvo
