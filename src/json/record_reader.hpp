#pragma once
// One set of rules for reading every record the program receives, on the bridge or from
// its own files: a record is a JSON object, or a JSON array of all its fields in declared
// order; unknown keys are skipped; an absent optional key reads as null.
//
// A record is read by a table of its fields, one line each: the key, whether it may be
// absent, and the reader into its member. The table's order is the declared order, so a
// key cannot be paired with another field's member:
//
//   constexpr json::Field<FileVersion> kFileVersionFields[] = {
//       {"modifiedMillis", json::Required, json::into<&FileVersion::modified_millis, json::read_u64>},
//       ...};
//   constexpr json::RecordShape<FileVersion> kFileVersion{"FileVersion", kFileVersionFields};
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/json.hpp"
#include "result.hpp"

namespace talvo::json {

enum class Source {
  Bridge,  // one already-parsed value from the page
  File,    // the program's own files, parsed with duplicate tracking
};

// Whether a field may be absent; an optional field given as null reads as absent.
enum Presence : bool { Required, Optional };

// An error text, or nothing when the field was read.
using FieldError = std::optional<std::string>;

// Reads one field's value into its member of `record`; `value` is null for an absent
// optional field.
template <class T>
using FieldReader = FieldError (*)(T& record, const Value* value, Source source);

template <class T>
struct Field {
  std::string_view key;
  Presence presence;
  FieldReader<T> read;
};

// A record's name (as errors give it) and its fields in declared order.
template <class T>
struct RecordShape {
  using Record = T;

  template <std::size_t N>
  constexpr RecordShape(std::string_view record_name, const Field<T> (&record_fields)[N])
      : name(record_name), fields(record_fields) {
    static_assert(N <= 64, "the fields seen in an object are noted in one 64-bit word");
  }

  std::string_view name;  // "SaveDocumentRequest"
  std::span<const Field<T>> fields;
};

// The error texts every reader shares.
// "invalid type: <what `value` is>, expected <expected>"; a null `value` is named null.
std::string invalid_type(const Value* value, std::string_view expected);
// "struct SaveDocumentRequest"
std::string record_type_text(std::string_view name);

namespace detail {
std::string invalid_length(std::size_t given, std::string_view name, std::size_t fields);
std::string too_many_elements(std::size_t given, Source source);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
// The keys the parser found twice in `object`, or null when there are none.
const Value* duplicated_keys(const Value& object);
bool lists(const Value& keys, std::string_view key);
}  // namespace detail

// Reads `value` (null reads as the wrong type) into the members of `record` that `shape`
// names; the first problem met ends the reading. Fields are read in document order for
// an object and declared order for an array.
template <class T>
FieldError read_fields(T& record, const Value* value, const RecordShape<T>& shape, Source source) {
  const std::span<const Field<T>> fields = shape.fields;
  if (value && value->is_array()) {
    if (value->size() < fields.size()) return detail::invalid_length(value->size(), shape.name, fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const Value& element = (*value)[i];
      const Value* given = (fields[i].presence == Optional && element.is_null()) ? nullptr : &element;
      if (auto error = fields[i].read(record, given, source)) return error;
    }
    if (value->size() > fields.size()) return detail::too_many_elements(value->size(), source);
    return std::nullopt;
  }
  if (!value || !value->is_object()) return invalid_type(value, record_type_text(shape.name));

  const Value* duplicated = detail::duplicated_keys(*value);
  std::uint64_t seen = 0;
  for (auto it = value->begin(); it != value->end(); ++it) {
    std::size_t i = 0;
    while (i < fields.size() && fields[i].key != it.key()) ++i;
    if (i == fields.size()) continue;  // unknown keys (and the duplicate marker) are skipped
    seen |= std::uint64_t{1} << i;
    const Value* given = (fields[i].presence == Optional && it.value().is_null()) ? nullptr : &it.value();
    if (auto error = fields[i].read(record, given, source)) return error;
    if (duplicated && detail::lists(*duplicated, fields[i].key)) return detail::duplicate_field(fields[i].key);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen & (std::uint64_t{1} << i)) continue;
    if (fields[i].presence == Required) return detail::missing_field(fields[i].key);
    if (auto error = fields[i].read(record, nullptr, source)) return error;
  }
  return std::nullopt;
}

// Reads `value` as the record `shape`.
template <class T>
Result<T, std::string> read_record(const Value& value, const RecordShape<T>& shape, Source source) {
  T record{};
  if (auto error = read_fields(record, &value, shape, source)) return fail(std::move(*error));
  return record;
}

// Value readers, for `into`.
Result<std::string, std::string> read_text(const Value* value);
Result<std::uint64_t, std::string> read_u64(const Value* value);
Result<std::uint32_t, std::string> read_u32(const Value* value);
Result<bool, std::string> read_bool(const Value* value);

// The reader of a nested record, for `into`: the same rules as the record that holds it.
template <const auto& Shape>
Result<typename std::remove_cvref_t<decltype(Shape)>::Record, std::string> nested(const Value* value,
                                                                                  Source source) {
  typename std::remove_cvref_t<decltype(Shape)>::Record record{};
  if (auto error = read_fields(record, value, Shape, source)) return fail(std::move(*error));
  return record;
}

// One name of an enumeration as the page writes it.
template <class E>
struct Name {
  using Enum = E;
  std::string_view name;
  E value;
};

// The reader of a string that is one of the names of the table `Names`, for `into`.
template <const auto& Names>
Result<typename std::remove_cvref_t<decltype(Names[0])>::Enum, std::string> read_name(const Value* value) {
  const bool text = value && value->is_string();
  if (text) {
    for (const auto& entry : Names)
      if (value->get_ref<const std::string&>() == entry.name) return entry.value;
  }
  std::string expected = "one of ";
  for (const auto& entry : Names) expected += (&entry == Names ? "`" : ", `") + std::string(entry.name) + "`";
  if (!text) return fail(invalid_type(value, expected));
  return fail("unknown variant `" + value->get<std::string>() + "`, expected " + expected);
}

namespace detail {
template <class M>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Record = T;
  using Type = V;
};

template <class V>
inline constexpr bool kIsOptional = false;
template <class V>
inline constexpr bool kIsOptional<std::optional<V>> = true;

template <auto Member, auto Read>
FieldError read_into(typename MemberOf<decltype(Member)>::Record& record, const Value* value, Source source) {
  auto& member = record.*Member;
  if constexpr (kIsOptional<typename MemberOf<decltype(Member)>::Type>) {
    if (!value) {
      member.reset();
      return std::nullopt;
    }
  }
  auto read = [&] {
    if constexpr (std::is_invocable_v<decltype(Read), const Value*, Source>) return Read(value, source);
    else return Read(value);
  }();
  if (!read) return std::move(read.error());
  member = std::move(*read);
  return std::nullopt;
}
}  // namespace detail

// The field reader that reads a value with `Read` (a value reader, `nested` or `read_name`)
// into `Member`. A std::optional member reads an absent field as null.
template <auto Member, auto Read>
inline constexpr FieldReader<typename detail::MemberOf<decltype(Member)>::Record> into =
    &detail::read_into<Member, Read>;

}  // namespace talvo::json
