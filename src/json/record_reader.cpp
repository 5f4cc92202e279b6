#include "json/record_reader.hpp"

#include <algorithm>

namespace talvo::json {
namespace {

std::string invalid_type(const Value* value, std::string_view expected) {
  return "invalid type: " + (value ? describe(*value) : std::string("null")) + ", expected " +
         std::string(expected);
}

bool was_duplicated(const Value& object, std::string_view key) {
  const auto marker = object.find(std::string(kDuplicateKeysMember));
  if (marker == object.end()) return false;
  return std::any_of(marker->begin(), marker->end(), [&](const Value& k) { return k == key; });
}

}  // namespace

std::string record_type_text(const RecordShape& shape) { return "struct " + std::string(shape.name); }

std::string record_length_text(const RecordShape& shape) {
  const std::size_t n = shape.fields.size();
  return record_type_text(shape) + " with " + std::to_string(n) + (n == 1 ? " element" : " elements");
}

Status<std::string> read_record(const Value& value, const RecordShape& shape, Source source,
                                const FieldVisitor& visit) {
  const std::size_t n = shape.fields.size();
  if (value.is_array()) {
    if (value.size() < n)
      return fail("invalid length " + std::to_string(value.size()) + ", expected " + record_length_text(shape));
    for (std::size_t i = 0; i < n; ++i) {
      const Value& element = value[i];
      // An optional field given as null in the array form reads as absent.
      const Value* given = (shape.fields[i].optional && element.is_null()) ? nullptr : &element;
      if (auto error = visit(i, given)) return fail(std::move(*error));
    }
    if (value.size() > n) {
      if (source == Source::File) return fail(std::string("trailing characters: more elements than the record has"));
      return fail("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
    }
    return Unit{};
  }
  if (!value.is_object()) return fail(invalid_type(&value, record_type_text(shape)));

  std::vector<bool> seen(n, false);
  for (auto it = value.begin(); it != value.end(); ++it) {
    const auto field = std::find_if(shape.fields.begin(), shape.fields.end(),
                                    [&](const FieldRule& f) { return f.key == it.key(); });
    if (field == shape.fields.end()) continue;  // unknown keys (and the duplicate marker) are skipped
    const std::size_t i = static_cast<std::size_t>(field - shape.fields.begin());
    seen[i] = true;
    const Value* given = (field->optional && it.value().is_null()) ? nullptr : &it.value();
    if (auto error = visit(i, given)) return fail(std::move(*error));
    if (was_duplicated(value, field->key)) return fail("duplicate field `" + std::string(field->key) + "`");
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (seen[i]) continue;
    if (!shape.fields[i].optional) return fail("missing field `" + std::string(shape.fields[i].key) + "`");
    if (auto error = visit(i, nullptr)) return fail(std::move(*error));
  }
  return Unit{};
}

Result<std::string, std::string> read_text(const Value* value) {
  if (!value || !value->is_string()) return fail(invalid_type(value, "a string"));
  return value->get<std::string>();
}

Result<std::optional<std::string>, std::string> read_optional_text(const Value* value) {
  if (!value || value->is_null()) return std::optional<std::string>{};
  if (!value->is_string()) return fail(invalid_type(value, "a string"));
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::uint64_t, std::string> read_u64(const Value* value) {
  // Only an integer written without a sign, fraction or exponent is read as unsigned.
  if (value && value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (value && value->is_number_integer())
    return fail("invalid value: " + describe(*value) + ", expected u64");
  return fail(invalid_type(value, "u64"));
}

Result<std::uint32_t, std::string> read_u32(const Value* value) {
  if (value && value->is_number_unsigned()) {
    const auto v = value->get<std::uint64_t>();
    if (v <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(v);
    return fail("invalid value: " + describe(*value) + ", expected u32");
  }
  if (value && value->is_number_integer()) return fail("invalid value: " + describe(*value) + ", expected u32");
  return fail(invalid_type(value, "u32"));
}

Result<bool, std::string> read_bool(const Value* value) {
  if (!value || !value->is_boolean()) return fail(invalid_type(value, "a boolean"));
  return value->get<bool>();
}

}  // namespace talvo::json
