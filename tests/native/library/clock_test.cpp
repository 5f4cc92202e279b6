/*
 * Checks format_timestamp in both argument forms, milliseconds since 1970 and a system_clock time
 * point, against tables of fixed moments and the UTC text expected for each.
 */
#include "library/clock.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(LibraryClockTest, FormatsUtcWithMilliseconds) {
  // Moments before 1970 come out as the epoch itself, and the year widens to five digits one
  // millisecond after 9999 ends.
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

// What the system clock reads, from set moments rather than the machine's time.
TEST(LibraryClockTest, SystemClockTimesDropWhatIsFinerThanAMillisecond) {
  using namespace std::chrono;
  const sys_days day = 2026y / March / 5;
  // Finer units are cut, not rounded: 45 ms + 999 us + 999 ns still reads .045.
  const std::pair<system_clock::time_point, const char*> cases[] = {
      {day + 9h + 7min + 2s + 45ms, "2026-03-05T09:07:02.045Z"},
      {day + 9h + 7min + 2s + 45ms + 999us + 999ns, "2026-03-05T09:07:02.045Z"},
      {day + 23h + 59min + 59s + 999ms + 999us, "2026-03-05T23:59:59.999Z"},
      {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
      {sys_days{1969y / December / 31}, "1970-01-01T00:00:00.000Z"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(format_timestamp(time), text) << text;
}

}  // namespace
}  // namespace talvo
