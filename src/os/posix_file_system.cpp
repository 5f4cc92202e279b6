#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "os/file_system.hpp"
#include "os/path.hpp"
#include "os/unique_fd.hpp"

namespace talvo::os {
namespace {

bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

Unexpected<OsError> last_error() { return fail(last_os_error()); }

Result<UniqueFd, OsError> open_path(const std::string& path, int flags, mode_t mode = 0) {
  if (has_nul(path)) return fail(os_error(EINVAL));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  return UniqueFd(fd);
}

Status<OsError> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) return fail(os_error(EIO));  // a write that takes nothing would loop for ever
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Unit{};
}

Status<OsError> read_all(int fd, std::string& out, std::size_t size_hint) {
  // One read past the expected end tells a file that grew meanwhile from a complete one.
  out.resize(size_hint + 1);
  std::size_t filled = 0;
  for (;;) {
    if (filled == out.size()) out.resize(out.size() * 2 + 4096);
    const ssize_t n = ::read(fd, out.data() + filled, out.size() - filled);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  out.resize(filled);
  return Unit{};
}

// Regular files only: a folder is EISDIR, anything else `not_regular_file`.
Status<OsError> check_regular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return Unit{};
  if (S_ISDIR(info.st_mode)) return fail(os_error(EISDIR));
  return fail(not_regular_file());
}

// The extended attribute that marks a temporary file as this program's own.
constexpr const char* kOwnMark = "user.talvo.temporary";

// How long lock_file waits for a lock another holds: a save of a large file on a slow disk,
// not a program that keeps the file locked.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr auto kLongestLockPause = std::chrono::milliseconds(16);

// What the mark holds: the name, the folder and the file itself, so that neither a copy
// that kept the attribute, nor the file moved or renamed, is taken for the one written.
std::string own_mark(std::string_view name, ino_t folder, ino_t file) {
  return std::string(name) + "/" + std::to_string(folder) + "/" + std::to_string(file);
}

// Marks the file open on `fd`, named (or to be named) `name` in the folder `folder`. Where
// the file system keeps no such attribute the file stays unmarked, and so is never removed
// as a leftover.
bool mark_own(int fd, std::string_view name, ino_t folder) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const std::string mark = own_mark(name, folder, info.st_ino);
  return ::fsetxattr(fd, kOwnMark, mark.data(), mark.size(), 0) == 0;
}

// Whether the file open on `fd`, with metadata `info`, is a temporary file this program
// made at `path`, and the only name of that file.
bool is_own_temporary(int fd, const struct stat& info, const std::string& path) {
  struct stat folder {};
  if (info.st_nlink != 1 || ::stat(text_before_last_slash(path).value_or(".").c_str(), &folder) != 0) return false;
  const std::string expected = own_mark(file_name(path), folder.st_ino, info.st_ino);
  std::string mark(expected.size() + 1, '\0');  // one more byte tells a longer mark
  const ssize_t n = ::fgetxattr(fd, kOwnMark, mark.data(), mark.size());
  return n >= 0 && std::string_view(mark.data(), static_cast<std::size_t>(n)) == expected;
}

// A new file in the folder open on `folder`, without a name until linked, so that it is
// marked and locked before anyone can see it. EOPNOTSUPP or EISDIR where the file system
// cannot make one.
Result<UniqueFd, OsError> unnamed_file(int folder, mode_t mode) {
  const int fd = ::openat(folder, ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
  if (fd < 0) return last_error();
  return UniqueFd(fd);
}

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(UniqueFd fd, UniqueFd lock = {}, bool marked = false)
      : fd_(std::move(fd)), lock_(std::move(lock)), marked_(marked) {}

  Status<OsError> append(std::string_view bytes) override { return write_all(fd_.get(), bytes); }

  Status<OsError> truncate() override {
    if (::ftruncate(fd_.get(), 0) != 0) return last_error();
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return last_error();
    return Unit{};
  }

  void start_sync() override { (void)::sync_file_range(fd_.get(), 0, 0, SYNC_FILE_RANGE_WRITE); }

  Status<OsError> sync() override {
    if (::fsync(fd_.get()) != 0) return last_error();
    return Unit{};
  }

  Result<struct stat, OsError> info() override {
    struct stat info {};
    if (::fstat(fd_.get(), &info) != 0) return last_error();
    return info;
  }

  Status<OsError> take_owner_and_mode(const struct stat& like) override {
    // The owner first: a change of owner clears the set-user-id and set-group-id bits.
    if (::fchown(fd_.get(), like.st_uid, like.st_gid) != 0) (void)::fchown(fd_.get(), static_cast<uid_t>(-1), like.st_gid);
    if (::fchmod(fd_.get(), like.st_mode & 07777) != 0) return last_error();
    return Unit{};
  }

  Status<OsError> close() override { return fd_.close(); }

  void drop_temporary_mark() override {
    if (marked_) (void)::fremovexattr(lock_.get(), kOwnMark);
    marked_ = false;
  }

 private:
  UniqueFd fd_;
  UniqueFd lock_;  // a second descriptor of a locked file, holding the lock past close()
  bool marked_;
};

