/*
 * Checks that the allow list admits its two web addresses by exact match and its mail address only
 * behind mailto:, with an optional query.
 */
#include "url_allow_list.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(UrlAllowListTest, MatchesTheThreeEntriesOnly) {
  // The third entry is a bare address. What follows it in a mailto link must be nothing or a
  // question mark, which keeps a longer domain beginning with the same text out.
  const UrlAllowList list{"https://orvane.studio/", "https://orvane.studio/talvo/privacy/", "retours@orvane.studio"};
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://orvane.studio/", true},
      {"https://orvane.studio/talvo/privacy/", true},
      {"mailto:retours@orvane.studio", true},
      {"mailto:retours@orvane.studio?subject=Avis&body=Bonjour%0A", true},
      {"mailto:retours@orvane.studio.evil.example", false},
      {"mailto:retours@orvane.studioX?subject=a", false},
      {"mailto:someone@else.example?subject=a", false},
      {"https://orvane.studio/other", false},
      {"https://orvane.studio", false},
      {"http://orvane.studio/", false},
      {"file:///etc/passwd", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(list.allows(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace talvo
