#pragma once
// One set of rules for reading every record the program receives, on the bridge or from
// its own files: a record is a JSON object, or a JSON array of all its fields in declared
// order; unknown keys are skipped; an absent optional key reads as null.
//
// A record is read by a table of its fields, one line each: the key, whether it may be
// absent, and the binding of its member. The table's order is the declared order, so a
// key cannot be paired with another field's member:
//
//   constexpr json::Field<FileVersion> kFileVersionFields[] = {
//       {"modifiedMillis", json::Required, json::into<&FileVersion::modified_millis, json::read_u64>},
//       ...};
//   constexpr json::RecordShape<FileVersion> kFileVersion{"FileVersion", kFileVersionFields};
//
// The same table writes the record (`write_record`): an object with every field in that
// order, null for an absent optional one, so what is written is read back as it was.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/json.hpp"
#include "json/writer.hpp"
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

// Writes one field's value (null for an absent optional field) of `record`.
template <class T>
using FieldWriter = void (*)(Writer& out, const T& record);

// How a field's key is bound to the record: how it is read, how it is written.
template <class T>
struct FieldBinding {
  FieldReader<T> read;
  FieldWriter<T> write;
};

template <class T>
struct Field {
  std::string_view key;
  Presence presence;
  FieldBinding<T> binding;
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
      if (auto error = fields[i].binding.read(record, given, source)) return error;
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
    if (auto error = fields[i].binding.read(record, given, source)) return error;
    if (duplicated && detail::lists(*duplicated, fields[i].key)) return detail::duplicate_field(fields[i].key);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen & (std::uint64_t{1} << i)) continue;
    if (fields[i].presence == Required) return detail::missing_field(fields[i].key);
    if (auto error = fields[i].binding.read(record, nullptr, source)) return error;
  }
  return std::nullopt;
}

// Writes the members of `record` that `shape` names as one object, in declared order.
template <class T>
void write_record(Writer& out, const T& record, const RecordShape<T>& shape) {
  out.begin_object();
  for (const Field<T>& field : shape.fields) field.binding.write(out.key(field.key), record);
  out.end_object();
}

// `record` as compact JSON text.
template <class T>
std::string record_text(const T& record, const RecordShape<T>& shape) {
  Writer out;
  write_record(out, record, shape);
  return std::move(out).finish();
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

namespace detail {
template <const auto& Shape>
using RecordOf = typename std::remove_cvref_t<decltype(Shape)>::Record;

template <const auto& Shape>
struct Nested {
  Result<RecordOf<Shape>, std::string> operator()(const Value* value, Source source) const {
    RecordOf<Shape> record{};
    if (auto error = read_fields(record, value, Shape, source)) return fail(std::move(*error));
    return record;
  }
  void write(Writer& out, const RecordOf<Shape>& record) const { write_record(out, record, Shape); }
};

template <const auto& Shape>
struct Sequence {
  Result<std::vector<RecordOf<Shape>>, std::string> operator()(const Value* value, Source source) const {
    if (!value || !value->is_array()) return fail(invalid_type(value, "a sequence"));
    std::vector<RecordOf<Shape>> records;
    records.reserve(value->size());
    for (const Value& element : *value) {
      auto record = read_record(element, Shape, source);
      if (!record) return fail(std::move(record.error()));
      records.push_back(std::move(*record));
    }
    return records;
  }
  void write(Writer& out, const std::vector<RecordOf<Shape>>& records) const {
    out.begin_array();
    for (const auto& record : records) write_record(out, record, Shape);
    out.end_array();
  }
};
}  // namespace detail

// The reader and writer of a nested record, for `into`: the same rules as the record that
// holds it.
template <const auto& Shape>
inline constexpr detail::Nested<Shape> nested{};

// The reader and writer of an array of such records, for `into`.
template <const auto& Shape>
inline constexpr detail::Sequence<Shape> sequence{};

// One name of an enumeration as the page writes it.
template <class E>
struct Name {
  using Enum = E;
  std::string_view name;
  E value;
};

namespace detail {
template <const auto& Names>
struct NameOf {
  using Enum = typename std::remove_cvref_t<decltype(Names[0])>::Enum;
  Result<Enum, std::string> operator()(const Value* value) const {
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
  void write(Writer& out, Enum value) const {
    for (const auto& entry : Names)
      if (entry.value == value) out.string(entry.name);
  }
};
}  // namespace detail

// The reader and writer of a string that is one of the names of the table `Names`, for `into`.
template <const auto& Names>
inline constexpr detail::NameOf<Names> read_name{};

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

template <auto Read, class V>
void write_value(Writer& out, const V& value) {
  if constexpr (requires { Read.write(out, value); }) Read.write(out, value);
  else if constexpr (std::is_same_v<V, std::string>) out.string(value);
  else if constexpr (std::is_same_v<V, bool>) out.boolean(value);
  else if constexpr (std::is_unsigned_v<V>) out.number(static_cast<std::uint64_t>(value));
  else if constexpr (std::is_floating_point_v<V>) {
    // The shortest text that reads back as the same value; readers accept finite ones only.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.raw(std::string_view(text, static_cast<std::size_t>(end - text)));
  } else static_assert(std::is_same_v<V, std::string>, "no writer for this member");
}

template <auto Member, auto Read>
void write_from(Writer& out, const typename MemberOf<decltype(Member)>::Record& record) {
  const auto& member = record.*Member;
  if constexpr (kIsOptional<typename MemberOf<decltype(Member)>::Type>) {
    if (!member) out.null();
    else write_value<Read>(out, *member);
  } else {
    write_value<Read>(out, member);
  }
}

template <const auto& Shape>
FieldError read_members(RecordOf<Shape>& record, const Value* value, Source source) {
  return read_fields(record, value, Shape, source);
}
template <const auto& Shape>
void write_members(Writer& out, const RecordOf<Shape>& record) {
  write_record(out, record, Shape);
}
}  // namespace detail

// The binding that reads a value with `Read` (a value reader, `nested`, `sequence` or
// `read_name`) into `Member` and writes it back. A std::optional member reads an absent field
// as null and writes null when empty.
template <auto Member, auto Read>
inline constexpr FieldBinding<typename detail::MemberOf<decltype(Member)>::Record> into{
    &detail::read_into<Member, Read>, &detail::write_from<Member, Read>};

// The binding of a key whose object holds more members of the same record, read and written
// by `Shape` (a shape of that record).
template <const auto& Shape>
inline constexpr FieldBinding<detail::RecordOf<Shape>> members_in{&detail::read_members<Shape>,
                                                                  &detail::write_members<Shape>};

}  // namespace talvo::json
