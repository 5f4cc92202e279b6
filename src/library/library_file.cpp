/*
 * Replaces a library file as a whole and clears up after a replacement that was cut short. Both
 * functions derive the same two side names from the target, which is how a repair finds what an
 * earlier write left. A write repairs first and replaces second, and a failed disk step comes back
 * as an IoStep error with the path it concerned.
 */
#include "library/library_file.hpp"

#include <optional>

#include "library/try.hpp"
#include "os/path.hpp"
#include "os/replace_file.hpp"

namespace talvo {
namespace {

// For "d/index.json" these are "d/index.json.tmp" and "d/index.json.bak", in the target's own
// folder.
os::AsideNames aside_names(const std::string& target) {
  return {target + std::string(kWriteTemporarySuffix), target + std::string(kWriteBackupSuffix)};
}

}  // namespace

LibraryResult<bool> write_library_file(os::FileSystem& fs, const std::string& target, std::string_view bytes) {
  const std::optional<std::string> parent = os::text_before_last_slash(target);
  if (!parent) return fail(LibraryError::invalid_index("chemin sans dossier parent : " + target));
  if (auto made = fs.create_folders(*parent, kPrivateFolderMode); !made)
    return fail(io_step_error("cr\u00E9ation du dossier parent", *parent, std::move(made.error())));
  // This must come before the replacement, which uses the same two names: a leftover backup may be
  // the only whole copy of the file.
  LIBRARY_TRY(repair_library_file(fs, target));

  auto replaced = os::replace_file(fs, target, bytes,
                                  {.mode = kPrivateFileMode, .aside = aside_names(target), .checked_close = false});
  if (!replaced) {
    os::ReplaceError& failure = replaced.error();
    return fail(io_step_error(os::replace_step_text(failure.step), failure.path, failure.error));
  }
  return replaced->backup_left;
}

LibraryStatus repair_library_file(os::FileSystem& fs, const std::string& target) {
  const os::AsideNames names = aside_names(target);
  const std::string& temporary = names.temporary;
  const std::string& backup = names.backup;
  auto repaired = os::repair_interrupted_replace(fs, target, names);
  if (repaired) return Unit{};
  os::RepairError& failure = repaired.error();
  // The path reported is the file the step worked on: the temporary, the backup, or the target
  // when a backup was being put back.
  switch (failure.step) {
    case os::RepairStep::RemoveIncompleteTemporary:
      return fail(io_step_error("suppression du temporaire incomplet", temporary, std::move(failure.error)));
    case os::RepairStep::RemoveStaleBackup:
      return fail(io_step_error("suppression de la sauvegarde r\u00E9siduelle", backup, std::move(failure.error)));
    case os::RepairStep::RestoreBackup:
      return fail(io_step_error("restauration de la sauvegarde", target, std::move(failure.error)));
    case os::RepairStep::RemoveLeftoverTemporary:
      return fail(io_step_error("suppression du temporaire r\u00E9siduel", temporary, std::move(failure.error)));
  }
  return Unit{};
}

}  // namespace talvo
