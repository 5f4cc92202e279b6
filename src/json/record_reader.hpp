#pragma once
// One set of rules for reading every record the program receives, on the bridge or from
// its own files: a record is a JSON object, or a JSON array of all its fields in declared
// order; unknown keys are skipped; an absent optional key reads as null.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json.hpp"

namespace talvo::json {

// How one field of a record is read: its key, and whether it may be absent.
struct FieldRule {
  std::string_view key;
  bool optional = false;
};

// A record's name and its fields in declared order.
struct RecordShape {
  std::string_view name;  // "SaveDocumentRequest"
  std::span<const FieldRule> fields;
};

enum class Source {
  Bridge,  // one already-parsed value from the page
  File,    // the program's own files, parsed with duplicate tracking
};

// Called once per field, in document order for an object and declared order for an
// array; `value` is null for an absent optional field. Returns an error text or nothing.
using FieldVisitor = std::function<std::optional<std::string>(std::size_t index, const Value* value)>;

// Reads `value` as the record `shape`; the first problem met ends the reading.
Status<std::string> read_record(const Value& value, const RecordShape& shape, Source source,
                                const FieldVisitor& visit);

// Field value readers, for use inside a FieldVisitor.
Result<std::string, std::string> read_text(const Value* value);
Result<std::optional<std::string>, std::string> read_optional_text(const Value* value);
Result<std::uint64_t, std::string> read_u64(const Value* value);
Result<std::uint32_t, std::string> read_u32(const Value* value);
Result<bool, std::string> read_bool(const Value* value);

// Inside a FieldVisitor: runs one field reader and moves its value into `target`, or
// yields its error text.
template <class T, class Reader>
std::optional<std::string> take(T& target, Reader&& read) {
  auto value = read();
  if (!value) return std::move(value.error());
  target = std::move(*value);
  return std::nullopt;
}

// Type and length texts of a record, as errors name them.
std::string record_type_text(const RecordShape& shape);
std::string record_length_text(const RecordShape& shape);

}  // namespace talvo::json
