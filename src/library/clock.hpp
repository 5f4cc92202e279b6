#pragma once
// Where the library's timestamps come from.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace talvo {

class Clock {
 public:
  virtual ~Clock() = default;
  // The current UTC time as YYYY-MM-DDTHH:MM:SS.mmmZ.
  virtual std::string now_timestamp() = 0;
};

// Reads the system clock.
std::unique_ptr<Clock> new_system_clock();

// `millis` since the Unix epoch in the timestamp form; times before 1970 read as the epoch.
std::string format_timestamp(std::int64_t millis);

// `time` in the timestamp form, what is finer than a millisecond dropped; the system
// clock's own reading.
std::string format_timestamp(std::chrono::system_clock::time_point time);

}  // namespace talvo
