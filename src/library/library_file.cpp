#include "library/library_file.hpp"

#include <optional>

#include "library/try.hpp"
#include "os/path.hpp"
#include "os/safe_replace.hpp"

namespace talvo {

LibraryResult<bool> write_library_file(os::FileSystem& fs, const std::string& target, std::string_view bytes) {
  const std::optional<std::string> parent = os::text_before_last_slash(target);
  if (!parent) return fail(LibraryError::invalid_index("chemin sans dossier parent : " + target));
  if (auto made = fs.create_folders(*parent, kPrivateFolderMode); !made)
    return fail(io_step_error("cr\u00E9ation du dossier parent", *parent, std::move(made.error())));
  LIBRARY_TRY(repair_library_file(fs, target));

  const std::string temporary = target + std::string(kWriteTemporarySuffix);
  const std::string backup = target + std::string(kWriteBackupSuffix);
  auto file = fs.create_new_file(temporary, kPrivateFileMode);
  if (!file) return fail(io_step_error("cr\u00E9ation du fichier temporaire", temporary, std::move(file.error())));
  auto replaced = os::replace_from_temporary(
      fs, target, std::move(*file), bytes,
      {.temporary = temporary, .backup = backup, .checked_close = false, .metadata = false});
  if (!replaced) {
    os::ReplaceError& failure = replaced.error();
    switch (failure.step) {
      case os::ReplaceStep::Backup:
        return fail(io_step_error("cr\u00E9ation de la sauvegarde", backup, std::move(failure.error)));
      case os::ReplaceStep::Rename:
        return fail(io_step_error("remplacement du fichier final", target, std::move(failure.error)));
      case os::ReplaceStep::Flush:
        return fail(io_step_error("synchronisation du fichier temporaire", temporary, std::move(failure.error)));
      default:
        return fail(io_step_error("\u00E9criture du fichier temporaire", temporary, std::move(failure.error)));
    }
  }
  return replaced->backup_left;
}

LibraryStatus repair_library_file(os::FileSystem& fs, const std::string& target) {
  const std::string temporary = target + std::string(kWriteTemporarySuffix);
  const std::string backup = target + std::string(kWriteBackupSuffix);
  auto repaired = os::repair_interrupted_replace(fs, target, temporary, backup);
  if (repaired) return Unit{};
  os::RepairError& failure = repaired.error();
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
