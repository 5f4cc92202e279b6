#pragma once
// The records the file commands exchange with the page, their compact JSON writers and the
// readers of what the page sends.
#include <cstdint>
#include <optional>
#include <string>

#include "json/json.hpp"
#include "json/record_reader.hpp"
#include "result.hpp"

namespace talvo {

// The on-disk state of a document file.
struct FileVersion {
  std::uint64_t modified_millis = 0;
  std::uint64_t size = 0;
  std::string fingerprint;  // 16 lower-case hex digits when computed; any text when read

  bool operator==(const FileVersion&) const = default;
};

struct SaveDocumentRequest {
  std::string path;
  std::string content;
  std::optional<FileVersion> expected_version;
  bool allow_overwrite = false;
};

struct OpenedDocument {
  std::string path;
  std::string name;
  std::string content;
  FileVersion version;
};

struct SavedDocument {
  std::string path;
  std::string name;
  FileVersion version;
};

struct SaveTarget {
  std::string path;
  std::string name;
  bool exists = false;
};

std::string to_json(const FileVersion& version);
std::string to_json(const OpenedDocument& document);
std::string to_json(const SavedDocument& document);
std::string to_json(const SaveTarget& target);

// Object or array form; the error is the reader's reason.
Result<FileVersion, std::string> read_file_version(const json::Value& value,
                                                   json::Source source = json::Source::Bridge);
Result<SaveDocumentRequest, std::string> read_save_document_request(const json::Value& value,
                                                                    json::Source source = json::Source::Bridge);

}  // namespace talvo
