#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvo::text {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Copies `bytes`, replacing each ill-formed sequence with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Decodes the sequence that starts at `bytes[at]`: its length with its code point in
// `code_point`, or 0 when it is ill-formed (`code_point` is then unspecified).
std::size_t decode_utf8(std::string_view bytes, std::size_t at, char32_t& code_point);

// `text` when it holds at most `max_characters` characters, else its first
// `max_characters` characters followed by "…". Cuts only between characters; a byte
// that is not part of a well-formed sequence counts as one character.
std::string shortened(std::string_view text, std::size_t max_characters = 100);

// The position, in memory order, of the first byte of `mask` (a word loaded from memory)
// whose top bit is set; `mask` holds only top bits and is not zero.
inline std::size_t first_marked_byte(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
}

}  // namespace talvo::text
