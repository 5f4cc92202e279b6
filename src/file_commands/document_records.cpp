#include "file_commands/document_records.hpp"

#include "json/writer.hpp"

namespace talvo {
namespace {

constexpr json::FieldRule kFileVersionFields[] = {{"modifiedMillis"}, {"size"}, {"fingerprint"}};
constexpr json::RecordShape kFileVersionSpec{"FileVersion", kFileVersionFields};

constexpr json::FieldRule kSaveRequestFields[] = {
    {"path"}, {"content"}, {"expectedVersion", true}, {"allowOverwrite"}};
constexpr json::RecordShape kSaveRequestSpec{"SaveDocumentRequest", kSaveRequestFields};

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

using json::take;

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
  FileVersion v;
  auto read = json::read_record(value, kFileVersionSpec, source,
                                [&](std::size_t i, const json::Value* field) -> std::optional<std::string> {
                                  switch (i) {
                                    case 0: return take(v.modified_millis, [&] { return json::read_u64(field); });
                                    case 1: return take(v.size, [&] { return json::read_u64(field); });
                                    default: return take(v.fingerprint, [&] { return json::read_text(field); });
                                  }
                                });
  if (!read) return fail(std::move(read.error()));
  return v;
}

Result<SaveDocumentRequest, std::string> read_save_document_request(const json::Value& value, json::Source source) {
  SaveDocumentRequest r;
  auto read = json::read_record(
      value, kSaveRequestSpec, source, [&](std::size_t i, const json::Value* field) -> std::optional<std::string> {
        switch (i) {
          case 0: return take(r.path, [&] { return json::read_text(field); });
          case 1: return take(r.content, [&] { return json::read_text(field); });
          case 2:
            if (!field) {
              r.expected_version.reset();
              return std::nullopt;
            }
            return take(r.expected_version, [&] { return read_file_version(*field, source); });
          default: return take(r.allow_overwrite, [&] { return json::read_bool(field); });
        }
      });
  if (!read) return fail(std::move(read.error()));
  return r;
}

}  // namespace talvo
