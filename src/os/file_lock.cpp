#include "os/file_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace talvo::os {

Result<std::unique_ptr<FileLock>, OsError> lock_file(FileSystem& fs, const std::string& path,
                                                     std::chrono::milliseconds patience) {
  constexpr auto kLongestPause = std::chrono::milliseconds(16);
  const auto start = std::chrono::steady_clock::now();
  const auto last_chance = start + std::max(patience, kSavePatience);
  // Another program's lock is counted from the last sight of a copy's save, since the file
  // that save renames into place stays locked, unsigned, for a moment after it.
  auto other_since = start;
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    auto lock = fs.try_lock_file(path);
    if (lock) return lock;
    const int held = lock.error().number;
    if (held != EWOULDBLOCK && held != EINPROGRESS) return lock;
    const auto now = std::chrono::steady_clock::now();
    if (held == EINPROGRESS) other_since = now;
    const auto give_up = held == EINPROGRESS ? last_chance : std::min(last_chance, other_since + patience);
    if (now >= give_up) return fail(os_error(EWOULDBLOCK));
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, give_up - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace talvo::os
