#pragma once
// How long a file another holds locked is waited for. A copy of the program holds a
// document's lock for its own save, milliseconds on an idle machine, and is waited for
// until it is done; a lock that another program keeps is given up on after a fraction of
// a second, since waiting on it would freeze the window.
#include <chrono>
#include <memory>
#include <string>

#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo::os {

// The wait for another program's lock.
inline constexpr std::chrono::milliseconds kLockPatience{250};
// The wait for a copy's save: a bound, should that copy be stopped in the middle of one.
inline constexpr std::chrono::milliseconds kSavePatience{10000};

// FileSystem::try_lock_file, tried again with short pauses while another holds the lock:
// for `patience` while another program holds it, for kSavePatience while a copy's save
// does; EWOULDBLOCK then.
Result<std::unique_ptr<FileLock>, OsError> lock_file(FileSystem& fs, const std::string& path,
                                                     std::chrono::milliseconds patience = kLockPatience);

}  // namespace talvo::os
