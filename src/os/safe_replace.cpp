#include "os/safe_replace.hpp"

#include "os/path.hpp"

namespace talvo::os {
namespace {

bool present(FileSystem& fs, const std::string& path) { return fs.kind(path).has_value(); }

}  // namespace

Result<Replaced, ReplaceError> replace_from_temporary(FileSystem& fs, const std::string& target,
                                                      std::unique_ptr<WritableFile> file, std::string_view bytes,
                                                      const TemporaryReplacement& how) {
  bool closed = false;
  // A replacement that fails takes its own partial temporary away at once (a full disk gets
  // its room back); a removal that fails too leaves it to the next repair.
  const auto failed = [&](ReplaceStep step, OsError error) {
    if (!closed) {
      if (how.checked_close) (void)file->close();
      else file.reset();  // closed before it is removed
    }
    (void)fs.remove_file(how.temporary);
    return fail(ReplaceError{step, std::move(error)});
  };

  if (how.like)
    if (auto taken = file->take_owner_and_mode(*how.like); !taken)
      return failed(ReplaceStep::Create, std::move(taken.error()));
  if (auto written = file->append(bytes); !written) return failed(ReplaceStep::Write, std::move(written.error()));
  if (how.during_flush) {
    if (how.flush) file->start_sync();
    how.during_flush();
  }
  if (how.flush)
    if (auto synced = file->sync(); !synced) return failed(ReplaceStep::Flush, std::move(synced.error()));
  Replaced replaced;
  if (how.metadata) {
    auto info = file->info();
    if (!info) return failed(ReplaceStep::Metadata, std::move(info.error()));
    replaced.info = std::move(*info);
  }
  if (how.checked_close) {
    if (auto done = file->close(); !done) return failed(ReplaceStep::Close, std::move(done.error()));
  } else {
    file.reset();
  }
  closed = true;  // the file object itself lives on to the end: a lock it holds stays held

  const bool backed_up = how.backup && present(fs, target);
  if (backed_up)
    if (auto moved = fs.rename_replacing(target, *how.backup); !moved)
      return failed(ReplaceStep::Backup, std::move(moved.error()));
  auto renamed =
      how.may_replace ? fs.rename_replacing(how.temporary, target) : fs.rename_no_replace(how.temporary, target);
  if (!renamed) {
    if (backed_up) (void)fs.rename_replacing(*how.backup, target);
    return failed(ReplaceStep::Rename, std::move(renamed.error()));
  }
  if (file) file->drop_temporary_mark();
  // The new content is in place whatever the folder's flush answers: callers undo only what
  // an error left unchanged, so a failed flush is not reported.
  if (how.flush) (void)fs.sync_folder(text_before_last_slash(target).value_or("."));
  if (backed_up) replaced.backup_left = !fs.remove_file(*how.backup);
  return replaced;
}

Status<RepairError> repair_interrupted_replace(FileSystem& fs, const std::string& target, const std::string& temporary,
                                               const std::string& backup) {
  const auto removed = [&](const std::string& path, RepairStep step) -> Status<RepairError> {
    if (auto done = fs.remove_file(path); !done) return fail(RepairError{step, std::move(done.error())});
    return Unit{};
  };
  if (present(fs, target)) {
    if (present(fs, temporary))
      if (auto done = removed(temporary, RepairStep::RemoveIncompleteTemporary); !done) return done;
    if (present(fs, backup))
      if (auto done = removed(backup, RepairStep::RemoveStaleBackup); !done) return done;
    return Unit{};
  }
  if (present(fs, backup))
    if (auto restored = fs.rename_replacing(backup, target); !restored)
      return fail(RepairError{RepairStep::RestoreBackup, std::move(restored.error())});
  if (present(fs, temporary)) return removed(temporary, RepairStep::RemoveLeftoverTemporary);
  return Unit{};
}

}  // namespace talvo::os
