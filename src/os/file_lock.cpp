#include "os/file_lock.hpp"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace talvo::os {

Result<std::unique_ptr<FileLock>, OsError> lock_file(FileSystem& fs, const std::string& path,
                                                     std::chrono::milliseconds patience) {
  constexpr auto kLongestPause = std::chrono::milliseconds(16);
  const auto start = std::chrono::steady_clock::now();
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    auto lock = fs.try_lock_file(path);
    if (lock) return lock;
    const int held = lock.error().number;
    if (held != EWOULDBLOCK && held != EINPROGRESS) return lock;
    const auto give_up = start + (held == EINPROGRESS ? std::max(patience, kSavePatience) : patience);
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up) return fail(os_error(EWOULDBLOCK));
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, give_up - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

}  // namespace talvo::os
