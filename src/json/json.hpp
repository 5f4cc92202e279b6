#pragma once
// The program's JSON: nlohmann's ordered value (members keep the order they were read in,
// so a record's errors come in document order) with a strict text reader.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "result.hpp"

namespace talvo::json {

using Value = nlohmann::ordered_json;

struct ParseOptions {
  // The program's own files: a key given twice in one object is reported by the record
  // reader ("duplicate field"). The bridge keeps the last value in the key's first place,
  // as the page's JSON does.
  bool track_duplicate_keys = true;
  // The page's strings may end a surrogate pair half-way (JSON.stringify writes the lone
  // half as an escape); UTF-8 cannot hold it, so the bridge reads it as U+FFFD. The
  // program's own files are written as UTF-8 and keep the reader's refusal.
  bool replace_lone_surrogates = false;
  std::size_t max_depth = 128;
  // When set, adds up how many earlier keys of their object the keys were looked up
  // among: what an object's reading cost grows with. For tests and benchmarks.
  std::size_t* key_probes = nullptr;
};

// Reads one whole JSON text: only space, tab, line feed and carriage return may surround
// the value; a byte-order mark, ill-formed UTF-8, nesting deeper than `max_depth` or
// anything after the value is an error, whose text says what and where.
Result<Value, std::string> parse(std::string_view text, const ParseOptions& options = {});

// Where a duplicated key is noted inside its object when tracking is on: a key that no
// parsed JSON text can hold, since it is not UTF-8.
inline constexpr std::string_view kDuplicateKeysMember = "\xFF";

// Short description of a value's kind and content for error texts, in the reader's
// wording: `integer \`5\``, `string "x"`, `null`, `map`, `sequence`.
std::string describe(const Value& value);

}  // namespace talvo::json
