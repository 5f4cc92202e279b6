/*
 * Wraps the POSIX file calls so that failures come back as OsError values instead of through
 * errno. Paths holding a NUL byte are refused first, since the C calls would stop at it and act on
 * a shorter path. Interrupted opens, reads and writes are retried. UniqueFd owns each opened
 * descriptor, so an early return still closes it.
 */
#include "file_commands/posix_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace talvo::posix {
namespace {

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

}  // namespace

OsError os_error(int number) { return {number, std::strerror(number)}; }

OsError not_regular_file() { return {0, "ce n’est pas un fichier ordinaire"}; }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test, moving an object onto itself would close the descriptor it is to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Status<OsError> UniqueFd::close() {
  const int fd = release();
  // The descriptor is given up before closing, so the destructor cannot close it twice. EINTR
  // counts as closed: Linux has already freed the number, and a retry could close a file another
  // thread just opened.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(os_error(errno));
  return Unit{};
}

Result<struct stat, OsError> stat_path(const std::string& path) {
  if (has_nul(path)) return fail(os_error(EINVAL));
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return fail(os_error(errno));
  return info;
}

Result<struct stat, OsError> lstat_path(const std::string& path) {
  if (has_nul(path)) return fail(os_error(EINVAL));
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return fail(os_error(errno));
  return info;
}

Result<UniqueFd, OsError> open_path(const std::string& path, int flags, mode_t mode) {
  if (has_nul(path)) return fail(os_error(EINVAL));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fail(os_error(errno));
  return UniqueFd(fd);
}

Status<OsError> read_all(int fd, std::string& out, std::size_t size_hint) {
  // One read past the expected end tells a file that grew meanwhile from a complete one.
  out.resize(size_hint + 1);
  std::size_t filled = 0;
  for (;;) {
    // For a hint of 100 the buffer is 101 bytes: after 100 are read, the read into the spare byte
    // returns 0 and the loop ends. If the file grew and filled it, 101 becomes 4298. A full buffer
    // must grow, as a read of zero bytes would pass for the end.
    if (filled == out.size()) out.resize(out.size() * 2 + 4096);
    const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return Unit{};
}

Result<FileContent, OsError> read_regular_file(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the type
  // check below then refuses.
  auto fd = open_path(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return fail(std::move(fd.error()));
  FileContent content;
  // Asked of the descriptor, not the path, so the metadata and the bytes belong to one file even
  // if the path is replaced meanwhile.
  if (::fstat(fd->get(), &content.info) != 0) return fail(os_error(errno));
  if (S_ISDIR(content.info.st_mode)) return fail(os_error(EISDIR));
  if (!S_ISREG(content.info.st_mode)) return fail(not_regular_file());
  auto read = read_all(fd->get(), content.bytes, static_cast<std::size_t>(content.info.st_size));
  if (!read) return fail(std::move(read.error()));
  return content;
}

Status<OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error(errno));
    }
    // A write that makes no progress would otherwise loop forever.
    if (n == 0) return fail(os_error(EIO));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Unit{};
}

Result<std::string, OsError> canonical_path(const std::string& path) {
  if (has_nul(path)) return fail(os_error(EINVAL));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return fail(os_error(errno));
  return std::string(resolved.get());
}

Status<OsError> rename_no_replace(const std::string& from, const std::string& to) {
  if (has_nul(from) || has_nul(to)) return fail(os_error(EINVAL));
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Unit{};
  const int error = errno;
  // These two errors can mean that the kernel or the file system lacks the no-replace flag. The
  // fallback is a hard link, which also fails when the target exists; if linking fails for another
  // reason, the first error is reported.
  if (error != EINVAL && error != ENOSYS) return fail(os_error(error));
  if (::link(from.c_str(), to.c_str()) != 0) return fail(os_error(errno == EEXIST ? EEXIST : error));
  ::unlink(from.c_str());
  return Unit{};
}

Status<OsError> create_folders(const std::string& folder, mode_t mode) {
  if (has_nul(folder)) return fail(os_error(EINVAL));
  // Starts at 1 to skip the root slash: "/a/b" makes "/a", then "/a/b" when no further slash is
  // found.
  for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
    const std::string prefix = folder.substr(0, end);
    if (!prefix.empty() && ::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return fail(os_error(errno));
    if (end == std::string::npos) break;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return fail(os_error(errno));
  // EEXIST above is also what mkdir answers for an ordinary file, so the final path must still
  // prove to be a folder.
  if (!S_ISDIR(info.st_mode)) return fail(os_error(ENOTDIR));
  return Unit{};
}

}  // namespace talvo::posix
