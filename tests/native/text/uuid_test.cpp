/*
 * Tests parsing, formatting, generating and classifying UUIDs. Accepted spellings are parsed to
 * bytes and formatted again, which must give the one lower-case hyphenated form. The two
 * predicates are stricter than the parser: neither takes braces, a urn prefix or bare digits, and
 * the canonical one also refuses upper case.
 */
#include "text/uuid.hpp"

#include <gtest/gtest.h>

#include <set>

namespace talvo::text {
namespace {

TEST(UuidTest, ParsesEveryCommonFormAndNothingElse) {
  const std::string canonical = "0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10";
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {canonical, true},
      {"0D5E2C7A-91B4-4F3E-8A6D-2B1C9E7F4A10", true},
      {"0d5e2c7a91b44f3e8a6d2b1c9e7f4a10", true},
      {"{" + canonical + "}", true},
      {"urn:uuid:" + canonical, true},
      {"", false},
      {"abc", false},
      {canonical.substr(1), false},
      {canonical + "0", false},
      {"0d5e2c7a-91b4-4f3e-8a6d2-b1c9e7f4a10", false},  // hyphen misplaced
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a1g", false},  // not hex
      {"{" + canonical, false},
      {"(" + canonical + ")", false},
      {"URN:UUID:" + canonical, false},
      {"urn:uuid:0d5e2c7a91b44f3e8a6d2b1c9e7f4a10", false},
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10.md", false},
      {"../../etc/passwd-0000-0000-000000000000", false},
      {"0d5e2c7a 91b4 4f3e 8a6d 2b1c9e7f4a10", false},
  };
  for (const Case& c : cases) {
    const auto bytes = parse_uuid(c.text);
    EXPECT_EQ(bytes.has_value(), c.accepted) << c.text;
    if (bytes) {
      // Whatever form was read, the bytes format to the same text, so case, braces and prefix
      // leave no trace in the value.
      EXPECT_EQ(format_uuid(*bytes), canonical) << c.text;
    }
  }
}

TEST(UuidTest, RandomIdsAreVersionFourInTheLowerCaseForm) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    auto id = random_uuid_v4();
    // A failed generation must end the test here, because the lines below dereference the result.
    ASSERT_TRUE(id.ok()) << id.error();
    EXPECT_TRUE(is_canonical_uuid(*id)) << *id;
    // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen, and holds the version. Index 19
    // opens the fourth group, where the RFC variant's top bits 10 allow only 8, 9, a or b.
    EXPECT_EQ((*id)[14], '4') << *id;
    EXPECT_NE(std::string("89ab").find((*id)[19]), std::string::npos) << *id;
    seen.insert(*id);
  }
  // The set drops duplicates, so a size of 200 means no id came twice.
  EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, HyphenatedFormOfEitherCaseAndCanonicalLowerCase) {
  struct Case {
    std::string text;
    bool hyphenated;
    bool canonical;
  };
  const Case cases[] = {
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10", true, true},
      {"0D5E2C7A-91B4-4F3E-8A6D-2B1C9E7F4A10", true, false},
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4A10", true, false},
      {"0d5e2c7a91b44f3e8a6d2b1c9e7f4a10", false, false},
      {"{0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10}", false, false},
      {"urn:uuid:0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10", false, false},
      {"0d5e2c7a-91b4-4f3e-8a6d2-b1c9e7f4a10", false, false},   // hyphen misplaced
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a1g", false, false},   // not hex
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a1", false, false},    // one digit short
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a10.md", false, false},
      {"../../etc/passwd-0000-0000-000000000000", false, false},
      {"0d5e2c7a-91b4-4f3e-8a6d-2b1c9e7f4a1\xC3", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_hyphenated_uuid(c.text), c.hyphenated) << c.text;
    EXPECT_EQ(is_canonical_uuid(c.text), c.canonical) << c.text;
    // The implication runs one way: the parser also accepts forms that are not hyphenated, so
    // nothing is asked of it when this is false.
    if (c.hyphenated) {
      EXPECT_TRUE(parse_uuid(c.text)) << "the parser reads every hyphenated form: " << c.text;
    }
  }
}

}  // namespace
}  // namespace talvo::text
