#include "document_export/export_file.hpp"

#include <cerrno>

#include "os/replace_file.hpp"

namespace talvo {

Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes, os::FileSystem& fs) {
  const auto refused = [](os::OsError error) { return fail(ExportFileError{ExportFileStage::Create, std::move(error)}); };
  std::string target = path;
  if (auto link = fs.link_status(path); link && S_ISLNK(link->st_mode)) {
    auto resolved = fs.canonical_path(path);
    if (!resolved) return refused(std::move(resolved.error()));
    target = std::move(*resolved);
  }
  auto existing = fs.status(target);
  if (existing) {
    if (S_ISDIR(existing->st_mode)) return refused(os::os_error(EISDIR));
    if (!S_ISREG(existing->st_mode)) return refused(os::not_regular_file());
  } else if (existing.error().number != ENOENT) {
    return refused(std::move(existing.error()));
  }

  // Flushed, file and folder, before the copy is answered as made: else a power cut could
  // leave an empty file where the old copy was.
  auto replaced = os::replace_file(fs, target, bytes, {.like = existing ? &*existing : nullptr});
  if (!replaced)
    return fail(ExportFileError{replaced.error().step == os::ReplaceStep::Create ? ExportFileStage::Create
                                                                                : ExportFileStage::Write,
                                std::move(replaced.error().error)});
  return Unit{};
}

}  // namespace talvo
