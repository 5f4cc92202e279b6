#include "os/process_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "os/file_system.hpp"
#include "os/path.hpp"

namespace talvo::os {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

int open_with_system(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

bool is_refusal_to_write(int number) { return number == EACCES || number == EPERM || number == EROFS; }

}  // namespace

ProcessLock::ProcessLock(std::string path, FileSystem& fs, LockFileOpener open)
    : path_(std::move(path)), fs_(fs), open_(open ? open : open_with_system) {}

Status<LockError> ProcessLock::hold() {
  std::lock_guard guard(mutex_);
  if (held_.valid()) return Unit{};
  if (const auto folder = text_before_last_slash(path_); folder && *folder != "/")
    if (auto made = fs_.create_folders(*folder, kPrivateFolderMode); !made)
      return fail(LockError{is_refusal_to_write(made.error().number) ? LockProblem::ReadOnlyFolder : LockProblem::Other,
                            std::move(made.error())});
  // Opened for writing: where the system emulates the lock with a record lock, an
  // exclusive one needs it.
  UniqueFd fd(open_(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivateFileMode));
  if (!fd.valid()) return fail(problem_of(last_os_error()));
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) {
      const OsError error = last_os_error();
      return fail(LockError{error.number == EWOULDBLOCK ? LockProblem::HeldElsewhere : LockProblem::Other, error});
    }
  held_ = std::move(fd);
  return Unit{};
}

// What stands at the lock's name tells the user what to mend; the open's error alone
// does not (EACCES is the same for a file of root's and for a read-only folder).
LockError ProcessLock::problem_of(OsError error) const {
  struct stat found {};
  const bool exists = ::lstat(path_.c_str(), &found) == 0;
  LockProblem problem = LockProblem::Other;
  if (exists && S_ISLNK(found.st_mode))
    problem = LockProblem::Link;
  else if (exists && S_ISDIR(found.st_mode))
    problem = LockProblem::Folder;
  else if (error.number == EROFS)
    problem = LockProblem::ReadOnlyFolder;
  else if (error.number == EACCES || error.number == EPERM)
    problem = !exists ? LockProblem::ReadOnlyFolder
              : found.st_uid != ::geteuid() ? LockProblem::OtherOwner
                                            : LockProblem::NoPermission;
  return LockError{problem, std::move(error)};
}

}  // namespace talvo::os
