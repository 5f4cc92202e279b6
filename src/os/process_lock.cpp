#include "os/process_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "os/file_system.hpp"
#include "os/path.hpp"

namespace talvo::os {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

}  // namespace

ProcessLock::ProcessLock(std::string path, FileSystem& fs) : path_(std::move(path)), fs_(fs) {}

Status<OsError> ProcessLock::hold() {
  std::lock_guard guard(mutex_);
  if (held_.valid()) return Unit{};
  if (const auto folder = parent_folder(path_); folder && *folder != "/")
    if (auto made = fs_.create_folders(*folder, kPrivateFolderMode); !made) return fail(std::move(made.error()));
  // Opened for writing: where the system emulates the lock with a record lock, an
  // exclusive one needs it.
  UniqueFd fd(::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (!fd.valid()) return fail(last_os_error());
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return fail(last_os_error());
  held_ = std::move(fd);
  return Unit{};
}

}  // namespace talvo::os
