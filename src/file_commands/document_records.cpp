#include "file_commands/document_records.hpp"

#include "json/writer.hpp"

namespace talvo {
namespace {

using json::into;
using json::Optional;
using json::Required;

constexpr json::Field<FileVersion> kFileVersionFields[] = {
    {"modifiedMillis", Required, into<&FileVersion::modified_millis, json::read_u64>},
    {"size", Required, into<&FileVersion::size, json::read_u64>},
    {"fingerprint", Required, into<&FileVersion::fingerprint, json::read_text>},
};
constexpr json::RecordShape<FileVersion> kFileVersion{"FileVersion", kFileVersionFields};

constexpr json::Field<SaveDocumentRequest> kSaveRequestFields[] = {
    {"path", Required, into<&SaveDocumentRequest::path, json::read_text>},
    {"content", Required, into<&SaveDocumentRequest::content, json::read_text>},
    {"expectedVersion", Optional, into<&SaveDocumentRequest::expected_version, json::nested<kFileVersion>>},
    {"allowOverwrite", Required, into<&SaveDocumentRequest::allow_overwrite, json::read_bool>},
};
constexpr json::RecordShape<SaveDocumentRequest> kSaveRequest{"SaveDocumentRequest", kSaveRequestFields};

void write_version(json::Writer& out, const FileVersion& v) {
  out.begin_object()
      .key("modifiedMillis")
      .number(v.modified_millis)
      .key("size")
      .number(v.size)
      .key("fingerprint")
      .string(v.fingerprint)
      .end_object();
}

}  // namespace

std::string to_json(const FileVersion& version) {
  json::Writer out;
  write_version(out, version);
  return std::move(out).finish();
}

std::string to_json(const OpenedDocument& d) {
  json::Writer out;
  out.begin_object().key("path").string(d.path).key("name").string(d.name).key("content").string(d.content);
  write_version(out.key("version"), d.version);
  out.end_object();
  return std::move(out).finish();
}

std::string to_json(const SavedDocument& d) {
  json::Writer out;
  out.begin_object().key("path").string(d.path).key("name").string(d.name);
  write_version(out.key("version"), d.version);
  out.end_object();
  return std::move(out).finish();
}

std::string to_json(const SaveTarget& t) {
  json::Writer out;
  out.begin_object().key("path").string(t.path).key("name").string(t.name).key("exists").boolean(t.exists).end_object();
  return std::move(out).finish();
}

Result<FileVersion, std::string> read_file_version(const json::Value& value, json::Source source) {
  return json::read_record(value, kFileVersion, source);
}

Result<SaveDocumentRequest, std::string> read_save_document_request(const json::Value& value, json::Source source) {
  return json::read_record(value, kSaveRequest, source);
}

}  // namespace talvo
