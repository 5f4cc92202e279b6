#pragma once
// The program's only way to the disk. The file commands, the recent list, the library
// store and the export reach files through a FileSystem, so tests can stand a failing or
// crashing one in for the real one. Every method reports failure as an OsError; nothing
// throws. Paths holding a NUL byte are refused (EINVAL), never truncated.
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/os_error.hpp"
#include "result.hpp"

namespace talvo::os {

enum class EntryKind { File, Folder, Other };

EntryKind kind_of(const struct stat& info);

// One extended attribute of a file: user. and security. ones, and the access control list
// (system.posix_acl_access) among them.
struct ExtendedAttribute {
  std::string name;
  std::string value;
};

// A regular file open for writing; closed when destroyed.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  virtual ~WritableFile() = default;

  // Writes all of `bytes` at the current end, repeating interrupted and short writes. On
  // failure some of the bytes may have been written.
  virtual Status<OsError> append(std::string_view bytes) = 0;
  // Empties the file; the next append writes from its start.
  virtual Status<OsError> truncate() = 0;
  // Starts writing the data back without waiting, so work can overlap the flush.
  virtual void start_sync() {}
  // Flushes the file's data and metadata to the disk. On success they survive a crash.
  virtual Status<OsError> sync() = 0;
  // The open file's metadata.
  virtual Result<struct stat, OsError> info() = 0;
  // Gives the file the permission bits of `like`, and its owner and group where the
  // system lets this user (a refused change of owner is not an error).
  virtual Status<OsError> take_owner_and_mode(const struct stat& like) = 0;
  // Gives the file these extended attributes (an access control list among them). One the
  // system refuses to this user or this file system is left out, not an error.
  virtual Status<OsError> take_attributes(const std::vector<ExtendedAttribute>& attributes) = 0;
  // Closes the file now, reporting a failing close (the file is closed either way).
  virtual Status<OsError> close() = 0;
  // Takes away the mark create_locked_file gave the file, once it has replaced its target
  // and is no temporary file any more. Best effort: a mark left under another name is inert.
  virtual void drop_temporary_mark() {}
};

// An exclusive lock on a file, released when destroyed.
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  virtual ~FileLock() = default;
};

struct FolderEntry {
  std::string name;
  std::optional<EntryKind> kind;  // nothing when the listing does not tell (or for a link)
};

struct ListError {
  bool entry;  // listing began, but an entry could not be read
  OsError error;
};

struct FileContent {
  std::string bytes;
  struct stat info {};
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Metadata following links, or the failure.
  virtual Result<struct stat, OsError> status(const std::string& path) = 0;
  // Metadata of the path itself (a link is not followed).
  virtual Result<struct stat, OsError> link_status(const std::string& path) = 0;
  // The kind of what stands at `path` (following links), or nothing when its metadata
  // cannot be read.
  std::optional<EntryKind> kind(const std::string& path);
  // The canonical absolute path of something that exists, links resolved.
  virtual Result<std::string, OsError> canonical_path(const std::string& path) = 0;
  // Creates the folder and every missing ancestor with `mode`, each flushed into its parent
  // so that it outlives a power cut. Succeeds when the folder already exists.
  virtual Status<OsError> create_folders(const std::string& path, mode_t mode) = 0;
  // The entries of the folder, without "." and "..", in the system's order.
  virtual Result<std::vector<FolderEntry>, ListError> list_folder(const std::string& path) = 0;
  // The whole content of a regular file and its metadata, read through one descriptor.
  // Never blocks on a FIFO; anything but a regular file fails at once.
  virtual Result<FileContent, OsError> read_file(const std::string& path) = 0;
  // Whether the regular file at `path` holds exactly `bytes`. The real file system compares
  // a piece at a time, so a large file is checked without a buffer of its size; the
  // default reads the file whole.
  virtual Result<bool, OsError> holds_exactly(const std::string& path, std::string_view bytes);
  // Creates a new file with `mode` (less the umask); fails when anything exists at
  // `path`, a link included.
  virtual Result<std::unique_ptr<WritableFile>, OsError> create_new_file(const std::string& path, mode_t mode) = 0;
  // Creates a new file as create_new_file does, with an exclusive lock held until the file
  // is destroyed (closing it keeps the lock), and marked as this program's temporary file
  // of that name in that folder on that file system, both before the name appears where
  // the system allows (os/own_temporary.hpp). So remove_unlocked_file, in this process or
  // another, leaves it alone while it is written and knows it for the program's own
  // afterwards; where the file system keeps no extended attributes it stays unmarked, and
  // is never removed so. EEXIST also when such a removal got to the new file before its lock.
  virtual Result<std::unique_ptr<WritableFile>, OsError> create_locked_file(const std::string& path, mode_t mode) = 0;
  // Opens the regular file at `path` for writing without emptying it; a link is not
  // followed. Never blocks on a FIFO; anything but a regular file fails at once.
  virtual Result<std::unique_ptr<WritableFile>, OsError> open_for_writing(const std::string& path) = 0;
  // Renames `from` to `to`, replacing a file at `to`. On failure nothing has moved.
  virtual Status<OsError> rename_replacing(const std::string& from, const std::string& to) = 0;
  // Renames `from` to `to`, never replacing what is at `to` (EEXIST then, a dangling link
  // included). On failure nothing has moved.
  virtual Status<OsError> rename_no_replace(const std::string& from, const std::string& to) = 0;
  // Removes the file. On failure it is still there.
  virtual Status<OsError> remove_file(const std::string& path) = 0;
  // Removes the regular file at `path` only when create_locked_file made it under that very
  // name in that very folder on that file system (its mark says so; EPERM else, also for a
  // file with another link) and no such file holds its lock (EWOULDBLOCK then). On failure
  // it is still there.
  virtual Status<OsError> remove_unlocked_file(const std::string& path) = 0;
  // Takes an exclusive lock on the regular file at `path` without waiting, for a save:
  // EWOULDBLOCK while another program holds it, EINPROGRESS while a save of a copy of this
  // program does (os::lock_file waits for either, the first only briefly). Answers once
  // `path` still names the file locked: one that replaced it meanwhile is locked in its
  // turn. ENOENT when nothing is there. On a file system without locks the answer guards
  // nothing.
  virtual Result<std::unique_ptr<FileLock>, OsError> try_lock_file(const std::string& path) = 0;
  // The extended attributes of the file at `path` (following links); none where the file
  // system keeps none.
  virtual Result<std::vector<ExtendedAttribute>, OsError> extended_attributes(const std::string& path) = 0;
  // Flushes the folder's entries to the disk, so that renames in it survive a crash.
  virtual Status<OsError> sync_folder(const std::string& path) = 0;
};

// The real file system. Lives as long as the process.
FileSystem& posix_file_system();

}  // namespace talvo::os
