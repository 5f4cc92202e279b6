#include "os/replace_file.hpp"

namespace talvo::os {
namespace {

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string temporary_path_for(const std::string& target) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, name_start) + "." + target.substr(name_start) + ".talvo-save";
}

Result<struct stat, ReplaceError> replace_file(FileSystem& fs, const std::string& target, std::string_view bytes,
                                               const Replacement& how) {
  const std::string temporary = temporary_path_for(target);
  (void)fs.remove_file(temporary);  // left by a replacement that was killed
  // Private until it has the original's mode, so no one reads it under wider rights.
  auto created = fs.create_new_file(temporary, how.like ? 0600 : how.mode);
  if (!created) return fail(ReplaceError{ReplaceStep::Create, std::move(created.error())});
  WritableFile& file = **created;
  const auto failed = [&](ReplaceStep step, OsError error) {
    (void)file.close();
    (void)fs.remove_file(temporary);
    return fail(ReplaceError{step, std::move(error)});
  };

  if (how.like)
    if (auto taken = file.take_owner_and_mode(*how.like); !taken)
      return failed(ReplaceStep::Create, std::move(taken.error()));
  if (auto written = file.append(bytes); !written) return failed(ReplaceStep::Write, std::move(written.error()));
  if (how.flush) file.start_sync();
  if (how.during_flush) how.during_flush();
  if (how.flush)
    if (auto synced = file.sync(); !synced) return failed(ReplaceStep::Flush, std::move(synced.error()));
  auto info = file.info();
  if (!info) return failed(ReplaceStep::Metadata, std::move(info.error()));
  if (auto closed = file.close(); !closed) return failed(ReplaceStep::Close, std::move(closed.error()));

  auto renamed = how.may_replace ? fs.rename_replacing(temporary, target) : fs.rename_no_replace(temporary, target);
  if (!renamed) {
    (void)fs.remove_file(temporary);
    return fail(ReplaceError{ReplaceStep::Rename, std::move(renamed.error())});
  }
  // The new content is in place whatever the folder's flush answers.
  if (how.flush) (void)fs.sync_folder(folder_of(target));
  return std::move(*info);
}

}  // namespace talvo::os
