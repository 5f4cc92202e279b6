/*
 * Turns a time into fixed-width UTC text. The clock's reading is cut to whole milliseconds and
 * passed to the integer overload, which does all the calendar work, so both entry points give the
 * same form.
 */
#include "library/clock.hpp"

#include <chrono>
#include <cstdio>

namespace talvo {
namespace {

class SystemClock final : public Clock {
 public:
  std::string now_timestamp() override { return format_timestamp(std::chrono::system_clock::now()); }
};

}  // namespace

std::unique_ptr<Clock> new_system_clock() { return std::make_unique<SystemClock>(); }

std::string format_timestamp(std::chrono::system_clock::time_point time) {
  return format_timestamp(std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

std::string format_timestamp(std::int64_t millis) {
  using namespace std::chrono;
  if (millis < 0) millis = 0;
  const sys_time<milliseconds> time{milliseconds(millis)};
  // Splitting at midnight leaves a remainder below 24 hours: 90061001 ms is day 1 plus 3661001 ms,
  // written 1970-01-02T01:01:01.001Z.
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<milliseconds> clock{time - day};
  char text[48];
  // Zero padding keeps four-digit years in time order when the texts are compared as bytes, which
  // the library's sort relies on.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return text;
}

}  // namespace talvo
