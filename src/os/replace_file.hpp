#pragma once
// Replacing a file's content so that a crash at any moment leaves the old bytes or the new
// ones, never less: the new bytes go to a temporary file beside the target, are flushed,
// and the temporary file is renamed over the target; the folder is flushed last. Without
// the flushes the same holds when only the program dies.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "os/os_error.hpp"
#include "result.hpp"

namespace talvo::os {

// Where a replacement stopped. Whatever the step, the temporary file is gone and the
// target is as it was.
enum class ReplaceStep { Create, Write, Flush, Metadata, Close, Rename };

struct ReplaceError {
  ReplaceStep step;
  OsError error;
};

struct Replacement {
  // The file being replaced, whose permission bits (and owner, where allowed) the new
  // file takes; without it the new file gets `mode` less the umask.
  const struct stat* like = nullptr;
  mode_t mode = 0666;
  // false: the temporary file takes the name only while nothing is there (a file that
  // appeared meanwhile, or a dangling link, fails the rename with EEXIST).
  bool may_replace = true;
  // false: neither the file nor the folder is flushed.
  bool flush = true;
  // Run while the disk flushes the new bytes.
  std::function<void()> during_flush = {};
};

// ".<name>.talvo-save" in the target's folder.
std::string temporary_path_for(const std::string& target);

// Replaces (or creates) `target` with `bytes`. A leftover temporary file of an earlier,
// interrupted replacement is removed first. Answers the new file's metadata, read while it
// was still open after the flush.
Result<struct stat, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                               const Replacement& how);

}  // namespace talvo::os
