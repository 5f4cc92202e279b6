#include "text/ascii.hpp"

#include <gtest/gtest.h>

namespace talvo::text {
namespace {

TEST(AsciiTest, CaseFoldingTouchesOnlyAsciiLetters) {
  struct Case {
    char c, lower, upper;
  };
  const Case cases[] = {
      {'A', 'a', 'A'}, {'Z', 'z', 'Z'}, {'a', 'a', 'A'}, {'z', 'z', 'Z'},
      {'@', '@', '@'}, {'[', '[', '['}, {'`', '`', '`'}, {'{', '{', '{'},  // next to the letters
      {'0', '0', '0'}, {'\0', '\0', '\0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_to_lower(c.c), c.lower) << c.c;
    EXPECT_EQ(ascii_to_upper(c.c), c.upper) << c.c;
  }
  // Bytes of UTF-8 sequences, and Latin-1's letters, stay as they are.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char c = static_cast<char>(byte);
    EXPECT_EQ(ascii_to_lower(c), c) << byte;
    EXPECT_EQ(ascii_to_upper(c), c) << byte;
    EXPECT_FALSE(is_ascii_letter(c)) << byte;
  }
}

TEST(AsciiTest, EqualityIgnoresOnlyAsciiCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"md", "MD", true},
      {"Txt", "tXT", true},
      {"", "", true},
      {"md", "m", false},
      {"md", "mdx", false},
      {"@", "`", false},                      // one bit apart, not letters
      {"\xC3\xA9", "\xC3\x89", false},       // é and É are not folded
      {"caf\xC3\xA9", "CAF\xC3\xA9", true},  // the ASCII part is
      {"\xFF", "\xFF", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ascii_equal_ignoring_case(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    EXPECT_EQ(ascii_equal_ignoring_case(c.b, c.a), c.equal) << c.b << " vs " << c.a;
  }
}

TEST(AsciiTest, HexDigitValues) {
  struct Case {
    char c;
    int value;
  };
  const Case cases[] = {
      {'0', 0},   {'9', 9},   {'a', 10},  {'f', 15},  {'A', 10},  {'F', 15},
      {'g', -1},  {'G', -1},  {'/', -1},  {':', -1},  {'@', -1},  {'`', -1},
      {' ', -1},  {'\0', -1}, {'\xC3', -1}, {'\xFF', -1},
  };
  for (const Case& c : cases) EXPECT_EQ(hex_digit_value(c.c), c.value) << c.c;
}

// Only the low four bits count, and every digit written reads back as its value.
TEST(AsciiTest, HexDigitsRoundTrip) {
  for (unsigned value = 0; value < 16; ++value) {
    EXPECT_EQ(hex_digit_value(hex_digit(value)), static_cast<int>(value));
    EXPECT_EQ(hex_digit(value + 0x30), hex_digit(value));
  }
  EXPECT_EQ(hex_digit(10), 'a');
}

}  // namespace
}  // namespace talvo::text
