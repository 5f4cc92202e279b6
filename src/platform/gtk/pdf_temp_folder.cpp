// The PDF engine's temporary folders: made private and locked, removed with their files,
// and swept when an earlier run was killed before it could remove them.
#include "platform/gtk/pdf_temp_folder.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "os/path.hpp"
#include "platform/gtk/pdf_engine.hpp"

namespace talvo::gtk {
namespace {

constexpr const char* kFolderPrefix = "talvo-pdf-";
constexpr const char* kPrintedFile = "export.pdf";
// Present in a folder whose owner holds a lock on the folder for as long as it uses it.
constexpr const char* kLockMark = "in-use.lock";

}  // namespace

Result<std::unique_ptr<TempFolder>, std::string> TempFolder::create(const std::string& root) {
  const std::string pattern = os::join_path(root, std::string(kFolderPrefix) + "XXXXXX");
  std::string text = "mkdtemp";
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string path = pattern;
    if (!g_mkdtemp_full(path.data(), 0700)) {
      text = g_strerror(errno);
      break;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {}, named {};
    // The lock is taken before the mark exists: a sweep that finds the mark and gets the
    // lock has found a leftover. A sweep that came between the folder and its lock took
    // the folder away; a new one is made then.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      const int mark = ::openat(fd, kLockMark, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (mark >= 0) {
        ::close(mark);
        return std::unique_ptr<TempFolder>(new TempFolder(std::move(path), fd));
      }
      text = g_strerror(errno);
      ::rmdir(path.c_str());
    }
    if (fd >= 0) ::close(fd);
  }
  return fail(std::move(text));
}

TempFolder::~TempFolder() {
  ::unlinkat(fd_, kPrintedFile, 0);
  ::unlinkat(fd_, kLockMark, 0);
  ::rmdir(path_.c_str());
  ::close(fd_);
}

std::string TempFolder::file() const { return os::join_path(path_, kPrintedFile); }

void remove_engine_leftovers(const std::string& root) {
  DIR* folder = ::opendir(root.c_str());
  if (!folder) return;
  const int root_fd = ::dirfd(folder);
  const std::string_view prefix = kFolderPrefix;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::string_view(entry->d_name).substr(0, prefix.size()) != prefix) continue;
    const int fd = ::openat(root_fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {}, mark {};
    // Another user's folder, or one without the mark (being made, or not the engine's),
    // is left alone; so is one whose owner still holds its lock.
    if (::fstat(fd, &info) == 0 && info.st_uid == ::geteuid() &&
        ::fstatat(fd, kLockMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(fd, kPrintedFile, 0);
      ::unlinkat(fd, kLockMark, 0);
      ::unlinkat(root_fd, entry->d_name, AT_REMOVEDIR);  // anything else inside keeps it
    }
    ::close(fd);
  }
  ::closedir(folder);
}

}  // namespace talvo::gtk
