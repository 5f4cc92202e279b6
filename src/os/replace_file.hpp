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

// Whether `name` is one a replacement gives its temporary file: a dot, some characters and
// ".talvo-save". Replacements name theirs with a short random tag, so the name fits in
// any folder whatever the target's length; earlier versions used the target's own name.
bool is_temporary_name(std::string_view name);

// Replaces (or creates) `target` with `bytes`. Temporary files that earlier, interrupted
// replacements left in the target's folder are removed first, but not one that another
// replacement is still writing. Answers the new file's metadata, read while it was still
// open after the flush.
Result<struct stat, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                               const Replacement& how);

}  // namespace talvo::os
