#pragma once
// How long a file another holds locked is waited for: another copy of the program holds
// a document's lock for the milliseconds of its own save, so a lock still held after a
// fraction of a second is another program's, and waiting on it would freeze the window.
#include <chrono>
#include <memory>
#include <string>

#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo::os {

inline constexpr std::chrono::milliseconds kLockPatience{250};

// FileSystem::try_lock_file, tried again with short pauses while another holds the lock,
// for `patience` at most: EWOULDBLOCK then.
Result<std::unique_ptr<FileLock>, OsError> lock_file(FileSystem& fs, const std::string& path,
                                                     std::chrono::milliseconds patience = kLockPatience);

}  // namespace talvo::os
