#include "json/writer.hpp"

#include <cstdint>
#include <cstring>

#include "text/ascii.hpp"
#include "text/utf8.hpp"

namespace talvo::json {

Writer::Writer(Style style) : style_(style) { out_.reserve(128); }

void Writer::newline_indent(std::size_t depth) {
  out_ += '\n';
  out_.append(depth * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (style_ == Style::Pretty) newline_indent(levels_.size());
}

Writer& Writer::key(std::string_view name) {
  Level& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  if (style_ == Style::Pretty) newline_indent(levels_.size());
  append_quoted(out_, name);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::begin_object() { return open('{', true); }
Writer& Writer::begin_array() { return open('[', false); }
Writer& Writer::end_object() { return close('}'); }
Writer& Writer::end_array() { return close(']'); }

Writer& Writer::open(char bracket, bool is_object) {
  before_value();
  out_ += bracket;
  levels_.push_back({is_object});
  return *this;
}

Writer& Writer::close(char bracket) {
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  if (style_ == Style::Pretty && !empty) newline_indent(levels_.size());
  out_ += bracket;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
  return *this;
}

Writer& Writer::optional_string(const std::string* text) { return text ? string(*text) : null(); }

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
  return *this;
}

Writer& Writer::number(std::uint64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

Writer& Writer::number(std::int64_t value) {
  before_value();
  out_ += std::to_string(value);
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

std::string Writer::finish() && {
  if (style_ == Style::Pretty) out_ += '\n';
  return std::move(out_);
}

namespace {

// How many of the 8 bytes at `at` come before the first one that JSON must escape (the
// quotation mark, the backslash, a control character); 8 when none must be.
std::size_t plain_prefix_of_word(const char* at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  const auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
  // Each test marks its first matching byte exactly; marks above it may be spurious.
  const std::uint64_t marks =
      ((word - kOnes * 0x20) & ~word & kHighBits) | zero_bytes(word ^ (kOnes * '"')) | zero_bytes(word ^ (kOnes * '\\'));
  return marks == 0 ? 8 : text::first_marked_byte(marks);
}

bool needs_escape(char c) { return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '\\'; }

// The position of the first byte at or after `from` that must be escaped, or the size.
std::size_t next_escape(std::string_view s, std::size_t from) {
  std::size_t i = from;
  for (; s.size() - i >= 8; i += 8)
    if (const std::size_t plain = plain_prefix_of_word(s.data() + i); plain < 8) return i + plain;
  while (i < s.size() && !needs_escape(s[i])) ++i;
  return i;
}

// The escape of `c`, written at `to`; returns its length.
std::size_t write_escape(char c, char* to) {
  to[0] = '\\';
  switch (c) {
    case '"': to[1] = '"'; return 2;
    case '\\': to[1] = '\\'; return 2;
    case '\b': to[1] = 'b'; return 2;
    case '\t': to[1] = 't'; return 2;
    case '\n': to[1] = 'n'; return 2;
    case '\f': to[1] = 'f'; return 2;
    case '\r': to[1] = 'r'; return 2;
    default: {
      const auto u = static_cast<unsigned char>(c);
      std::memcpy(to + 1, "u00", 3);
      to[4] = text::hex_digit(u >> 4);
      to[5] = text::hex_digit(u);
      return 6;
    }
  }
}

std::size_t escape_length(char c) {
  char unused[6];
  return write_escape(c, unused);
}

// Measures the literal first, so that a long text is written in one allocation and its
// plain runs are copied in bulk.
void append_escaped(std::string& out, std::string_view s) {
  std::size_t length = s.size() + 2;
  for (std::size_t i = next_escape(s, 0); i < s.size(); i = next_escape(s, i + 1)) length += escape_length(s[i]) - 1;

  const std::size_t start = out.size();
  // Room for the members that usually follow a long text, so that it is not copied again.
  if (out.capacity() - start < length) out.reserve(start + length + 1024);
  out.resize(start + length);
  char* to = out.data() + start;
  *to++ = '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = next_escape(s, 0); i < s.size(); i = next_escape(s, run)) {
    std::memcpy(to, s.data() + run, i - run);
    to += i - run;
    to += write_escape(s[i], to);
    run = i + 1;
  }
  std::memcpy(to, s.data() + run, s.size() - run);
  to += s.size() - run;
  *to = '"';
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
  if (text::is_valid_utf8(text)) {
    append_escaped(out, text);
  } else {
    append_escaped(out, text::to_utf8_lossy(text));
  }
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

}  // namespace talvo::json
