#include "document_export/export_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

namespace talvo {
namespace {

constexpr mode_t kNewFileMode = 0666;  // less the user's umask

Status<ExportFileError> failed(ExportFileStage stage, posix::OsError error) {
  return fail(ExportFileError{stage, std::move(error)});
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name in `folder` that nothing is likely to hold.
std::string fresh_name(const std::string& folder) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return folder + "/.talvo-export-" + std::to_string(::getpid()) + "-" + std::to_string(now) + "-" +
         std::to_string(counter++) + ".tmp";
}

// The file the bytes are written to: unnamed where the file system allows it, so that
// nothing is left if the program dies before the rename.
struct Staged {
  posix::UniqueFd fd;
  std::string named;  // a named temporary file, when unnamed ones are not supported
};

Result<Staged, posix::OsError> stage_in(const std::string& folder) {
  if (auto unnamed = posix::open_path(folder, O_TMPFILE | O_WRONLY, kNewFileMode)) return Staged{std::move(*unnamed), {}};
  else if (unnamed.error().number != EOPNOTSUPP && unnamed.error().number != EISDIR &&
           unnamed.error().number != EINVAL)
    return fail(std::move(unnamed.error()));
  for (int attempt = 0;; ++attempt) {
    std::string name = fresh_name(folder);
    auto fd = posix::open_path(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, kNewFileMode);
    if (fd) return Staged{std::move(*fd), std::move(name)};
    if (fd.error().number != EEXIST || attempt == 100) return fail(std::move(fd.error()));
  }
}

// Gives the staged file a name of its own and closes it: linking cannot replace a file,
// a rename can.
Status<posix::OsError> name_and_close(Staged& staged, const std::string& folder) {
  if (staged.named.empty()) {
    const std::string proc = "/proc/self/fd/" + std::to_string(staged.fd.get());
    for (int attempt = 0;; ++attempt) {
      std::string name = fresh_name(folder);
      if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        staged.named = std::move(name);
        break;
      }
      if (errno != EEXIST || attempt == 100) return fail(posix::os_error(errno));
    }
  }
  return staged.fd.close();
}

}  // namespace

Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes) {
  // The destination is never opened: a FIFO would block the program, a device would take
  // the bytes. A link is followed, so the file it names is replaced, not the link.
  std::string target = path;
  if (auto link = posix::lstat_path(path); link && S_ISLNK(link->st_mode)) {
    auto resolved = posix::canonical_path(path);
    if (!resolved) return failed(ExportFileStage::Create, std::move(resolved.error()));
    target = std::move(*resolved);
  }
  std::optional<mode_t> kept_mode;
  if (auto existing = posix::stat_path(target)) {
    if (S_ISDIR(existing->st_mode)) return failed(ExportFileStage::Create, posix::os_error(EISDIR));
    if (!S_ISREG(existing->st_mode)) return failed(ExportFileStage::Create, posix::not_regular_file());
    kept_mode = existing->st_mode & 07777;
  } else if (existing.error().number != ENOENT) {
    return failed(ExportFileStage::Create, std::move(existing.error()));
  }

  const std::string folder = folder_of(target);
  auto staged = stage_in(folder);
  if (!staged) return failed(ExportFileStage::Create, std::move(staged.error()));
  auto discard = [&] {
    if (!staged->named.empty()) ::unlink(staged->named.c_str());
  };
  if (kept_mode) (void)::fchmod(staged->fd.get(), *kept_mode);
  if (auto written = posix::write_all(staged->fd.get(), bytes); !written) {
    discard();
    return failed(ExportFileStage::Write, std::move(written.error()));
  }
  if (auto named = name_and_close(*staged, folder); !named) {
    discard();
    return failed(ExportFileStage::Write, std::move(named.error()));
  }
  if (::rename(staged->named.c_str(), target.c_str()) != 0) {
    const posix::OsError error = posix::os_error(errno);
    discard();
    return failed(ExportFileStage::Write, error);
  }
  return Unit{};
}

}  // namespace talvo
