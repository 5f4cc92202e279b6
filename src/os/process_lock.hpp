#pragma once
// An advisory lock on one file that keeps other processes out: the first `hold` takes it
// and this process then keeps it until it ends. Every part of the process that writes
// what the lock guards shares the one object.
#include <sys/types.h>

#include <mutex>
#include <string>

#include "os/file_system.hpp"
#include "os/os_error.hpp"
#include "os/unique_fd.hpp"
#include "result.hpp"

namespace talvo::os {

// Why the lock could not be held. Only `HeldElsewhere` means another process has it; the
// others mean nobody can, until the user mends the file or its folder.
enum class LockProblem {
  HeldElsewhere,
  Link,            // the lock's name is a symbolic link
  Folder,          // the lock's name is a folder
  OtherOwner,      // the lock file belongs to another user (left by a start as root)
  NoPermission,    // the user's own lock file, with permissions that forbid opening it
  ReadOnlyFolder,  // the lock file is absent and its folder cannot be written
  Other,
};

struct LockError {
  LockProblem problem;
  OsError error;
};

// Opens the lock file as `::open` does (a descriptor, or -1 with errno set).
using LockFileOpener = int (*)(const char* path, int flags, mode_t mode);

class ProcessLock {
 public:
  // The lock file and its folders are created, private, by the first `hold`; the folders
  // through `fs`. A test may stand in an opener that fails as the system would.
  ProcessLock(std::string path, FileSystem& fs, LockFileOpener open = nullptr);
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

  // Holds the lock, taking it now when it is not held yet. Never waits: while another
  // process holds it this fails with `HeldElsewhere` (EWOULDBLOCK), and a later call
  // tries again, as it does after any other failure.
  Status<LockError> hold();

  const std::string& path() const { return path_; }

 private:
  LockError problem_of(OsError error) const;

  const std::string path_;
  FileSystem& fs_;
  const LockFileOpener open_;
  std::mutex mutex_;
  UniqueFd held_;  // open, not inherited by child processes, for as long as the lock is held
};

}  // namespace talvo::os
