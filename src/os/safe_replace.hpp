#pragma once
// The one crash-safe replacement of a file, under names its caller chooses: the new bytes
// go into a temporary file beside the target, are flushed, and the temporary file is
// renamed over the target (the target first set aside under a backup name, when one is
// given); the folder is flushed last. A crash at any moment leaves the old bytes or the new
// ones, and `repair_interrupted_replace` puts back what one with a backup left behind.
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "os/os_error.hpp"
#include "result.hpp"

namespace talvo::os {

// Where a replacement stopped. Whatever the step, the temporary file is gone and the
// target is as it was.
enum class ReplaceStep { Create, Write, Flush, Metadata, Close, Backup, Rename };

struct ReplaceError {
  ReplaceStep step;
  OsError error;
};

struct TemporaryReplacement {
  std::string temporary;  // the path of the file the caller created for the new bytes
  // The file being replaced, whose permission bits (and owner, where allowed) the new
  // file takes; without it the new file keeps the mode it was created with.
  const struct stat* like = nullptr;
  // Where the target stands while the temporary file takes its name, removed once it has;
  // nothing: the rename replaces the target at once.
  std::optional<std::string> backup = std::nullopt;
  // false: the temporary file takes the name only while nothing is there (EEXIST else).
  bool may_replace = true;
  // false: neither the file nor the folder is flushed.
  bool flush = true;
  // Run while the disk flushes the new bytes.
  std::function<void()> during_flush = {};
  // false: the file is closed by letting it go, and a failing close goes unseen.
  bool checked_close = true;
  // Whether to read the new file's metadata while it is still open after the flush.
  bool metadata = true;
};

struct Replaced {
  std::optional<struct stat> info;  // when asked for
  bool backup_left = false;         // the target was replaced but its backup not removed
};

// Writes `bytes` into `file` (open on `how.temporary`, empty) and puts it in place of
// `target`. The file is closed, and on failure removed, before this returns; once in place
// it loses its mark as a temporary file (WritableFile::drop_temporary_mark).
Result<Replaced, ReplaceError> replace_from_temporary(FileSystem& fs, const std::string& target,
                                                      std::unique_ptr<WritableFile> file, std::string_view bytes,
                                                      const TemporaryReplacement& how);

// The steps of a repair, each a removal or the restoring rename of the backup.
enum class RepairStep { RemoveIncompleteTemporary, RemoveStaleBackup, RestoreBackup, RemoveLeftoverTemporary };

struct RepairError {
  RepairStep step;
  OsError error;
};

// After a replacement of `target` through `temporary` and `backup` was interrupted: a
// target still there is whole, so what remains beside it goes; a missing one is the backup
// that had not yet been replaced, renamed back.
Status<RepairError> repair_interrupted_replace(FileSystem& fs, const std::string& target, const std::string& temporary,
                                               const std::string& backup);

}  // namespace talvo::os
