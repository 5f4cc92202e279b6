/*
 * Converts UUIDs between text and 16 raw bytes. parse_uuid chooses the form from the text's length
 * and strips braces or prefix before parse_digits reads the digits. random_uuid_v4 goes the other
 * way, marking random bytes as version 4 and passing them to format_uuid. The two yes-or-no checks
 * work on the text alone.
 */
#include "text/uuid.hpp"

#include <algorithm>
#include "text/ascii.hpp"
#include "text/random.hpp"

namespace talvo::text {
namespace {

constexpr std::size_t kHyphenatedLength = 36;

// The places of the hyphens in the 8-4-4-4-12 form.
constexpr bool is_hyphen_place(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

// 32 hex digits, with hyphens required exactly at the hyphenated form's places or nowhere.
std::optional<UuidBytes> parse_digits(std::string_view text, bool hyphenated) {
  UuidBytes bytes{};
  std::size_t digit = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (hyphenated && is_hyphen_place(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = hex_digit_value(text[i]);
    if (v < 0) return std::nullopt;
    // The first digit of a pair fills the high half: "4f" gives 0x40, then 0x4F. Callers pass 32
    // characters, or 36 of which 4 are hyphens, so the index stays below 16.
    bytes[digit / 2] = static_cast<std::uint8_t>(bytes[digit / 2] | (digit % 2 == 0 ? v << 4 : v));
    ++digit;
  }
  if (digit != 32) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<UuidBytes> parse_uuid(std::string_view text) {
  constexpr std::string_view kUrn = "urn:uuid:";
  if (text.size() == 32) return parse_digits(text, false);
  if (text.size() == kHyphenatedLength) return parse_digits(text, true);
  if (text.size() == kHyphenatedLength + 2 && text.front() == '{' && text.back() == '}')
    return parse_digits(text.substr(1, kHyphenatedLength), true);
  // The prefix is compared exactly, so "URN:UUID:" in capitals is refused.
  if (text.size() == kUrn.size() + kHyphenatedLength && text.substr(0, kUrn.size()) == kUrn)
    return parse_digits(text.substr(kUrn.size()), true);
  return std::nullopt;
}

std::string format_uuid(const UuidBytes& bytes) {
  std::string out;
  out.reserve(kHyphenatedLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Counted in bytes, two digits each: the first hyphen comes after 4 bytes, or 8 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex_digit(bytes[i] >> 4);
    out += hex_digit(bytes[i]);
  }
  return out;
}

Result<std::string, std::string> random_uuid_v4() {
  UuidBytes bytes{};
  if (auto drawn = random_bytes(bytes.data(), bytes.size()); !drawn) return fail(std::move(drawn.error()));
  // The version replaces the high half of byte 6 and the variant the top two bits of byte 8: 0xAB
  // becomes 0x4B, and 0xFF becomes 0xBF.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return format_uuid(bytes);
}

bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != kHyphenatedLength) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (is_hyphen_place(i) ? text[i] != '-' : hex_digit_value(text[i]) < 0) return false;
  return true;
}

bool is_canonical_uuid(std::string_view text) {
  return is_hyphenated_uuid(text) && std::none_of(text.begin(), text.end(), is_ascii_upper);
}

}  // namespace talvo::text
