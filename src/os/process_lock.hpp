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

class ProcessLock {
 public:
  // The lock file and its folders are created, private, by the first `hold`; the folders
  // through `fs`.
  ProcessLock(std::string path, FileSystem& fs);
  ProcessLock(const ProcessLock&) = delete;
  ProcessLock& operator=(const ProcessLock&) = delete;

  // Holds the lock, taking it now when it is not held yet. Never waits: while another
  // process holds it this fails with EWOULDBLOCK, and a later call tries again.
  Status<OsError> hold();

  const std::string& path() const { return path_; }

 private:
  const std::string path_;
  FileSystem& fs_;
  std::mutex mutex_;
  UniqueFd held_;  // open, not inherited by child processes, for as long as the lock is held
};

}  // namespace talvo::os
