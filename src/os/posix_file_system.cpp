/*
 * Implements the FileSystem interface with Linux system calls, turning each failure into an
 * OsError taken from errno. Paths are checked for NUL bytes before they reach the system, and
 * reading or locking opens a file first and then judges the open descriptor, so that the file
 * checked is the file used. Writers and locks are handed out as objects that own their
 * descriptors, and a lock lasts as long as the descriptors that carry it. Temporary files, their
 * marks and the sign on a lock are left to the functions of own_temporary.hpp, which this code
 * calls at the right moments.
 */
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "os/file_system.hpp"
#include "os/own_temporary.hpp"
#include "os/path.hpp"
#include "os/unique_fd.hpp"

namespace talvo::os {
namespace {

// A std::string may hold a NUL byte, but c_str() ends there for the system: "a\0b" would silently
// act on "a". Callers answer EINVAL instead.
bool has_nul(const std::string& path) { return path.find('\0') != std::string::npos; }

// A signal may interrupt the open, which is then tried again. O_CLOEXEC is added for every caller,
// so a program started by exec does not inherit the descriptor and with it a lock.
Result<UniqueFd, OsError> open_path(const std::string& path, int flags, mode_t mode = 0) {
  if (has_nul(path)) return fail(os_error(EINVAL));
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return last_error();
  return UniqueFd(fd);
}

// One write may take fewer bytes than asked, so the part taken is cut from the front and the rest
// is offered again. On failure, what was written before stays in the file.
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
  // Read a piece at a time into room reserved, not into a buffer zero-filled first: the
  // filling cost as much again as the read of a large file. The room holds one byte past
  // the expected end, as the read past it tells a file that grew meanwhile.
  out.clear();
  out.reserve(size_hint + 1);
  char piece[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, piece, sizeof piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // The end is where read returns 0; size_hint just sets the room reserved. A file that grew or
    // shrank since its size was asked is therefore still read to its actual end.
    if (n == 0) return Unit{};
    out.append(piece, static_cast<std::size_t>(n));
  }
}

// Regular files only: a folder is EISDIR, anything else `not_regular_file`.
Status<OsError> check_regular(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return Unit{};
  if (S_ISDIR(info.st_mode)) return fail(os_error(EISDIR));
  return fail(not_regular_file());
}

// Errors that keep one attribute of a file from its copy, which is then made without it: a
// name this user may not read or set (trusted. and security. ones), one the file system
// does not keep, or a value it does not take.
bool refuses_attribute(int number) {
  // Asked both when attributes are read from the original and when they are set on the copy. Other
  // errors, such as a full disk, are passed on to the caller.
  return number == EPERM || number == EACCES || number == EOPNOTSUPP || number == EINVAL || number == E2BIG ||
         number == ERANGE;
}

// What `call(buffer, size)` writes, sized by a first call with no buffer; asked again while
// it grows between the two (ERANGE).
template <class Call>
Result<std::string, OsError> sized_answer(Call call) {
  for (;;) {
    const ssize_t size = call(nullptr, 0);
    if (size < 0) return last_error();
    std::string answer(static_cast<std::size_t>(size), '\0');
    const ssize_t n = call(answer.data(), answer.size());
    if (n >= 0) {
      // The answer may have shrunk since it was sized: 40 bytes expected and 25 written leaves 25,
      // without the zero bytes behind them.
      answer.resize(static_cast<std::size_t>(n));
      return answer;
    }
    if (errno != ERANGE) return last_error();
  }
}

// A file open for writing. When it is a locked temporary, lock_ is a duplicate of fd_: both share
// one open file description, and a flock belongs to that description, so it is released when the
// last of the two is closed. For other files lock_ is empty and marked_ is false.
class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(UniqueFd fd, UniqueFd lock = {}, bool marked = false)
      : fd_(std::move(fd)), lock_(std::move(lock)), marked_(marked) {}

  Status<OsError> append(std::string_view bytes) override { return write_all(fd_.get(), bytes); }

  Status<OsError> truncate() override {
    // ftruncate leaves the write position where it was. After 100 bytes written, the next append
    // would start at offset 100 and leave zeros before it, hence the seek back to 0.
    if (::ftruncate(fd_.get(), 0) != 0) return last_error();
    if (::lseek(fd_.get(), 0, SEEK_SET) != 0) return last_error();
    return Unit{};
  }

  // A length of 0 means up to the end of the file. This starts the writing out early and promises
  // nothing about what has reached the disk, so sync() is still needed and a failure here can be
  // ignored.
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

  // An ordinary user may not give a file away but may set a group they belong to, so a refused
  // change is tried again with the group alone; an owner of -1 means unchanged. Failing at both is
  // not reported, while a failed change of mode is.
  Status<OsError> take_owner_and_mode(const struct stat& like) override {
    // The owner first: a change of owner clears the set-user-id and set-group-id bits.
    if (::fchown(fd_.get(), like.st_uid, like.st_gid) != 0) (void)::fchown(fd_.get(), static_cast<uid_t>(-1), like.st_gid);
    // st_mode also holds the file type; the mask keeps the permission, set-id and sticky bits, so
    // 0100644 becomes 0644.
    if (::fchmod(fd_.get(), like.st_mode & 07777) != 0) return last_error();
    return Unit{};
  }

