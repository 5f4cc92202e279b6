#include "text/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace talvo::text {
namespace {

// The plain definition, one code point at a time, that the fast scan must agree with.
bool reference_is_valid(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint32_t cp;
    std::size_t n;
    if (b(i) < 0x80) {
      n = 1;
      cp = b(i);
    } else if ((b(i) & 0xE0) == 0xC0) {
      n = 2;
      cp = b(i) & 0x1F;
    } else if ((b(i) & 0xF0) == 0xE0) {
      n = 3;
      cp = b(i) & 0x0F;
    } else if ((b(i) & 0xF8) == 0xF0) {
      n = 4;
      cp = b(i) & 0x07;
    } else {
      return false;
    }
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Each sample stands at every offset of the 16-byte blocks, inside ASCII on both sides,
// so that it meets the fast path's edges.
TEST(Utf8Test, AgreesWithTheDefinitionAtEveryOffset) {
  const std::vector<std::string> samples = {
      "",           "a",           "\xC3\xA9",         "\xE2\x80\x99",     "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF",
      "\xC3",       "\xE2\x80",    "\xF0\x9F\x98",     "\x80",             "\xBF",             "\xC0\x80",
      "\xC1\xBF",   "\xE0\x80\x80", "\xE0\x9F\xBF",    "\xED\xA0\x80",     "\xED\xBF\xBF",     "\xF0\x8F\xBF\xBF",
      "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF", "\xFE",            "\xC3\x28",         "\xE2\x28\xA1",
      "\x7F",       std::string(1, '\0'), "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
  };
  for (const std::string& sample : samples) {
    for (std::size_t before = 0; before <= 17; ++before) {
      for (std::size_t after : {0u, 1u, 7u, 15u, 16u, 17u}) {
        const std::string text = std::string(before, 'x') + sample + std::string(after, 'y');
        EXPECT_EQ(is_valid_utf8(text), reference_is_valid(text)) << "sample " << ::testing::PrintToString(sample)
                                                                  << " after " << before << " bytes";
      }
    }
  }
}

TEST(Utf8Test, LossyCopyReplacesEachIllFormedByte) {
  EXPECT_EQ(to_utf8_lossy("caf\xC3\xA9"), "caf\xC3\xA9");
  EXPECT_EQ(to_utf8_lossy(std::string(20, 'a') + "\xFF" "b"), std::string(20, 'a') + "\xEF\xBF\xBD" "b");
  EXPECT_EQ(to_utf8_lossy("\xE2\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace talvo::text
