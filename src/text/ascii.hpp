#pragma once
// ASCII letters and hex digits, read and written, for the names and protocols whose rules
// speak of ASCII only: every other byte, UTF-8 sequences included, passes through untouched.
#include <string_view>

namespace talvo::text {

constexpr bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_ascii_letter(char c) { return is_ascii_upper(c) || (c >= 'a' && c <= 'z'); }

// `c` in lower (upper) case when it is an ASCII letter, else `c` itself.
constexpr char ascii_to_lower(char c) { return is_ascii_upper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char ascii_to_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equality after ASCII lower-casing; every other byte is compared exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b);

// The lower-case hex digit of the low four bits of `value`.
constexpr char hex_digit(unsigned value) { return "0123456789abcdef"[value & 0xF]; }

// The value of a hex digit of either case, or -1 for any other character.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace talvo::text
