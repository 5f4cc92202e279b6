#include "os/replace_file.hpp"

#include <cerrno>
#include <memory>

#include "os/own_temporary.hpp"
#include "os/path.hpp"

namespace talvo::os {
namespace {

constexpr int kNameTries = 8;  // a taken name is one a removal of leftovers got to first, or a leftover's

bool present(FileSystem& fs, const std::string& path) { return fs.kind(path).has_value(); }

struct Temporary {
  std::string path;
  std::unique_ptr<WritableFile> file;
};

// The file the new bytes go to, private until it has the original's mode so that no one
// reads it under wider rights.
Result<Temporary, ReplaceError> create_temporary(FileSystem& fs, const std::string& target, const ReplaceOptions& how) {
  const mode_t mode = how.like ? 0600 : how.mode;
  if (how.aside) {
    auto file = fs.create_new_file(how.aside->temporary, mode);
    if (!file) return fail(ReplaceError{ReplaceStep::Create, std::move(file.error()), how.aside->temporary});
    return Temporary{how.aside->temporary, std::move(*file)};
  }
  const std::string prefix = target.substr(0, target.rfind('/') + 1);  // empty for a bare name
  remove_leftovers(fs, prefix);
  // Locked until the replacement is done, so that no other replacement removes it as a
  // leftover.
  for (int tries = 1;; ++tries) {
    std::string path = prefix + draw_temporary_name();
    auto file = fs.create_locked_file(path, mode);
    if (file) return Temporary{std::move(path), std::move(*file)};
    if (file.error().number != EEXIST || tries == kNameTries)
      return fail(ReplaceError{ReplaceStep::Create, std::move(file.error()), std::move(path)});
  }
}

// What the file being replaced carries that the new one takes, the program's own mark
// excepted.
Status<OsError> take_what_the_original_carried(FileSystem& fs, const std::string& target, const struct stat& like,
                                               WritableFile& file) {
  if (auto taken = file.take_owner_and_mode(like); !taken) return taken;
  auto attributes = fs.extended_attributes(target);
  if (!attributes) return fail(std::move(attributes.error()));
  std::erase_if(*attributes, [](const ExtendedAttribute& attribute) { return is_own_mark(attribute.name); });
  if (attributes->empty()) return Unit{};
  return file.take_attributes(*attributes);
}

}  // namespace

std::string_view replace_step_text(ReplaceStep step) {
  switch (step) {
    case ReplaceStep::Create: return "cr\u00E9ation du fichier temporaire";
    case ReplaceStep::Write:
    case ReplaceStep::Metadata:
    case ReplaceStep::Close: return "\u00E9criture du fichier temporaire";
    case ReplaceStep::Flush: return "synchronisation du fichier temporaire";
    case ReplaceStep::Backup: return "cr\u00E9ation de la sauvegarde";
    case ReplaceStep::Rename: return "remplacement du fichier final";
  }
  return "\u00E9criture du fichier temporaire";
}

Result<Replaced, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                            const ReplaceOptions& how) {
  return replace_file(fs, target, std::span(&bytes, 1), how);
}

Result<Replaced, ReplaceError> replace_file(FileSystem& fs, const std::string& target,
                                            std::span<const std::string_view> pieces, const ReplaceOptions& how) {
  auto created = create_temporary(fs, target, how);
  if (!created) return fail(std::move(created.error()));
  const std::string temporary = std::move(created->path);
  std::unique_ptr<WritableFile> file = std::move(created->file);

  bool closed = false;
  // A replacement that fails takes its own partial temporary away at once (a full disk gets
  // its room back); a removal that fails too leaves it to the next repair.
  const auto failed = [&](ReplaceStep step, OsError error, const std::string& path) {
    if (!closed) {
      if (how.checked_close) (void)file->close();
      else file.reset();  // closed before it is removed
    }
    (void)fs.remove_file(temporary);
    return fail(ReplaceError{step, std::move(error), path});
  };

  if (how.like)
    if (auto taken = take_what_the_original_carried(fs, target, *how.like, *file); !taken)
      return failed(ReplaceStep::Create, std::move(taken.error()), temporary);
  for (const std::string_view piece : pieces)
    if (auto written = file->append(piece); !written)
      return failed(ReplaceStep::Write, std::move(written.error()), temporary);
  if (how.during_flush) {
    if (how.flush) file->start_sync();
    how.during_flush();
  }
  if (how.flush)
    if (auto synced = file->sync(); !synced) return failed(ReplaceStep::Flush, std::move(synced.error()), temporary);
  Replaced replaced;
  auto info = file->info();
  if (!info) return failed(ReplaceStep::Metadata, std::move(info.error()), temporary);
  replaced.info = *info;
  if (how.checked_close) {
    if (auto done = file->close(); !done) return failed(ReplaceStep::Close, std::move(done.error()), temporary);
  } else {
    file.reset();
  }
  closed = true;  // the file object itself lives on to the end: a lock it holds stays held

  const std::optional<std::string> backup = how.aside ? std::optional(how.aside->backup) : std::nullopt;
  const bool backed_up = backup && present(fs, target);
  if (backed_up)
    if (auto moved = fs.rename_replacing(target, *backup); !moved)
      return failed(ReplaceStep::Backup, std::move(moved.error()), *backup);
  auto renamed = how.may_replace ? fs.rename_replacing(temporary, target) : fs.rename_no_replace(temporary, target);
  if (!renamed) {
    if (backed_up) (void)fs.rename_replacing(*backup, target);
    return failed(ReplaceStep::Rename, std::move(renamed.error()), target);
  }
  if (file) file->drop_temporary_mark();
  // The new content is in place whatever the folder's flush answers: callers undo only what
  // an error left unchanged, so a failed flush is not reported.
  if (how.flush) (void)fs.sync_folder(text_before_last_slash(target).value_or("."));
  if (backed_up) replaced.backup_left = !fs.remove_file(*backup);
  return replaced;
}

Status<RepairError> repair_interrupted_replace(FileSystem& fs, const std::string& target, const AsideNames& names) {
  const auto removed = [&](const std::string& path, RepairStep step) -> Status<RepairError> {
    if (auto done = fs.remove_file(path); !done) return fail(RepairError{step, std::move(done.error())});
    return Unit{};
  };
  if (present(fs, target)) {
    if (present(fs, names.temporary))
      if (auto done = removed(names.temporary, RepairStep::RemoveIncompleteTemporary); !done) return done;
    if (present(fs, names.backup))
      if (auto done = removed(names.backup, RepairStep::RemoveStaleBackup); !done) return done;
    return Unit{};
  }
  if (present(fs, names.backup))
    if (auto restored = fs.rename_replacing(names.backup, target); !restored)
      return fail(RepairError{RepairStep::RestoreBackup, std::move(restored.error())});
  if (present(fs, names.temporary)) return removed(names.temporary, RepairStep::RemoveLeftoverTemporary);
  return Unit{};
}

}  // namespace talvo::os
