// Every record reader of the page's requests on any JSON value the bridge can parse: a
// record or an error text, and the error can be sent back to the page as it is. A value
// read holds each key once per object and only well-formed text, and reads back the same
// once written.
#include <set>

#include "document_export/export_request.hpp"
#include "file_commands/document_records.hpp"
#include "fuzz_check.hpp"
#include "library/records_json.hpp"

using namespace talvo;

namespace {

template <class Read>
void read_one(const json::Value& value, Read read, std::string_view what) {
  const auto record = read(value);
  if (!record) fuzz::check_error_text(record.error(), what);
}

void check_read_value(const json::Value& value, std::string_view text) {
  if (value.is_string()) fuzz::check_json_text(json::quoted(value.get_ref<const std::string&>()), "read text is UTF-8");
  if (value.is_object()) {
    std::set<std::string_view> keys;
    for (auto it = value.begin(); it != value.end(); ++it) {
      fuzz::check(keys.insert(it.key()).second, "an object holds each key once", text);
      fuzz::check_json_text(json::quoted(it.key()), "a read key is UTF-8");
    }
  }
  if (value.is_object() || value.is_array())
    for (const json::Value& member : value) check_read_value(member, text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::bytes_of(data, size);
  for (const bool from_file : {false, true}) {
    // The page's messages keep the last of two equal keys and read an escaped lone
    // surrogate as U+FFFD; the program's own files are read with duplicate tracking.
    const auto value = json::parse(text, {.track_duplicate_keys = from_file, .replace_lone_surrogates = !from_file});
    if (!value) {
      fuzz::check_error_text(value.error(), "a parse error is a JSON string");
      continue;
    }
    if (!from_file) {
      check_read_value(*value, text);
      const auto again = json::parse(value->dump(), {.track_duplicate_keys = false});
      fuzz::check(again && *again == *value, "a value read back from its text is the same", text);
    }
    const json::Source source = from_file ? json::Source::File : json::Source::Bridge;
    read_one(*value, [&](const json::Value& v) { return read_file_version(v, source); }, "file version error");
    read_one(*value, [&](const json::Value& v) { return read_save_document_request(v, source); }, "save request error");
    if (from_file) continue;
    read_one(*value, read_library_document_request, "library document request error");
    read_one(*value, read_open_library_document_request, "open library request error");
    read_one(*value, read_save_library_document_request, "save library request error");
    read_one(*value, read_create_library_document_request, "create library request error");
    read_one(*value, read_rename_library_document_request, "rename library request error");
    read_one(*value, read_recovery_draft_migration_request, "draft migration request error");
    read_one(*value, read_recovery_draft_migration_verification, "draft verification error");
    read_one(*value, read_export_request, "export request error");
  }
  return 0;
}
