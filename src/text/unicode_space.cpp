/*
 * Trims by whole code points, first forwards from the start and then backwards from the end,
 * stopping at the first one that is not a space.
 */
#include "text/unicode_space.hpp"

#include "text/utf8.hpp"

namespace talvo::text {
namespace {

// Start of the last sequence ending just before `end`, or `end` when none is well-formed.
std::size_t last_sequence_start(std::string_view s, std::size_t end, char32_t& cp) {
  for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
    const std::size_t start = end - back;
    // A length equal to `back` proves that the sequence ends exactly at `end`. For C3 A9, one byte
    // back is a lone continuation byte and gives 0; two bytes back gives 2.
    if (decode_utf8(s, start, cp) == back) return start;
  }
  return end;
}

}  // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  char32_t cp;
  while (begin < s.size()) {
    const std::size_t len = decode_utf8(s, begin, cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    begin += len;
  }
  std::size_t end = s.size();
  while (end > begin) {
    const std::size_t start = last_sequence_start(s, end, cp);
    if (start == end || start < begin || !is_unicode_space(cp)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

}  // namespace talvo::text
