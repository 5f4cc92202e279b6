#pragma once
// Writes JSON text member by member, so records come out with their keys in declared
// order. Compact for the bridge; pretty (two-space indent) for the program's files.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::json {

class Writer {
 public:
  enum class Style { Compact, Pretty };

  explicit Writer(Style style = Style::Compact);

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);

  Writer& string(std::string_view text);  // ill-formed UTF-8 is replaced, never written raw
  Writer& optional_string(const std::string* text);
  Writer& null();
  Writer& boolean(bool value);
  Writer& number(std::uint64_t value);
  Writer& number(std::int64_t value);
  // A value that is already JSON text.
  Writer& raw(std::string_view json_text);
  // Room for about this many bytes of text: a large text then grows without being copied.
  Writer& reserve(std::size_t bytes) {
    out_.reserve(bytes);
    return *this;
  }

  // The text so far; the pretty style ends with one line feed once the value is closed.
  std::string finish() &&;
  const std::string& text() const { return out_; }

 private:
  struct Level {
    bool is_object;
    bool empty = true;
  };
  Writer& open(char bracket, bool is_object);
  Writer& close(char bracket);
  void before_value();
  void newline_indent(std::size_t depth);

  Style style_;
  std::string out_;
  std::vector<Level> levels_;
  bool after_key_ = false;
};

// Appends `text` as a JSON string literal: only the quotation mark, the backslash and
// control characters are escaped.
void append_quoted(std::string& out, std::string_view text);

// A JSON string literal holding `text`.
std::string quoted(std::string_view text);

}  // namespace talvo::json
