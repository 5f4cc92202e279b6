/*
 * Builds the error texts and reads the single JSON values that the record templates rely on. Each
 * value reader returns the value or an error text; `read_into` passes that text up and
 * `read_fields` stops at it. A null pointer stands for an absent value and is reported as the
 * wrong type, but for a std::optional member `read_into` resets the member before any reader runs.
 */
#include "json/record_reader.hpp"

#include <algorithm>

namespace talvo::json {

std::string invalid_type(const Value* value, std::string_view expected) {
  return "invalid type: " + (value ? describe(*value) : std::string("null")) + ", expected " +
         std::string(expected);
}

std::string record_type_text(std::string_view name) { return "struct " + std::string(name); }

namespace detail {

std::string invalid_length(std::size_t given, std::string_view name, std::size_t fields) {
  return "invalid length " + std::to_string(given) + ", expected " + record_type_text(name) + " with " +
         std::to_string(fields) + (fields == 1 ? " element" : " elements");
}

// `read_fields` asks for this only after the declared fields were read, so a bad field is reported
// before the surplus.
std::string too_many_elements(std::size_t given, Source source) {
  if (source == Source::File) return "trailing characters: more elements than the record has";
  return "invalid length " + std::to_string(given) + ", expected fewer elements in array";
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

const Value* duplicated_keys(const Value& object) {
  // The marker is a member of the object itself, so the returned pointer lasts only as long as
  // `object` does.
  const auto marker = object.find(std::string(kDuplicateKeysMember));
  return marker == object.end() ? nullptr : &*marker;
}

bool lists(const Value& keys, std::string_view key) {
  return std::any_of(keys.begin(), keys.end(), [&](const Value& k) { return k == key; });
}

}  // namespace detail

Result<std::string, std::string> read_text(const Value* value) {
  if (!value || !value->is_string()) return fail(invalid_type(value, "a string"));
  return value->get<std::string>();
}

Result<std::uint64_t, std::string> read_u64(const Value* value) {
  // Only an integer written without a sign, fraction or exponent is read as unsigned.
  if (value && value->is_number_unsigned()) return value->get<std::uint64_t>();
  // Reached by signed integers such as -1; 1.5 or a string gets the type error below.
  if (value && value->is_number_integer())
    return fail("invalid value: " + describe(*value) + ", expected u64");
  return fail(invalid_type(value, "u64"));
}

Result<std::uint32_t, std::string> read_u32(const Value* value) {
  if (value && value->is_number_unsigned()) {
    // Taken at 64 bits so that the range check comes before narrowing: 4294967295 passes, while
    // 4294967296 is refused instead of wrapping to 0.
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
