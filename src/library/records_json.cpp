/*
 * Maps the library's records to JSON through constant tables, each row giving a key, whether it is
 * required and the member it fills. The same tables drive reading and writing, so changing a key
 * of the document table alters the index file, the migration journal and the page's answers
 * together. File bytes are parsed here before they are read as records, while the page's requests
 * arrive as parsed values. Lists of documents are measured first, so that their text goes into a
 * buffer of about the right size.
 */
#include "library/records_json.hpp"

#include "json/record_reader.hpp"
#include "json/writer.hpp"

namespace talvo {
namespace {

using json::Field;
using json::into;
using json::Optional;
using json::RecordShape;
using json::Required;
using json::Source;
using json::Value;
using json::read_text;

// Shared by the index, the journal and the answers. Making a row Required here would also apply to
// index files already on disk.
constexpr Field<LibraryDocument> kDocumentFields[] = {
    {"id", Required, into<&LibraryDocument::id, read_text>},
    {"projectId", Optional, into<&LibraryDocument::project_id, read_text>},
    {"title", Required, into<&LibraryDocument::title, read_text>},
    {"fileName", Required, into<&LibraryDocument::file_name, read_text>},
    {"templateType", Optional, into<&LibraryDocument::template_type, read_text>},
    {"createdAt", Required, into<&LibraryDocument::created_at, read_text>},
    {"updatedAt", Required, into<&LibraryDocument::updated_at, read_text>},
    {"lastOpenedAt", Optional, into<&LibraryDocument::last_opened_at, read_text>},
};
// Other tables take this shape as a template argument, so it has to be a constant defined above
// them.
constexpr RecordShape<LibraryDocument> kDocument{"LibraryDocument", kDocumentFields};

constexpr Field<RecoveryDraftMigration> kMigrationFields[] = {
    {"sourceSavedAt", Required, into<&RecoveryDraftMigration::source_saved_at, read_text>},
    {"documentId", Required, into<&RecoveryDraftMigration::document_id, read_text>},
};
constexpr RecordShape<RecoveryDraftMigration> kMigration{"RecoveryDraftMigration", kMigrationFields};

// The index file's `migrations` is a record of its own whose fields are the index's members.
constexpr Field<LibraryIndex> kMigrationsFields[] = {
    {"recoveryDraftV1", Optional, into<&LibraryIndex::recovery_draft_v1, json::nested<kMigration>>},
};
// The shape is over LibraryIndex and not over a type of its own: the nested JSON object is
// flattened, and its recoveryDraftV1 lands in the index's recovery_draft_v1.
constexpr RecordShape<LibraryIndex> kMigrations{"LibraryMigrations", kMigrationsFields};

// `migrations` is required although its one field is optional, so an index with no moved draft
// still carries the object. The smallest complete index has schemaVersion, migrations and
// documents.
constexpr Field<LibraryIndex> kIndexFields[] = {
    {"schemaVersion", Required, into<&LibraryIndex::schema_version, json::read_u32>},
    {"activeDocumentId", Optional, into<&LibraryIndex::active_document_id, read_text>},
    {"migrations", Required, json::members_in<kMigrations>},
    {"documents", Required, into<&LibraryIndex::documents, json::sequence<kDocument>>},
};
constexpr RecordShape<LibraryIndex> kIndex{"LibraryIndex", kIndexFields};

// The document is nested with the index's own shape, so a record has the same form in both files.
constexpr Field<RecoveryDraftMigrationJournal> kJournalFields[] = {
    {"sourceSavedAt", Required, into<&RecoveryDraftMigrationJournal::source_saved_at, read_text>},
    {"document", Required, into<&RecoveryDraftMigrationJournal::document, json::nested<kDocument>>},
    {"content", Required, into<&RecoveryDraftMigrationJournal::content, read_text>},
};
constexpr RecordShape<RecoveryDraftMigrationJournal> kJournal{"RecoveryDraftMigrationJournal", kJournalFields};

constexpr Field<LibraryDocumentRequest> kIdFields[] = {
    {"documentId", Required, into<&LibraryDocumentRequest::document_id, read_text>},
};
// Both shapes use one field table and differ only in their name; a field added to kIdFields
// reaches both requests.
constexpr RecordShape<LibraryDocumentRequest> kDocumentRequest{"LibraryDocumentRequest", kIdFields};
constexpr RecordShape<LibraryDocumentRequest> kOpenRequest{"OpenLibraryDocumentRequest", kIdFields};

// Content is required, so saving an emptied document means sending an empty text and not leaving
// the key out.
constexpr Field<SaveLibraryDocumentRequest> kSaveFields[] = {
    {"documentId", Required, into<&SaveLibraryDocumentRequest::document_id, read_text>},
    {"content", Required, into<&SaveLibraryDocumentRequest::content, read_text>},
};
constexpr RecordShape<SaveLibraryDocumentRequest> kSaveLibraryRequest{"SaveLibraryDocumentRequest", kSaveFields};

// There is no row for an id, a file name or a date, so the page cannot set them through this
// request.
constexpr Field<CreateLibraryDocumentRequest> kCreateFields[] = {
    {"title", Required, into<&CreateLibraryDocumentRequest::title, read_text>},
    {"content", Required, into<&CreateLibraryDocumentRequest::content, read_text>},
    {"templateType", Optional, into<&CreateLibraryDocumentRequest::template_type, read_text>},
};
constexpr RecordShape<CreateLibraryDocumentRequest> kCreateRequest{"CreateLibraryDocumentRequest", kCreateFields};

constexpr Field<RenameLibraryDocumentRequest> kRenameFields[] = {
    {"documentId", Required, into<&RenameLibraryDocumentRequest::document_id, read_text>},
    {"title", Required, into<&RenameLibraryDocumentRequest::title, read_text>},
};
constexpr RecordShape<RenameLibraryDocumentRequest> kRenameRequest{"RenameLibraryDocumentRequest", kRenameFields};

// The draft's title arrives under `name`, unlike the `title` of a create request.
constexpr Field<RecoveryDraftMigrationRequest> kDraftFields[] = {
    {"name", Required, into<&RecoveryDraftMigrationRequest::name, read_text>},
    {"content", Required, into<&RecoveryDraftMigrationRequest::content, read_text>},
    {"savedAt", Required, into<&RecoveryDraftMigrationRequest::saved_at, read_text>},
    {"templateType", Optional, into<&RecoveryDraftMigrationRequest::template_type, read_text>},
};
constexpr RecordShape<RecoveryDraftMigrationRequest> kDraftRequest{"RecoveryDraftMigrationRequest", kDraftFields};

// These are the keys of kMigrationFields too, but the tables are separate: one belongs to the
// index file and the other to the page's request, and a change to one does not follow in the
// other.
constexpr Field<RecoveryDraftMigrationVerification> kVerificationFields[] = {
    {"documentId", Required, into<&RecoveryDraftMigrationVerification::document_id, read_text>},
    {"sourceSavedAt", Required, into<&RecoveryDraftMigrationVerification::source_saved_at, read_text>},
};
constexpr RecordShape<RecoveryDraftMigrationVerification> kVerification{"RecoveryDraftMigrationVerification",
                                                                         kVerificationFields};

// Answers only, read by the page: their tables serve the writers.
constexpr Field<LibraryDocumentPayload> kPayloadFields[] = {
    {"document", Required, into<&LibraryDocumentPayload::document, json::nested<kDocument>>},
    {"content", Required, into<&LibraryDocumentPayload::content, read_text>},
};
constexpr RecordShape<LibraryDocumentPayload> kPayload{"LibraryDocumentPayload", kPayloadFields};

constexpr Field<RecoveryDraftMigrationResult> kMigrationResultFields[] = {
    {"document", Required, into<&RecoveryDraftMigrationResult::document, json::nested<kDocument>>},
    {"created", Required, into<&RecoveryDraftMigrationResult::created, json::read_bool>},
};
constexpr RecordShape<RecoveryDraftMigrationResult> kMigrationResult{"RecoveryDraftMigrationResult",
                                                                     kMigrationResultFields};

// Fails with a text in two cases: the bytes are not acceptable JSON, or the parsed value does not
// fit the shape.
template <class T>
Result<T, std::string> parse_file(std::string_view bytes, const RecordShape<T>& shape) {
  // The depth limit leaves ample room: an index nests three levels, the root object, the documents
  // array and a document.
  auto value = json::parse(bytes, {.track_duplicate_keys = true, .max_depth = 128});
  if (!value) return fail(std::move(value.error()));
  return json::read_record(*value, shape, Source::File);
}

// The keys, quotation marks and separators of one record, with `null` in every optional
// field, in each style (pretty adds a line and its indent per field).
constexpr std::size_t kCompactRecordSize = 128;
// The compact form needs 122 characters for a record with empty texts, null optionals and its
// comma, so 128 leaves a little room. The 80 more here allow 10 per field for the line and its
// indent over eight fields. Adding a field to LibraryDocument means raising both constants.
constexpr std::size_t kPrettyRecordSize = 208;

// These two overloads let text_size take a list of records or a list of pointers. The pointers
// must not be null.
const LibraryDocument& record_of(const LibraryDocument& d) { return d; }
const LibraryDocument& record_of(const LibraryDocument* d) { return *d; }

// About the length of these records' text, more only when titles need escapes: a library's
// text of megabytes is written into one buffer instead of being copied as it grows.
template <class Records>
std::size_t text_size(const Records& documents, std::size_t per_record) {
  // An absent text counts zero because its `null` is already in per_record. A present one swaps
  // those four letters for two quotation marks, so the estimate comes out slightly high.
  const auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
  std::size_t total = 0;
  for (const auto& entry : documents) {
    const LibraryDocument& d = record_of(entry);
    // A compact record with texts of 36, 5, 39, 24 and 24 characters and no optional field counts
    // 128 + 128 = 256.
    total += per_record + d.id.size() + size(d.project_id) + d.title.size() + d.file_name.size() +
             size(d.template_type) + d.created_at.size() + d.updated_at.size() + size(d.last_opened_at);
  }
  return total;
}

}  // namespace

Result<LibraryIndex, std::string> parse_library_index(std::string_view bytes) { return parse_file(bytes, kIndex); }

Result<RecoveryDraftMigrationJournal, std::string> parse_migration_journal(std::string_view bytes) {
  return parse_file(bytes, kJournal);
}

// Uses the table that parse_library_index reads with, so the two stay in step. The 512 is room for
// the members around the documents; it affects only the reservation, not the text.
std::string library_index_file_text(const LibraryIndex& index) {
  json::Writer out(json::Writer::Style::Pretty);
  out.reserve(512 + text_size(index.documents, kPrettyRecordSize));
  json::write_record(out, index, kIndex);
  // finish is called on an rvalue: the writer gives up its text and must not be used afterwards.
  return std::move(out).finish();
}

// Written through kJournal, the same table that parse_migration_journal uses to read it back after
// an interruption.
std::string migration_journal_file_text(const RecoveryDraftMigrationJournal& journal) {
  json::Writer out(json::Writer::Style::Pretty);
  json::write_record(out, journal, kJournal);
  return std::move(out).finish();
}

// This and the readers below take a value that is already parsed, so the duplicate-key tracking
// and depth limit of parse_file are not applied here. Source::Bridge tells the record reader that
// the value came from the page.
Result<LibraryDocumentRequest, std::string> read_library_document_request(const Value& value) {
  return json::read_record(value, kDocumentRequest, Source::Bridge);
}

Result<LibraryDocumentRequest, std::string> read_open_library_document_request(const Value& value) {
  return json::read_record(value, kOpenRequest, Source::Bridge);
}

Result<SaveLibraryDocumentRequest, std::string> read_save_library_document_request(const Value& value) {
  return json::read_record(value, kSaveLibraryRequest, Source::Bridge);
}

Result<CreateLibraryDocumentRequest, std::string> read_create_library_document_request(const Value& value) {
  return json::read_record(value, kCreateRequest, Source::Bridge);
}

Result<RenameLibraryDocumentRequest, std::string> read_rename_library_document_request(const Value& value) {
  return json::read_record(value, kRenameRequest, Source::Bridge);
}

Result<RecoveryDraftMigrationRequest, std::string> read_recovery_draft_migration_request(const Value& value) {
  return json::read_record(value, kDraftRequest, Source::Bridge);
}

Result<RecoveryDraftMigrationVerification, std::string> read_recovery_draft_migration_verification(const Value& value) {
  return json::read_record(value, kVerification, Source::Bridge);
}

std::string library_document_json(const LibraryDocument& document) { return json::record_text(document, kDocument); }

// Takes pointers so that a caller can write a selection or another order without copying records.
// Each must be non-null and stay valid during the call. An empty list gives an empty array.
std::string library_documents_json_of(const std::vector<const LibraryDocument*>& documents) {
  json::Writer out;
  // The 2 is for the array's brackets.
  out.reserve(2 + text_size(documents, kCompactRecordSize));
  out.begin_array();
  for (const LibraryDocument* d : documents) json::write_record(out, *d, kDocument);
  out.end_array();
  return std::move(out).finish();
}

// The pointers refer to the caller's vector, which is not changed before the text is complete.
std::string library_documents_json(const std::vector<LibraryDocument>& documents) {
  std::vector<const LibraryDocument*> pointers;
  pointers.reserve(documents.size());
  for (const LibraryDocument& d : documents) pointers.push_back(&d);
  return library_documents_json_of(pointers);
}

std::string library_document_payload_json(const LibraryDocumentPayload& payload) {
  return json::record_text(payload, kPayload);
}

std::string recovery_draft_migration_result_json(const RecoveryDraftMigrationResult& result) {
  return json::record_text(result, kMigrationResult);
}

}  // namespace talvo
