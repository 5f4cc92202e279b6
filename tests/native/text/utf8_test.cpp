/*
 * Tests UTF-8 validation, lossy copying, decoding and shortening. Validation is compared with a
 * slow reference decoder written here, so its samples carry no expected results of their own. The
 * other tests compare against literal outputs, with malformed bytes written as escapes.
 */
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
    // The whole sequence must fit before its continuation bytes are read. A lone \xC3 at the end
    // gives n = 2 with one byte left and is refused here.
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: \xC3\xA9 starts as 3, then 3 * 64 + 0x29 gives 0xE9.
      cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Indexed by sequence length, this is the least code point that needs that many bytes, which
    // rules out overlong forms: \xC0\x80 decodes to 0, below the 0x80 for two bytes. Surrogates
    // and values above 0x10FFFF are well-shaped too, so they need the range checks.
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
    // Going to 17 puts the sample's start at each position of one block and the first two of the
    // next, so multibyte samples also straddle the boundary.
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
  // Twenty letters put the bad byte beyond the first 16 bytes. The literals are split because
  // \xFFb would be read as one longer hex escape.
  EXPECT_EQ(to_utf8_lossy(std::string(20, 'a') + "\xFF" "b"), std::string(20, 'a') + "\xEF\xBF\xBD" "b");
  // A truncated three-byte sequence yields two replacement characters, one for each byte present,
  // not one for the whole.
  EXPECT_EQ(to_utf8_lossy("\xE2\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Utf8Test, DecodesCodePointsOfWellFormedSequencesOnly) {
  struct Case {
    std::string text;
    std::size_t length;
    char32_t code_point;
  };
  const Case cases[] = {
      {"a", 1, U'a'},           {"\xC3\xA9", 2, U'\u00E9'},       {"\xE2\x80\x99", 3, U'\u2019'},
      {"\xF0\x9F\x98\x80", 4, U'\U0001F600'}, {"\xED\xA0\x80", 0, 0}, {"\xC3", 0, 0}, {"\x80", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t code_point = 0;
    EXPECT_EQ(decode_utf8(c.text, 0, code_point), c.length) << ::testing::PrintToString(c.text);
    // A length of 0 means failure, and then the test makes no demand on the output code point.
    if (c.length) {
      EXPECT_EQ(code_point, c.code_point) << ::testing::PrintToString(c.text);
    }
  }
}

// The limit is 100 code points, not bytes: a hundred accented letters take 200 bytes and stay
// whole, while one more character brings the ellipsis. The ellipsis comes on top of the 100 kept.
TEST(Utf8Test, ShortenedCutsBetweenCharactersAndMarksTheCut) {
  const std::string e_acute = "\xC3\xA9";
  std::string hundred_accents;
  for (int i = 0; i < 100; ++i) hundred_accents += e_acute;
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {std::string(100, 'a'), std::string(100, 'a')},
      {std::string(101, 'a'), std::string(100, 'a') + "\u2026"},
      {hundred_accents, hundred_accents},
      {hundred_accents + "x", hundred_accents + "\u2026"},
      {std::string(99, 'a') + "\xF0\x9F\x98\x80" + "b", std::string(99, 'a') + "\xF0\x9F\x98\x80\u2026"},
      {std::string(8 * 1024 * 1024, 'n'), std::string(100, 'n') + "\u2026"},
  };
  for (const Case& c : cases) EXPECT_EQ(shortened(c.text), c.expected) << c.text.size() << " bytes";
}

}  // namespace
}  // namespace talvo::text
