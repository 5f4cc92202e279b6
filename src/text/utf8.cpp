/*
 * Validates, repairs, decodes and shortens UTF-8, with sequence_length as the single judge of what
 * is well-formed. Its 0 means that no valid sequence starts at that byte, and each caller answers
 * in its own way: is_valid_utf8 stops, to_utf8_lossy writes a replacement and moves on one byte,
 * decode_utf8 passes the 0 on, and shortened counts the byte as a character.
 */
#include "text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace talvo::text {
namespace {

// Length of the well-formed sequence starting at `at`, or 0 when it is ill-formed.
std::size_t sequence_length(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t b0 = byte(at);
  if (b0 < 0x80) return 1;
  std::size_t need;
  // Only the second byte's range depends on the lead byte: the raised lower bounds after E0 and F0
  // shut out overlong forms, the lowered upper bounds after ED and F4 shut out surrogates and
  // values above U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, since a sequence cut off by the end of the text has no
  // further bytes.
  if (at + need > s.size()) return 0;
  const std::uint8_t b1 = byte(at + 1);
  if (b1 < lo || b1 > hi) return 0;
  for (std::size_t i = 2; i < need; ++i) {
    const std::uint8_t b = byte(at + i);
    if (b < 0x80 || b > 0xBF) return 0;
  }
  return need;
}

// How many of the 16 bytes at `block` come before the first byte of 0x80 or above.
std::size_t ascii_prefix_of_block(const char* block) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
  std::uint64_t words[2];
  std::memcpy(words, block, sizeof words);
  for (std::size_t w = 0; w < 2; ++w)
    if (const std::uint64_t high = words[w] & kHighBits; high != 0) return w * 8 + first_marked_byte(high);
  return 16;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // ASCII runs are the common case in Markdown: skip them 16 bytes at a time.
    if (n - i >= 16) {
      const std::size_t ascii = ascii_prefix_of_block(bytes.data() + i);
      // When fewer than 16 are skipped, `i` lands on a byte of 0x80 or above, still inside the
      // text, for sequence_length to judge.
      i += ascii;
      if (ascii == 16) continue;
    } else if (static_cast<std::uint8_t>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t length = sequence_length(bytes, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_length(bytes, i);
    if (n == 0) {
      // One replacement per rejected byte, so a truncated E2 82 at the end becomes two U+FFFD.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::size_t decode_utf8(std::string_view bytes, std::size_t at, char32_t& code_point) {
  const std::size_t n = sequence_length(bytes, at);
  if (n == 0) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
  static constexpr std::uint8_t kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = byte(0) & kLeadBits[n];
  // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (byte(i) & 0x3F);
  code_point = c;
  return n;
}

std::string shortened(std::string_view text, std::size_t max_characters) {
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size(); ++characters) {
    if (characters == max_characters) return std::string(text.substr(0, at)) + "\u2026";
    const std::size_t n = sequence_length(text, at);
    at += n == 0 ? 1 : n;
  }
  return std::string(text);
}

}  // namespace talvo::text
