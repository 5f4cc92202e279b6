/*
 * Carries out the FileSystem operations with direct POSIX calls and reports most errors as errno's
 * text; a failed kind lookup is just an empty optional. Descriptors have an owner that closes them
 * on return, and a new file's descriptor passes to the WritableFile given to the caller. Writing,
 * flushing, renaming and flushing the folder are separate calls, so a caller that wants a
 * replacement to survive a power cut makes them in that order.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "library/file_system.hpp"

namespace talvo {
namespace {

// On Linux, error 2 gives "No such file or directory (os error 2)".
std::string os_error(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

// Call it straight after the failing call. The text is built before a local Descriptor is
// destroyed, so its close cannot change errno first.
Unexpected<std::string> last_error() { return fail(os_error(errno)); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  // Two owners of one number would close it twice, and the second close could hit a file opened in
  // between.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

class PosixWritableFile final : public WritableFile {
 public:
  explicit PosixWritableFile(int fd) : fd_(fd) {}

  // A write may take fewer bytes than offered: if 4 of 10 are accepted, the next turn offers the
  // other 6. After an error, the bytes already written stay in the file.
  Status<std::string> append(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      // Trying again after zero bytes could loop forever.
      if (n == 0) return fail(std::string("write accepted no byte"));
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Unit{};
  }

  Status<std::string> sync() override {
    if (::fsync(fd_.get()) != 0) return last_error();
    return Unit{};
  }

 private:
  Descriptor fd_;
};

std::optional<EntryKind> kind_of(unsigned char type) {
  switch (type) {
    case DT_REG: return EntryKind::File;
    case DT_DIR: return EntryKind::Folder;
    // Neither value tells what a path leads to: the file system gave no type, or the entry is a
    // link. The empty result sends the caller to kind(), whose stat follows links.
    case DT_UNKNOWN:
    case DT_LNK: return std::nullopt;
    default: return EntryKind::Other;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  std::optional<EntryKind> kind(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    return EntryKind::Other;
  }

  Status<std::string> create_folders(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Unit{};
    // Walk down from the root, creating each missing component.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
      // For "/a/b" the parts are "/a", then "/a/b" once find returns npos, because substr then
      // takes the whole path.
      const std::string part = path.substr(0, at);
      const bool exists = ::stat(part.c_str(), &st) == 0;
      // EEXIST is accepted because another process may create the folder between the stat and the
      // mkdir.
      if (!exists && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return last_error();
      if (at == std::string::npos) break;
    }
    // The loop accepts an existing component of any type, so the final path is checked again.
    if (::stat(path.c_str(), &st) != 0) return last_error();
    if (!S_ISDIR(st.st_mode)) return fail(os_error(ENOTDIR));
    return Unit{};
  }

  Result<std::vector<FolderEntry>, ListError> list_folder(const std::string& path) override {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return fail(ListError{false, os_error(errno)});
    std::vector<FolderEntry> entries;
    for (;;) {
      // readdir returns null both at the end and on failure; only an errno cleared beforehand
      // tells them apart.
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (!entry) break;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), kind_of(entry->d_type)});
    }
    // Saved now because closedir may change errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0) return fail(ListError{true, os_error(error)});
    return entries;
  }

  Result<std::string, std::string> read_file(const std::string& path) override {
    // Non-blocking, so that a FIFO cannot hang the open; only regular files are read.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return last_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return last_error();
    if (!S_ISREG(st.st_mode)) return fail(std::string(S_ISDIR(st.st_mode) ? os_error(EISDIR) : "not a regular file"));
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t filled = 0;
    for (;;) {
      // The size from fstat is only a first guess, and end of file shows as a read of zero. A
      // 10-byte file fills its buffer, which grows to 4106 for that last read and is then cut back
      // to 10.
      if (filled == bytes.size()) bytes.resize(bytes.size() + 4096);
      const ssize_t n = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
      if (n < 0) {
        if (errno == EINTR) continue;
        return last_error();
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
  }

  Result<std::unique_ptr<WritableFile>, std::string> create_new_file(const std::string& path) override {
    // O_EXCL makes the open fail if the name exists, so no existing file is overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return last_error();
    return std::unique_ptr<WritableFile>(std::make_unique<PosixWritableFile>(fd));
  }

  Status<std::string> rename_replacing(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return last_error();
    return Unit{};
  }

  Status<std::string> remove_file(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return last_error();
    return Unit{};
  }

  Status<std::string> sync_folder(const std::string& path) override {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return last_error();
    if (::fsync(fd.get()) != 0) return last_error();
    return Unit{};
  }
};

}  // namespace

FileSystem& posix_file_system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace talvo
