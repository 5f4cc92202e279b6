#pragma once
// The library store's only way to the disk. Every method reports failure as the
// system's error text; nothing throws.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace talvo {

enum class EntryKind { File, Folder, Other };

// A file open for writing; closed when destroyed.
class WritableFile {
 public:
  WritableFile() = default;
  WritableFile(const WritableFile&) = delete;
  WritableFile& operator=(const WritableFile&) = delete;
  virtual ~WritableFile() = default;

  // Writes all of `bytes`, repeating interrupted and partial writes. On failure some of
  // the bytes may have been written.
  virtual Status<std::string> append(std::string_view bytes) = 0;
  // Flushes the file's data and metadata to the disk. On success they survive a crash.
  virtual Status<std::string> sync() = 0;
};

struct FolderEntry {
  std::string name;
  std::optional<EntryKind> kind;  // nothing when the listing does not tell (or for a link)
};

struct ListError {
  bool entry;  // listing began, but an entry could not be read
  std::string message;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The kind of what stands at `path`, or nothing when its metadata cannot be read
  // (which the store treats as absent).
  virtual std::optional<EntryKind> kind(const std::string& path) = 0;
  // Creates the folder and every missing ancestor, each private to the user. Succeeds
  // when the folder already exists.
  virtual Status<std::string> create_folders(const std::string& path) = 0;
  // The entries of the folder, without "." and "..", in the system's order.
  virtual Result<std::vector<FolderEntry>, ListError> list_folder(const std::string& path) = 0;
  // The whole content of a regular file. Fails on anything else (a folder, a FIFO).
  virtual Result<std::string, std::string> read_file(const std::string& path) = 0;
  // Creates a new file private to the user; fails when anything exists at `path`.
  virtual Result<std::unique_ptr<WritableFile>, std::string> create_new_file(const std::string& path) = 0;
  // Renames `from` to `to`, replacing a file at `to`. On failure nothing has moved.
  virtual Status<std::string> rename_replacing(const std::string& from, const std::string& to) = 0;
  // Removes the file. On failure it is still there.
  virtual Status<std::string> remove_file(const std::string& path) = 0;
  // Flushes the folder's entries to the disk, so that renames in it survive a crash.
  virtual Status<std::string> sync_folder(const std::string& path) = 0;
};

// The real file system. Lives as long as the process.
FileSystem& posix_file_system();

}  // namespace talvo
