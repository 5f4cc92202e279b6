#pragma once
// JSON forms of the library's records: its files in the pretty form with a final line
// feed, the bridge's requests and answers in the compact form. Read errors are texts.
#include <string>
#include <string_view>
#include <vector>

#include "json/json.hpp"
#include "library/records.hpp"
#include "result.hpp"

namespace talvo {

// The library's own files, from their bytes.
Result<LibraryIndex, std::string> parse_library_index(std::string_view bytes);
Result<RecoveryDraftMigrationJournal, std::string> parse_migration_journal(std::string_view bytes);

std::string library_index_file_text(const LibraryIndex& index);
std::string migration_journal_file_text(const RecoveryDraftMigrationJournal& journal);

// The page's `request` argument.
Result<LibraryDocumentRequest, std::string> read_library_document_request(const json::Value& value);
Result<LibraryDocumentRequest, std::string> read_open_library_document_request(const json::Value& value);
Result<SaveLibraryDocumentRequest, std::string> read_save_library_document_request(const json::Value& value);
Result<CreateLibraryDocumentRequest, std::string> read_create_library_document_request(const json::Value& value);
Result<RenameLibraryDocumentRequest, std::string> read_rename_library_document_request(const json::Value& value);
Result<RecoveryDraftMigrationRequest, std::string> read_recovery_draft_migration_request(const json::Value& value);
Result<RecoveryDraftMigrationVerification, std::string> read_recovery_draft_migration_verification(
    const json::Value& value);

// Answers, compact.
std::string library_document_json(const LibraryDocument& document);
std::string library_documents_json(const std::vector<LibraryDocument>& documents);
std::string library_documents_json_of(const std::vector<const LibraryDocument*>& documents);
std::string library_document_payload_json(const LibraryDocumentPayload& payload);
std::string recovery_draft_migration_result_json(const RecoveryDraftMigrationResult& result);

}  // namespace talvo