  // Each attribute is created or replaced. A refused one is skipped and the rest still follow; any
  // other error stops the loop, with the attributes set so far left on the file.
  Status<OsError> take_attributes(const std::vector<ExtendedAttribute>& attributes) override {
    for (const ExtendedAttribute& attribute : attributes)
      if (::fsetxattr(fd_.get(), attribute.name.c_str(), attribute.value.data(), attribute.value.size(), 0) != 0 &&
          !refuses_attribute(errno))
        return last_error();
    return Unit{};
  }

  // Closing fd_ reports late write errors. A locked temporary stays locked through lock_ until
  // this object goes.
  Status<OsError> close() override { return fd_.close(); }

  void drop_temporary_mark() override {
    // Goes through lock_, as fd_ may already be closed by now. Clearing marked_ makes a second
    // call do nothing.
    if (marked_) drop_own_mark(lock_.get());
    marked_ = false;
  }

 private:
  UniqueFd fd_;
  UniqueFd lock_;  // a second descriptor of a locked file, holding the lock past close()
  bool marked_;
};

// Has no unlock call: the lock lives exactly as long as the descriptor kept here.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// Nothing is returned where the folder entry alone cannot tell: some file systems report no type,
// and a link's kind is that of its target. FileSystem::kind can settle both with a stat.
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

  // Unlike status, describes a symbolic link itself, so it also succeeds on a link whose target is
  // gone.
  Result<struct stat, OsError> link_status(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return last_error();
    return info;
  }

  Result<std::string, OsError> canonical_path(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    // Given no buffer, realpath allocates the answer with malloc, so it has to be released with
    // free. It fails when a component of the path does not exist.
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
      // For "/a/b" the search starts at 1, past the root's '/', so the prefixes are "/a" and then,
      // with end at npos, "/a/b".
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
      // Has to come before the loop's step: npos + 1 is 0, which would start the walk again from
      // the front.
      if (end == std::string::npos) break;
    }
    // mkdir also answers EEXIST when something other than a folder has the name, so a last look
    // decides whether the path really is one.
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
      // readdir returns null both at the end and on an error, and leaves errno alone at the end.
      // Cleared before each call, errno tells the two apart.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), kind_of_entry(entry->d_type)});
    }
    // Kept before closedir, which may change errno.
    const int error = errno;
    ::closedir(dir);
    // The flag is true for a failure during the reading and false where the folder could not be
    // opened. The entries gathered so far are dropped.
    if (error != 0) return fail(ListError{true, os_error(error)});
    return entries;
  }

  Result<FileContent, OsError> read_file(const std::string& path) override {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer. With it the open returns,
    // and check_regular then turns the pipe away.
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
    // Different sizes settle the answer without reading any content.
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
      // A file that shrank after the size check ends early, with compared below bytes.size(), and
      // so does not match.
      if (n == 0) return compared == bytes.size();
      const auto got = static_cast<std::size_t>(n);
      // The length is tested first, so memcmp cannot run past bytes; compared does not exceed
      // bytes.size(), so the subtraction cannot wrap. With 70000 bytes expected, a first piece of
      // 65536 leaves 4464, and a second of 5000 gives false before anything is compared.
      if (got > bytes.size() - compared || std::memcmp(piece, bytes.data() + compared, got) != 0) return false;
      compared += got;
    }
  }

  Result<std::unique_ptr<WritableFile>, OsError> create_new_file(const std::string& path, mode_t mode) override {
    // O_EXCL makes the open fail with EEXIST when the name is taken, even by a link that leads
    // nowhere, so an existing file is not written to.
    auto fd = open_path(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (!fd) return fail(std::move(fd.error()));
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(std::move(*fd)));
  }

  Result<std::unique_ptr<WritableFile>, OsError> create_locked_file(const std::string& path, mode_t mode) override {
    auto made = create_own_temporary(path, mode);
    if (!made) return fail(std::move(made.error()));
    // A second descriptor holds the lock past close().
    const int lock = ::fcntl(made->fd.get(), F_DUPFD_CLOEXEC, 0);
    if (lock < 0) return last_error();
    return std::unique_ptr<WritableFile>(
        std::make_unique<PosixWritableFile>(std::move(made->fd), UniqueFd(lock), made->marked));
  }

  // Opens an existing file without emptying it: the old content stays until truncate() is called.
  // A symbolic link as the last component is refused rather than followed.
  Result<std::unique_ptr<WritableFile>, OsError> open_for_writing(const std::string& path) override {
    auto fd = open_path(path, O_WRONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd) return fail(std::move(fd.error()));
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return last_error();
    if (auto regular = check_regular(info); !regular) return fail(std::move(regular.error()));
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(std::move(*fd)));
  }

  // The name `to` leads to either the old file or the new one at every moment. Both paths must lie
  // on one file system, or the call fails with EXDEV.
  Status<OsError> rename_replacing(const std::string& from, const std::string& to) override {
    if (has_nul(from) || has_nul(to)) return fail(os_error(EINVAL));
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return Unit{};
  }

  Status<OsError> rename_no_replace(const std::string& from, const std::string& to) override {
    if (has_nul(from) || has_nul(to)) return fail(os_error(EINVAL));
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Unit{};
    // Kept because link below sets errno anew; this first error is the one reported when the hard
    // link fails for a reason other than EEXIST.
    const int error = errno;
    // EINVAL comes from a file system that does not know the flag, ENOSYS from a kernel without
    // the call. A taken name gives EEXIST and leaves here.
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

  Status<OsError> remove_unlocked_file(const std::string& path) override { return remove_own_temporary(path); }

  // Does not wait for a lock held elsewhere: it fails with EINPROGRESS when the holder is a save
  // of this program and with EWOULDBLOCK otherwise. The loop repeats just when the file was
  // replaced between opening and locking.
  Result<std::unique_ptr<FileLock>, OsError> try_lock_file(const std::string& path) override {
    for (;;) {
      auto fd = open_path(path, O_RDONLY | O_NONBLOCK);
      if (!fd) return fail(std::move(fd.error()));
      struct stat held {};
      if (::fstat(fd->get(), &held) != 0) return last_error();
      if (auto regular = check_regular(held); !regular) return fail(std::move(regular.error()));
      if (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return fail(os_error(held_by_a_save(fd->get()) ? EINPROGRESS : EWOULDBLOCK));
        return lock_of(std::move(*fd));  // a file system without locks
      }
      // The holder's replacement may have renamed a new file over the one now locked.
      struct stat now {};
      if (::stat(path.c_str(), &now) != 0) return last_error();
      // Device and inode together identify a file. If inode 10 was locked while a rename put inode
      // 11 at the path, the lock guards a file nobody will open by that name, so it is let go and
      // the new file is tried.
      if (now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
        // The descriptor is open for reading, and the system refuses a write record lock on such a
        // one.
        sign_as_save(fd->get(), /*for_writing=*/false);
        return lock_of(std::move(*fd));
      }
    }
  }

  Result<std::vector<ExtendedAttribute>, OsError> extended_attributes(const std::string& path) override {
    if (has_nul(path)) return fail(os_error(EINVAL));
    // Each name ends with a NUL byte.
    auto names = sized_answer([&](char* out, std::size_t size) { return ::listxattr(path.c_str(), out, size); });
    std::vector<ExtendedAttribute> attributes;
    if (!names && names.error().number == EOPNOTSUPP) return attributes;  // a file system without them
    if (!names) return fail(std::move(names.error()));
    // The list "user.a", NUL, "user.b", NUL is 14 bytes long: the names end at 6 and 13, start
    // moves to 7 and then 14, and the loop stops. An empty list gives no attributes.
    for (std::size_t start = 0; start < names->size();) {
      // A last name without its NUL would give npos; the minimum ends it at the end of the list.
      const std::size_t end = std::min(names->find('\0', start), names->size());
      std::string name = names->substr(start, end - start);
      start = end + 1;
      auto value =
          sized_answer([&](char* out, std::size_t size) { return ::getxattr(path.c_str(), name.c_str(), out, size); });
      if (!value) {
        // Removed meanwhile, or one this user may not read.
        if (value.error().number == ENODATA || refuses_attribute(value.error().number)) continue;
        return fail(std::move(value.error()));
      }
      attributes.push_back({std::move(name), std::move(*value)});
    }
    return attributes;
  }

  // Flushing a folder makes the names in it durable, such as a file just created or renamed there;
  // flushing the file itself does not promise that. O_DIRECTORY refuses anything but a folder.
  Status<OsError> sync_folder(const std::string& path) override {
    auto fd = open_path(path, O_RDONLY | O_DIRECTORY);
    if (!fd) return fail(std::move(fd.error()));
    if (::fsync(fd->get()) != 0) return last_error();
    return Unit{};
  }

 private:
  static std::unique_ptr<FileLock> lock_of(UniqueFd fd) { return std::make_unique<PosixFileLock>(std::move(fd)); }
};

}  // namespace

// A symbolic link counts as Other when `info` comes from link_status; status looks through the
// link, so the target's kind is given.
EntryKind kind_of(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return EntryKind::File;
  if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

// Any failure gives nothing, so a missing path and one that may not be reached look the same here.
std::optional<EntryKind> FileSystem::kind(const std::string& path) {
  auto info = status(path);
  if (!info) return std::nullopt;
  return kind_of(*info);
}

// The general form, for file systems that do not override it: it loads the whole file to compare.
// PosixFileSystem compares piece by piece instead and stops at the first difference.
Result<bool, OsError> FileSystem::holds_exactly(const std::string& path, std::string_view bytes) {
  auto content = read_file(path);
  if (!content) return fail(std::move(content.error()));
  return content->bytes == bytes;
}

// Made at the first call, which C++ keeps to one thread when several arrive together, and shared
// from then on. PosixFileSystem adds no fields, so its callers share no state through it.
FileSystem& posix_file_system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace talvo::os
