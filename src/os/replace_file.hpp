#pragma once
// The one crash-safe replacement of a file: the new bytes go into a temporary file beside
// the target, are flushed, and the temporary file is renamed over the target (the target
// first set aside under a backup name, when one is given); the folder is flushed last. A
// crash at any moment leaves the old bytes or the new ones, and `repair_interrupted_replace`
// puts back what one with a backup left behind. Without the flushes a crash of the program
// alone still does.
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "os/os_error.hpp"
#include "os/own_temporary.hpp"
#include "result.hpp"

namespace talvo::os {

// Where a replacement stopped. Whatever the step, the temporary file is gone and the
// target is as it was.
enum class ReplaceStep { Create, Write, Flush, Metadata, Close, Backup, Rename };

struct ReplaceError {
  ReplaceStep step;
  OsError error;
  std::string path;  // the file the step was at: the temporary file, the backup or the target
};

// What the step was doing, as the library's errors name it ("écriture du fichier temporaire").
std::string_view replace_step_text(ReplaceStep step);

// The names of a replacement in a folder that the program owns: the temporary file, made
// plainly, and where the old target stands until the new one has its name.
struct AsideNames {
  std::string temporary;
  std::string backup;
};

struct ReplaceOptions {
  // The file at the target being replaced: the new file takes its permission bits, its
  // owner where allowed and its extended attributes (its access control list among them).
  // Without it the new file gets `mode` less the umask.
  const struct stat* like = nullptr;
  mode_t mode = 0666;
  // false: the temporary file takes the name only while nothing is there (a file that
  // appeared meanwhile, or a dangling link, fails the rename with EEXIST).
  bool may_replace = true;
  // false: neither the file nor the folder is flushed.
  bool flush = true;
  // Run while the disk flushes the new bytes.
  std::function<void()> during_flush = {};
  // Nothing: the temporary file gets a random hidden name beside the target
  // (is_temporary_name), is made marked and locked as the program's own, and the
  // leftovers of killed replacements in the folder go first (os/own_temporary.hpp).
  std::optional<AsideNames> aside = std::nullopt;
  // false: the file is closed by letting it go, and a failing close goes unseen.
  bool checked_close = true;
};

struct Replaced {
  struct stat info {};       // the new file's metadata, read while it was still open after the flush
  bool backup_left = false;  // the target was replaced but its backup not removed
};

// Replaces (or creates) `target` with `bytes`. Once in place the new file loses its mark as
// a temporary file (WritableFile::drop_temporary_mark).
Result<Replaced, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                            const ReplaceOptions& how);
// The same, the new bytes being `pieces` one after another: a large piece is written from
// where it is rather than copied into one string with the others.
Result<Replaced, ReplaceError> replace_file(FileSystem& fs, const std::string& target,
                                            std::span<const std::string_view> pieces, const ReplaceOptions& how);

// The steps of a repair, each a removal or the restoring rename of the backup.
enum class RepairStep { RemoveIncompleteTemporary, RemoveStaleBackup, RestoreBackup, RemoveLeftoverTemporary };

struct RepairError {
  RepairStep step;
  OsError error;
};

// After a replacement of `target` through `names` was interrupted: a target still there is
// whole, so what remains beside it goes; a missing one is the backup that had not yet been
// replaced, renamed back.
Status<RepairError> repair_interrupted_replace(FileSystem& fs, const std::string& target, const AsideNames& names);

}  // namespace talvo::os
