#include "library/records_json.hpp"

#include "json/record_reader.hpp"
#include "json/writer.hpp"

namespace talvo {
namespace {

using json::FieldRule;
using json::RecordShape;
using json::Source;
using json::Value;
using FieldError = std::optional<std::string>;

constexpr FieldRule kDocumentFields[] = {{"id"},        {"projectId", true},    {"title"},
                                         {"fileName"},  {"templateType", true}, {"createdAt"},
                                         {"updatedAt"}, {"lastOpenedAt", true}};
constexpr RecordShape kDocument{"LibraryDocument", kDocumentFields};
constexpr FieldRule kIndexFields[] = {{"schemaVersion"}, {"activeDocumentId", true}, {"migrations"}, {"documents"}};
constexpr RecordShape kIndex{"LibraryIndex", kIndexFields};
constexpr FieldRule kMigrationsFields[] = {{"recoveryDraftV1", true}};
constexpr RecordShape kMigrations{"LibraryMigrations", kMigrationsFields};
constexpr FieldRule kMigrationFields[] = {{"sourceSavedAt"}, {"documentId"}};
constexpr RecordShape kMigration{"RecoveryDraftMigration", kMigrationFields};
constexpr FieldRule kJournalFields[] = {{"sourceSavedAt"}, {"document"}, {"content"}};
constexpr RecordShape kJournal{"RecoveryDraftMigrationJournal", kJournalFields};

constexpr FieldRule kIdFields[] = {{"documentId"}};
constexpr RecordShape kDocumentRequest{"LibraryDocumentRequest", kIdFields};
constexpr RecordShape kOpenRequest{"OpenLibraryDocumentRequest", kIdFields};
constexpr FieldRule kSaveFields[] = {{"documentId"}, {"content"}};
constexpr RecordShape kSaveRequest{"SaveLibraryDocumentRequest", kSaveFields};
constexpr FieldRule kCreateFields[] = {{"title"}, {"content"}, {"templateType", true}};
constexpr RecordShape kCreateRequest{"CreateLibraryDocumentRequest", kCreateFields};
constexpr FieldRule kRenameFields[] = {{"documentId"}, {"title"}};
constexpr RecordShape kRenameRequest{"RenameLibraryDocumentRequest", kRenameFields};
constexpr FieldRule kDraftFields[] = {{"name"}, {"content"}, {"savedAt"}, {"templateType", true}};
constexpr RecordShape kDraftRequest{"RecoveryDraftMigrationRequest", kDraftFields};
constexpr FieldRule kVerificationFields[] = {{"documentId"}, {"sourceSavedAt"}};
constexpr RecordShape kVerification{"RecoveryDraftMigrationVerification", kVerificationFields};

FieldError assign(std::string& to, const Value* value) {
  auto text = json::read_text(value);
  if (!text) return std::move(text.error());
  to = std::move(*text);
  return std::nullopt;
}

FieldError assign(std::optional<std::string>& to, const Value* value) {
  auto text = json::read_optional_text(value);
  if (!text) return std::move(text.error());
  to = std::move(*text);
  return std::nullopt;
}

template <class T, class Setter>
Result<T, std::string> read_as(const Value& value, const RecordShape& spec, Source source, Setter set) {
  T record{};
  auto status = json::read_record(
      value, spec, source, [&](std::size_t i, const Value* field) -> FieldError { return set(record, i, field); });
  if (!status) return fail(std::move(status.error()));
  return record;
}

// Nested records are read by the same rule as the record that holds them.
template <class T, class Reader>
FieldError assign_record(T& to, const Value* value, Source source, Reader read) {
  if (!value) return std::string("invalid type: null, expected a record");
  auto record = read(*value, source);
  if (!record) return std::move(record.error());
  to = std::move(*record);
  return std::nullopt;
}

Result<LibraryDocument, std::string> read_document(const Value& value, Source source) {
  return read_as<LibraryDocument>(value, kDocument, source, [](LibraryDocument& d, std::size_t i, const Value* v) {
    switch (i) {
      case 0: return assign(d.id, v);
      case 1: return assign(d.project_id, v);
      case 2: return assign(d.title, v);
      case 3: return assign(d.file_name, v);
      case 4: return assign(d.template_type, v);
      case 5: return assign(d.created_at, v);
      case 6: return assign(d.updated_at, v);
      default: return assign(d.last_opened_at, v);
    }
  });
}

Result<RecoveryDraftMigration, std::string> read_migration(const Value& value, Source source) {
  return read_as<RecoveryDraftMigration>(value, kMigration, source,
                                         [](RecoveryDraftMigration& m, std::size_t i, const Value* v) {
                                           return i == 0 ? assign(m.source_saved_at, v) : assign(m.document_id, v);
                                         });
}

using Migrations = std::optional<RecoveryDraftMigration>;

Result<Migrations, std::string> read_migrations(const Value& value, Source source) {
  return read_as<Migrations>(value, kMigrations, source,
                             [source](Migrations& m, std::size_t, const Value* v) -> FieldError {
                               if (!v) return std::nullopt;
                               auto migration = read_migration(*v, source);
                               if (!migration) return std::move(migration.error());
                               m = std::move(*migration);
                               return std::nullopt;
                             });
}

FieldError assign_documents(std::vector<LibraryDocument>& to, const Value* value, Source source) {
  if (!value || !value->is_array())
    return "invalid type: " + (value ? json::describe(*value) : std::string("null")) + ", expected a sequence";
  to.reserve(value->size());
  for (const Value& element : *value) {
    auto document = read_document(element, source);
    if (!document) return std::move(document.error());
    to.push_back(std::move(*document));
  }
  return std::nullopt;
}

Result<LibraryIndex, std::string> read_index(const Value& value, Source source) {
  return read_as<LibraryIndex>(value, kIndex, source,
                               [source](LibraryIndex& x, std::size_t i, const Value* v) -> FieldError {
                                 switch (i) {
                                   case 0: {
                                     auto version = json::read_u32(v);
                                     if (!version) return std::move(version.error());
                                     x.schema_version = *version;
                                     return std::nullopt;
                                   }
                                   case 1: return assign(x.active_document_id, v);
                                   case 2: return assign_record(x.recovery_draft_v1, v, source, read_migrations);
                                   default: return assign_documents(x.documents, v, source);
                                 }
                               });
}

Result<RecoveryDraftMigrationJournal, std::string> read_journal(const Value& value, Source source) {
  return read_as<RecoveryDraftMigrationJournal>(
      value, kJournal, source, [source](RecoveryDraftMigrationJournal& j, std::size_t i, const Value* v) -> FieldError {
        switch (i) {
          case 0: return assign(j.source_saved_at, v);
          case 1: return assign_record(j.document, v, source, read_document);
          default: return assign(j.content, v);
        }
      });
}

template <class Reader>
auto parse_file(std::string_view bytes, Reader read) -> decltype(read(Value(), Source::File)) {
  auto value = json::parse(bytes, {.track_duplicate_keys = true, .max_depth = 128});
  if (!value) return fail(std::move(value.error()));
  return read(*value, Source::File);
}

// The keys, quotation marks and separators of one record, with `null` in every optional
// field, in each style (pretty adds a line and its indent per field).
constexpr std::size_t kCompactRecordSize = 128;
constexpr std::size_t kPrettyRecordSize = 208;

const LibraryDocument& record_of(const LibraryDocument& d) { return d; }
const LibraryDocument& record_of(const LibraryDocument* d) { return *d; }

// About the length of these records' text, more only when titles need escapes: a library's
// text of megabytes is written into one buffer instead of being copied as it grows.
template <class Records>
std::size_t text_size(const Records& documents, std::size_t per_record) {
  const auto size = [](const std::optional<std::string>& text) { return text ? text->size() : 0; };
  std::size_t total = 0;
  for (const auto& entry : documents) {
    const LibraryDocument& d = record_of(entry);
    total += per_record + d.id.size() + size(d.project_id) + d.title.size() + d.file_name.size() +
             size(d.template_type) + d.created_at.size() + d.updated_at.size() + size(d.last_opened_at);
  }
  return total;
}

void write(json::Writer& out, const LibraryDocument& d) {
  out.begin_object();
  out.key("id").string(d.id);
  out.key("projectId").optional_string(d.project_id ? &*d.project_id : nullptr);
  out.key("title").string(d.title);
  out.key("fileName").string(d.file_name);
  out.key("templateType").optional_string(d.template_type ? &*d.template_type : nullptr);
  out.key("createdAt").string(d.created_at);
  out.key("updatedAt").string(d.updated_at);
  out.key("lastOpenedAt").optional_string(d.last_opened_at ? &*d.last_opened_at : nullptr);
  out.end_object();
}

}  // namespace

Result<LibraryIndex, std::string> parse_library_index(std::string_view bytes) { return parse_file(bytes, read_index); }

Result<RecoveryDraftMigrationJournal, std::string> parse_migration_journal(std::string_view bytes) {
  return parse_file(bytes, read_journal);
}

std::string library_index_file_text(const LibraryIndex& index) {
  json::Writer out(json::Writer::Style::Pretty);
  out.reserve(512 + text_size(index.documents, kPrettyRecordSize));
  out.begin_object();
  out.key("schemaVersion").number(static_cast<std::uint64_t>(index.schema_version));
  out.key("activeDocumentId").optional_string(index.active_document_id ? &*index.active_document_id : nullptr);
  out.key("migrations").begin_object().key("recoveryDraftV1");
  if (const auto& m = index.recovery_draft_v1) {
    out.begin_object().key("sourceSavedAt").string(m->source_saved_at).key("documentId").string(m->document_id);
    out.end_object();
  } else {
    out.null();
  }
  out.end_object();
  out.key("documents").begin_array();
  for (const LibraryDocument& d : index.documents) write(out, d);
  out.end_array();
  out.end_object();
  return std::move(out).finish();
}

std::string migration_journal_file_text(const RecoveryDraftMigrationJournal& journal) {
  json::Writer out(json::Writer::Style::Pretty);
  out.begin_object().key("sourceSavedAt").string(journal.source_saved_at).key("document");
  write(out, journal.document);
  out.key("content").string(journal.content).end_object();
  return std::move(out).finish();
}

Result<LibraryDocumentRequest, std::string> read_library_document_request(const Value& value) {
  return read_as<LibraryDocumentRequest>(value, kDocumentRequest, Source::Bridge,
                                         [](auto& r, std::size_t, const Value* v) { return assign(r.document_id, v); });
}

Result<LibraryDocumentRequest, std::string> read_open_library_document_request(const Value& value) {
  return read_as<LibraryDocumentRequest>(value, kOpenRequest, Source::Bridge,
                                         [](auto& r, std::size_t, const Value* v) { return assign(r.document_id, v); });
}

Result<SaveLibraryDocumentRequest, std::string> read_save_library_document_request(const Value& value) {
  return read_as<SaveLibraryDocumentRequest>(
      value, kSaveRequest, Source::Bridge,
      [](auto& r, std::size_t i, const Value* v) { return i == 0 ? assign(r.document_id, v) : assign(r.content, v); });
}

Result<CreateLibraryDocumentRequest, std::string> read_create_library_document_request(const Value& value) {
  return read_as<CreateLibraryDocumentRequest>(value, kCreateRequest, Source::Bridge,
                                               [](auto& r, std::size_t i, const Value* v) {
                                                 if (i == 0) return assign(r.title, v);
                                                 if (i == 1) return assign(r.content, v);
                                                 return assign(r.template_type, v);
                                               });
}

Result<RenameLibraryDocumentRequest, std::string> read_rename_library_document_request(const Value& value) {
  return read_as<RenameLibraryDocumentRequest>(
      value, kRenameRequest, Source::Bridge,
      [](auto& r, std::size_t i, const Value* v) { return i == 0 ? assign(r.document_id, v) : assign(r.title, v); });
}

Result<RecoveryDraftMigrationRequest, std::string> read_recovery_draft_migration_request(const Value& value) {
  return read_as<RecoveryDraftMigrationRequest>(value, kDraftRequest, Source::Bridge,
                                                [](auto& r, std::size_t i, const Value* v) {
                                                  if (i == 0) return assign(r.name, v);
                                                  if (i == 1) return assign(r.content, v);
                                                  if (i == 2) return assign(r.saved_at, v);
                                                  return assign(r.template_type, v);
                                                });
}

Result<RecoveryDraftMigrationVerification, std::string> read_recovery_draft_migration_verification(const Value& value) {
  return read_as<RecoveryDraftMigrationVerification>(
      value, kVerification, Source::Bridge, [](auto& r, std::size_t i, const Value* v) {
        return i == 0 ? assign(r.document_id, v) : assign(r.source_saved_at, v);
      });
}

std::string library_document_json(const LibraryDocument& document) {
  json::Writer out;
  write(out, document);
  return std::move(out).finish();
}

std::string library_documents_json_of(const std::vector<const LibraryDocument*>& documents) {
  json::Writer out;
  out.reserve(2 + text_size(documents, kCompactRecordSize));
  out.begin_array();
  for (const LibraryDocument* d : documents) write(out, *d);
  out.end_array();
  return std::move(out).finish();
}

std::string library_documents_json(const std::vector<LibraryDocument>& documents) {
  std::vector<const LibraryDocument*> pointers;
  pointers.reserve(documents.size());
  for (const LibraryDocument& d : documents) pointers.push_back(&d);
  return library_documents_json_of(pointers);
}

std::string library_document_payload_json(const LibraryDocumentPayload& payload) {
  json::Writer out;
  out.begin_object().key("document");
  write(out, payload.document);
  out.key("content").string(payload.content).end_object();
  return std::move(out).finish();
}

std::string recovery_draft_migration_result_json(const RecoveryDraftMigrationResult& result) {
  json::Writer out;
  out.begin_object().key("document");
  write(out, result.document);
  out.key("created").boolean(result.created).end_object();
  return std::move(out).finish();
}

}  // namespace talvo