class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

std::optional<EntryKind> kind_of_entry(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Folder;
    case DT_UNKNOWN:
    case DT_LNK: return std::nullopt;
    default: return EntryKind::Other;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  Result<struct stat, OsError> status(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return last_error();
    return info;
  }

  Result<struct stat, OsError> link_status(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return last_error();
    return info;
  }

  Result<std::string, OsError> canonical_path(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return last_error();
    return std::string(resolved.get());
  }

  Status<OsError> create_folders(const std::string& path, mode_t mode) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return Unit{};
    // Walk down from the root, creating each missing component.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
      const std::string prefix = path.substr(0, end);
      if (!prefix.empty()) {
        if (::mkdir(prefix.c_str(), mode) == 0) {
          // A new folder outlives a power cut only once its parent is flushed; it is made
          // either way, so a failed flush is not reported.
          (void)sync_folder(text_before_last_slash(prefix).value_or("."));
        } else if (errno != EEXIST) {
          return last_error();
        }
      }
      if (end == std::string::npos) break;
    }
    if (::stat(path.c_str(), &info) != 0) return last_error();
    if (!S_ISDIR(info.st_mode)) return fail(os_error(ENOTDIR));
    return Unit{};
  }

  Result<std::vector<FolderEntry>, ListError> list_folder(const std::string& path) override {
    if (has_nul(path)) return fail(ListError{false, os_error(EINVAL)});
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return fail(ListError{false, last_os_error()});
    std::vector<FolderEntry> entries;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), kind_of_entry(entry->d_type)});
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return fail(ListError{true, os_error(error)});
    return entries;
  }

  Result<FileContent, OsError> read_file(const std::string& path) override {
    auto fd = open_path(path, O_RDONLY | O_NONBLOCK);
    if (!fd) return fail(std::move(fd.error()));
    FileContent content;
    if (::fstat(fd->get(), &content.info) != 0) return last_error();
    if (auto regular = check_regular(content.info); !regular) return fail(std::move(regular.error()));
    if (auto read = read_all(fd->get(), content.bytes, static_cast<std::size_t>(content.info.st_size)); !read)
      return fail(std::move(read.error()));
    return content;
  }

  Result<bool, OsError> holds_exactly(const std::string& path, std::string_view bytes) override {
    auto fd = open_path(path, O_RDONLY | O_NONBLOCK);
    if (!fd) return fail(std::move(fd.error()));
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return last_error();
    if (auto regular = check_regular(info); !regular) return fail(std::move(regular.error()));
    if (static_cast<std::size_t>(info.st_size) != bytes.size()) return false;
    // One read past the expected end tells a file that grew meanwhile.
    char piece[1 << 16];
    std::size_t compared = 0;
    for (;;) {
      const ssize_t n = ::read(fd->get(), piece, sizeof piece);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (n == 0) return compared == bytes.size();
      const auto got = static_cast<std::size_t>(n);
      if (got > bytes.size() - compared || std::memcmp(piece, bytes.data() + compared, got) != 0) return false;
      compared += got;
    }
  }

  Result<std::unique_ptr<WritableFile>, OsError> create_new_file(const std::string& path, mode_t mode) override {
    auto fd = open_path(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (!fd) return fail(std::move(fd.error()));
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(std::move(*fd)));
  }

  Result<std::unique_ptr<WritableFile>, OsError> create_locked_file(const std::string& path, mode_t mode) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    // Named through its folder, the file would take a name no path could reach.
    if (path.size() >= PATH_MAX) return fail(os_error(ENAMETOOLONG));
    auto folder = open_path(text_before_last_slash(path).value_or("."), O_PATH | O_DIRECTORY);
    if (!folder) return fail(std::move(folder.error()));
    struct stat folder_info {};
    if (::fstat(folder->get(), &folder_info) != 0) return last_error();
    const std::string name(file_name(path));

    if (auto fd = unnamed_file(folder->get(), mode); fd) {
      const bool marked = mark_own(fd->get(), name, folder_info.st_ino);
      (void)::flock(fd->get(), LOCK_EX | LOCK_NB);  // no one else can see it yet
      const std::string self = "/proc/self/fd/" + std::to_string(fd->get());
      if (::linkat(AT_FDCWD, self.c_str(), folder->get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return locked_file(std::move(*fd), marked);
      if (errno != ENOENT) return last_error();  // EEXIST: the name is taken
      // No /proc: the file is made under its name below.
    } else if (fd.error().number != EOPNOTSUPP && fd.error().number != EISDIR) {
      return fail(std::move(fd.error()));
    }

    const int made = ::openat(folder->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (made < 0) return last_error();
    UniqueFd fd(made);
    const bool marked = mark_own(fd.get(), name, folder_info.st_ino);
    // Refused only while a removal of leftovers holds the lock, and that removal takes the
    // file. A file system without locks refuses every removal's lock as well.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fail(os_error(EEXIST));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return last_error();
    if (info.st_nlink == 0) return fail(os_error(EEXIST));  // removed before it was locked
    return locked_file(std::move(fd), marked);
  }

  Result<std::unique_ptr<WritableFile>, OsError> open_for_writing(const std::string& path, WriteOpening how) override {
    const int flags = O_WRONLY | O_NONBLOCK | (how.create ? O_CREAT : 0) | (how.follow_link ? 0 : O_NOFOLLOW);
    auto fd = open_path(path, flags, how.mode);
    if (!fd) return fail(std::move(fd.error()));
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return last_error();
    if (auto regular = check_regular(info); !regular) return fail(std::move(regular.error()));
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(std::move(*fd)));
  }

  Status<OsError> rename_replacing(const std::string& from, const std::string& to) override {
    if (has_nul(from) || has_nul(to)) return fail(os_error(EINVAL));
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return Unit{};
  }

  Status<OsError> rename_no_replace(const std::string& from, const std::string& to) override {
    if (has_nul(from) || has_nul(to)) return fail(os_error(EINVAL));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Unit{};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS) return fail(os_error(error));
    // A file system that cannot refuse a replacement itself: a hard link never replaces.
    if (::link(from.c_str(), to.c_str()) != 0) return fail(os_error(errno == EEXIST ? EEXIST : error));
    ::unlink(from.c_str());
    return Unit{};
  }

  Status<OsError> remove_file(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    if (::unlink(path.c_str()) != 0) return last_error();
    return Unit{};
  }

  Status<OsError> remove_unlocked_file(const std::string& path) override {
    auto fd = open_path(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!fd) return fail(std::move(fd.error()));
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return last_error();
    if (auto regular = check_regular(info); !regular) return fail(std::move(regular.error()));
    if (!is_own_temporary(fd->get(), info, path)) return fail(os_error(EPERM));
    if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) return last_error();
    // Still the file just locked, not one made under the same name since.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0) return last_error();
    if (now.st_dev != info.st_dev || now.st_ino != info.st_ino) return fail(os_error(EWOULDBLOCK));
    if (::unlink(path.c_str()) != 0) return last_error();
    return Unit{};
  }

  Result<std::unique_ptr<FileLock>, OsError> lock_file(const std::string& path) override {
    const auto give_up = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
      auto fd = open_path(path, O_RDONLY | O_NONBLOCK);
      if (!fd) return fail(std::move(fd.error()));
      struct stat held {};
      if (::fstat(fd->get(), &held) != 0) return last_error();
      if (auto regular = check_regular(held); !regular) return fail(std::move(regular.error()));
      if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return lock_of(std::move(*fd));  // a file system without locks
        if (std::chrono::steady_clock::now() >= give_up) return fail(os_error(EWOULDBLOCK));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, kLongestLockPause);
        continue;  // opened again: the holder may have put another file in its place
      }
      // The holder's replacement may have renamed a new file over the one now locked.
      struct stat now {};
      if (::stat(path.c_str(), &now) != 0) return last_error();
      if (now.st_dev == held.st_dev && now.st_ino == held.st_ino) return lock_of(std::move(*fd));
    }
  }

  Status<OsError> sync_folder(const std::string& path) override {
    auto fd = open_path(path, O_RDONLY | O_DIRECTORY);
    if (!fd) return fail(std::move(fd.error()));
    if (::fsync(fd->get()) != 0) return last_error();
    return Unit{};
  }

 private:
  static Result<std::unique_ptr<WritableFile>, OsError> locked_file(UniqueFd fd, bool marked) {
    const int lock = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0);
    if (lock < 0) return last_error();
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(std::move(fd), UniqueFd(lock), marked));
  }
  static std::unique_ptr<FileLock> lock_of(UniqueFd fd) { return std::make_unique<PosixFileLock>(std::move(fd)); }
};

}  // namespace

EntryKind kind_of(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

std::optional<EntryKind> FileSystem::kind(const std::string& path) {
  auto info = status(path);
  if (!info) return std::nullopt;
  return kind_of(*info);
}

Result<bool, OsError> FileSystem::holds_exactly(const std::string& path, std::string_view bytes) {
  auto content = read_file(path);
  if (!content) return fail(std::move(content.error()));
  return content->bytes == bytes;
}

FileSystem& posix_file_system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace talvo::os
