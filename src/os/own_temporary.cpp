#include "os/own_temporary.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "os/path.hpp"
#include "text/random.hpp"

namespace talvo::os {
namespace {

constexpr std::string_view kTemporarySuffix = ".talvo-save";
constexpr std::size_t kTagLength = 12;
constexpr std::string_view kTagCharacters = "abcdefghijklmnopqrstuvwxyz012345";  // 5 bits each

// The extended attribute that marks a temporary file as the program's own.
constexpr const char* kOwnMark = "user.talvo.temporary";

// 60 random bits; without the system's random source, the process, a counter and the
// clock, which still differ between two running replacements.
std::uint64_t random_bits() {
  static std::atomic<std::uint64_t> counter{0};
  std::uint64_t bits = 0;
  if (!text::random_bytes(&bits, sizeof bits))
    bits = (static_cast<std::uint64_t>(::getpid()) << 40) ^ (counter.fetch_add(1) << 20) ^
           static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return bits;
}

// What the mark holds: the name, the file system, the folder and the file itself, so that
// neither a copy that kept the attribute (on this file system or another, where the same
// inode numbers may recur), nor the file moved or renamed, is taken for the one written.
std::string own_mark(std::string_view name, dev_t device, ino_t folder, ino_t file) {
  return std::string(name) + "/" + std::to_string(device) + "/" + std::to_string(folder) + "/" +
         std::to_string(file);
}

// Marks the file open on `fd`, named (or to be named) `name` in the folder `folder`. Where
// the file system keeps no such attribute the file stays unmarked, and so is never removed
// as a leftover.
bool mark_own(int fd, std::string_view name, ino_t folder) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  const std::string mark = own_mark(name, info.st_dev, folder, info.st_ino);
  return ::fsetxattr(fd, kOwnMark, mark.data(), mark.size(), 0) == 0;
}

// Whether the file open on `fd`, with metadata `info`, is a temporary file this program
// made at `path`, and the only name of that file.
bool is_own_temporary(int fd, const struct stat& info, const std::string& path) {
  struct stat folder {};
  if (info.st_nlink != 1 || ::stat(text_before_last_slash(path).value_or(".").c_str(), &folder) != 0) return false;
  const std::string expected = own_mark(file_name(path), info.st_dev, folder.st_ino, info.st_ino);
  std::string mark(expected.size() + 1, '\0');  // one more byte tells a longer mark
  const ssize_t n = ::fgetxattr(fd, kOwnMark, mark.data(), mark.size());
  return n >= 0 && std::string_view(mark.data(), static_cast<std::size_t>(n)) == expected;
}

Result<UniqueFd, OsError> open_folder(const std::string& path) {
  const int fd = ::open(text_before_last_slash(path).value_or(".").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return last_error();
  return UniqueFd(fd);
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  if (name.size() != 1 + kTagLength + kTemporarySuffix.size() || name.front() != '.' ||
      !name.ends_with(kTemporarySuffix))
    return false;
  return name.substr(1, kTagLength).find_first_not_of(kTagCharacters) == std::string_view::npos;
}

std::string draw_temporary_name() {
  std::uint64_t bits = random_bits();
  std::string name = ".";
  for (std::size_t i = 0; i < kTagLength; ++i, bits >>= 5) name += kTagCharacters[bits & 31];
  return name + std::string(kTemporarySuffix);
}

bool is_own_mark(std::string_view name) { return name == kOwnMark; }

void remove_leftovers(FileSystem& fs, const std::string& prefix) {
  auto entries = fs.list_folder(text_before_last_slash(prefix).value_or("."));
  if (!entries) return;
  for (const FolderEntry& entry : *entries)
    if (is_temporary_name(entry.name) && entry.kind.value_or(EntryKind::File) == EntryKind::File)
      (void)fs.remove_unlocked_file(prefix + entry.name);
}

Result<OwnTemporary, OsError> create_own_temporary(const std::string& path, mode_t mode) {
  if (path.find('\0') != std::string::npos) return fail(os_error(EINVAL));
  // Named through its folder, the file would take a name no path could reach.
  if (path.size() >= PATH_MAX) return fail(os_error(ENAMETOOLONG));
  auto folder = open_folder(path);
  if (!folder) return fail(std::move(folder.error()));
  struct stat folder_info {};
  if (::fstat(folder->get(), &folder_info) != 0) return last_error();
  const std::string name(file_name(path));

  // Unnamed until linked, so that it is marked and locked before anyone can see it.
  // EOPNOTSUPP or EISDIR where the file system cannot make one.
  if (const int unnamed = ::openat(folder->get(), ".", O_WRONLY | O_TMPFILE | O_CLOEXEC, mode); unnamed >= 0) {
    OwnTemporary made{UniqueFd(unnamed)};
    made.marked = mark_own(made.fd.get(), name, folder_info.st_ino);
    (void)::flock(made.fd.get(), LOCK_EX | LOCK_NB);  // no one else can see it yet
    sign_as_save(made.fd.get(), /*for_writing=*/true);
    const std::string self = "/proc/self/fd/" + std::to_string(made.fd.get());
    if (::linkat(AT_FDCWD, self.c_str(), folder->get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) return made;
    if (errno != ENOENT) return last_error();  // EEXIST: the name is taken
    // No /proc: the file is made under its name below.
  } else if (errno != EOPNOTSUPP && errno != EISDIR) {
    return last_error();
  }

  const int named = ::openat(folder->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (named < 0) return last_error();
  OwnTemporary made{UniqueFd(named)};
  made.marked = mark_own(made.fd.get(), name, folder_info.st_ino);
  // Refused only while a removal of leftovers holds the lock, and that removal takes the
  // file. A file system without locks refuses every removal's lock as well.
  if (::flock(made.fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return fail(os_error(EEXIST));
  struct stat info {};
  if (::fstat(made.fd.get(), &info) != 0) return last_error();
  if (info.st_nlink == 0) return fail(os_error(EEXIST));  // removed before it was locked
  sign_as_save(made.fd.get(), /*for_writing=*/true);
  return made;
}

Status<OsError> remove_own_temporary(const std::string& path) {
  if (path.find('\0') != std::string::npos) return fail(os_error(EINVAL));
  const int opened = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) return last_error();
  UniqueFd fd(opened);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return last_error();
  if (S_ISDIR(info.st_mode)) return fail(os_error(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(not_regular_file());
  if (!is_own_temporary(fd.get(), info, path)) return fail(os_error(EPERM));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return last_error();
  // Still the file just locked, not one made under the same name since.
  struct stat now {};
  if (::lstat(path.c_str(), &now) != 0) return last_error();
  if (now.st_dev != info.st_dev || now.st_ino != info.st_ino) return fail(os_error(EWOULDBLOCK));
  if (::unlink(path.c_str()) != 0) return last_error();
  return Unit{};
}

void drop_own_mark(int fd) { (void)::fremovexattr(fd, kOwnMark); }

namespace {

constexpr off_t kSaveSign = off_t{1} << 40;

// The sign's byte, as a record lock of `type`.
struct flock save_sign(short type) {
  struct flock sign {};
  sign.l_type = type;
  sign.l_whence = SEEK_SET;
  sign.l_start = kSaveSign;
  sign.l_len = 1;
  return sign;
}

}  // namespace

void sign_as_save(int fd, bool for_writing) {
  // A record lock's kind must match how the file is open.
  struct flock sign = save_sign(for_writing ? F_WRLCK : F_RDLCK);
  (void)::fcntl(fd, F_OFD_SETLK, &sign);
}

bool held_by_a_save(int fd) {
  struct flock probe = save_sign(F_WRLCK);
  return ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && (probe.l_type == F_RDLCK || probe.l_type == F_WRLCK) &&
         probe.l_start == kSaveSign && probe.l_len == 1;
}

}  // namespace talvo::os
