/*
 * Checks which characters trim_unicode_space takes off the two ends of a string, and that it
 * leaves inner space and malformed UTF-8 alone.
 */
#include "text/unicode_space.hpp"

#include <gtest/gtest.h>

namespace talvo::text {
namespace {

TEST(UnicodeSpaceTest, TrimsWhiteSpaceOfEveryKindAtBothEnds) {
  struct Case {
    const char* given;
    const char* trimmed;
  };
  const Case cases[] = {
      {"  notes.md  ", "notes.md"},
      {"\t\n\v\f\rnotes.md\r\n", "notes.md"},
      {"\u00A0notes.md\u3000", "notes.md"},
      {"\u0085\u1680\u2000\u200A\u2028\u2029\u202F\u205Fa b\u2003", "a b"},
      {"mes notes.md", "mes notes.md"},  // inner space stays
      {"\u200Bnotes.md", "\u200Bnotes.md"},  // zero-width space is not White_Space
      {"\uFEFFnotes.md", "\uFEFFnotes.md"},
      {"   ", ""},
      {"", ""},
      {"é ", "é"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_unicode_space(c.given), c.trimmed) << c.given;
}

TEST(UnicodeSpaceTest, IllFormedBytesStopTheTrim) {
  // The leading space goes, but \xC2 followed by a space is no complete sequence, so the trim ends
  // there and the space behind it survives.
  EXPECT_EQ(trim_unicode_space(" \xC2 a"), "\xC2 a");
  EXPECT_EQ(trim_unicode_space("a\xA0 "), "a\xA0");  // a lone continuation byte, not U+00A0
}

}  // namespace
}  // namespace talvo::text
