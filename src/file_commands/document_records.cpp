/*
 * Describes each record once, as a table pairing a JSON key with a member and its reader, and
 * wraps that table in a named shape. Writing through record_text and reading through read_record
 * use the same shapes, so renaming a key in a shape used both ways changes both directions.
 * Records that hold a version nest kFileVersion, so its table has to come first.
 */
#include "file_commands/document_records.hpp"


namespace talvo {
namespace {

using json::into;
using json::Optional;
using json::Required;

// This shape is used in answers and again for expectedVersion in a save request, so a version the
// page received can be sent back under the same keys.
constexpr json::Field<FileVersion> kFileVersionFields[] = {
    {"modifiedMillis", Required, into<&FileVersion::modified_millis, json::read_u64>},
    {"size", Required, into<&FileVersion::size, json::read_u64>},
    {"fingerprint", Required, into<&FileVersion::fingerprint, json::read_text>},
};
constexpr json::RecordShape<FileVersion> kFileVersion{"FileVersion", kFileVersionFields};

// Only expectedVersion is Optional; allowOverwrite is Required, so the page must state its choice
// rather than rely on a default.
constexpr json::Field<SaveDocumentRequest> kSaveRequestFields[] = {
    {"path", Required, into<&SaveDocumentRequest::path, json::read_text>},
    {"content", Required, into<&SaveDocumentRequest::content, json::read_text>},
    {"expectedVersion", Optional, into<&SaveDocumentRequest::expected_version, json::nested<kFileVersion>>},
    {"allowOverwrite", Required, into<&SaveDocumentRequest::allow_overwrite, json::read_bool>},
};
constexpr json::RecordShape<SaveDocumentRequest> kSaveRequest{"SaveDocumentRequest", kSaveRequestFields};

// Answers only, read by the page: their tables serve the writers.
constexpr json::Field<OpenedDocument> kOpenedFields[] = {
    {"path", Required, into<&OpenedDocument::path, json::read_text>},
    {"name", Required, into<&OpenedDocument::name, json::read_text>},
    {"content", Required, into<&OpenedDocument::content, json::read_text>},
    {"version", Required, into<&OpenedDocument::version, json::nested<kFileVersion>>},
};
constexpr json::RecordShape<OpenedDocument> kOpened{"OpenedDocument", kOpenedFields};

// Has the keys of an opened document except content, so the saved text is not sent back.
constexpr json::Field<SavedDocument> kSavedFields[] = {
    {"path", Required, into<&SavedDocument::path, json::read_text>},
    {"name", Required, into<&SavedDocument::name, json::read_text>},
    {"version", Required, into<&SavedDocument::version, json::nested<kFileVersion>>},
};
constexpr json::RecordShape<SavedDocument> kSaved{"SavedDocument", kSavedFields};

// Carries exists where the two records above carry a version.
constexpr json::Field<SaveTarget> kTargetFields[] = {
    {"path", Required, into<&SaveTarget::path, json::read_text>},
    {"name", Required, into<&SaveTarget::name, json::read_text>},
    {"exists", Required, into<&SaveTarget::exists, json::read_bool>},
};
constexpr json::RecordShape<SaveTarget> kTarget{"SaveTarget", kTargetFields};

}  // namespace

// These overloads are what the answer() templates of the commands pick by result type.
std::string to_json(const FileVersion& version) { return json::record_text(version, kFileVersion); }
std::string to_json(const OpenedDocument& document) { return json::record_text(document, kOpened); }
std::string to_json(const SavedDocument& document) { return json::record_text(document, kSaved); }
std::string to_json(const SaveTarget& target) { return json::record_text(target, kTarget); }

// A failure here is plain text, not a CommandError, so the caller decides how to report it.
Result<FileVersion, std::string> read_file_version(const json::Value& value, json::Source source) {
  return json::read_record(value, kFileVersion, source);
}

Result<SaveDocumentRequest, std::string> read_save_document_request(const json::Value& value, json::Source source) {
  return json::read_record(value, kSaveRequest, source);
}

}  // namespace talvo
