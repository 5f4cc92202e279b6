#include "library/clock.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace talvo {
namespace {

TEST(LibraryClockTest, FormatsUtcWithMilliseconds) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1772701622045, "2026-03-05T09:07:02.045Z"},
      {0, "1970-01-01T00:00:00.000Z"},
      {-1, "1970-01-01T00:00:00.000Z"},
      {-86400000, "1970-01-01T00:00:00.000Z"},
      {951782400999, "2000-02-29T00:00:00.999Z"},
      {253402300799999, "9999-12-31T23:59:59.999Z"},
      {253402300800000, "10000-01-01T00:00:00.000Z"},
  };
  for (const auto& [millis, text] : cases) EXPECT_EQ(format_timestamp(millis), text) << millis;
}

TEST(LibraryClockTest, SystemClockWritesTheTimestampForm) {
  const std::string now = new_system_clock()->now_timestamp();
  EXPECT_TRUE(std::regex_match(now, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << now;
  EXPECT_GT(now, std::string("2025"));
}

}  // namespace
}  // namespace talvo
