#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace talvo::text {

// True when `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Length of the well-formed sequence at `at` and its code point in `code_point`, or 0 when
// the sequence is ill-formed.
std::size_t decode_utf8(std::string_view bytes, std::size_t at, char32_t& code_point);

// Copies `bytes`, replacing each ill-formed sequence with U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// The position, in memory order, of the first byte of `mask` (a word loaded from memory)
// whose top bit is set; `mask` holds only top bits and is not zero.
inline std::size_t first_marked_byte(std::uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(mask)) / 8;
  return static_cast<std::size_t>(std::countl_zero(mask)) / 8;
}

}  // namespace talvo::text
