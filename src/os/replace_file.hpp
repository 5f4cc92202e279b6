#pragma once
// Replacing a user's file through a temporary file of a random hidden name beside it (the
// crash-safe replacement itself is `replace_from_temporary`), clearing the temporary files
// that killed replacements left. Without the flushes a crash of the program alone still
// leaves the old bytes or the new ones.
#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "os/safe_replace.hpp"
#include "result.hpp"

namespace talvo::os {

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

// Whether `name` has the form a replacement gives its temporary file: a dot, 12 random
// lower-case letters and digits, and ".talvo-save". The tag is short, so the name fits in
// any folder whatever the target's length.
bool is_temporary_name(std::string_view name);

// Replaces (or creates) `target` with `bytes`. Temporary files that earlier, interrupted
// replacements left in the target's folder are removed first: only those of that form the
// file system confirms as made there by this program (remove_unlocked_file), and not one
// that another replacement is still writing. Answers the new file's metadata, read while it
// was still open after the flush.
Result<struct stat, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                               const Replacement& how);

}  // namespace talvo::os
