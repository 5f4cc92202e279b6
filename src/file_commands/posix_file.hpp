#pragma once
// The few system calls the file commands make, with descriptors owned by RAII and failures
// returned as the system's text. Paths holding a NUL byte are refused, never truncated.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "result.hpp"

namespace talvo::posix {

// The system's text for a failure, and its error number (0 when it has none).
struct OsError {
  int number = 0;
  std::string text;
};

OsError os_error(int number);
// A FIFO, device or socket where a document was expected.
OsError not_regular_file();

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  int release();
  // Closes now; a failing close is reported (the descriptor is gone either way).
  Status<OsError> close();

 private:
  int fd_ = -1;
};

struct FileContent {
  std::string bytes;
  struct stat info {};
};

// Metadata following links, or the failure.
Result<struct stat, OsError> stat_path(const std::string& path);
// Metadata of the path itself (a link is not followed).
Result<struct stat, OsError> lstat_path(const std::string& path);

// Opens `path` (never blocking on a FIFO) and reads all of it, when it is a regular file.
Result<FileContent, OsError> read_regular_file(const std::string& path);
// Reads the rest of an open file.
Status<OsError> read_all(int fd, std::string& out, std::size_t size_hint);

// open(2) of `path` with `flags`; a NUL byte in the path is EINVAL.
Result<UniqueFd, OsError> open_path(const std::string& path, int flags, mode_t mode = 0);

// Writes all of `bytes`, looping over short writes.
Status<OsError> write_all(int fd, std::string_view bytes);

// realpath(3).
Result<std::string, OsError> canonical_path(const std::string& path);

// Renames `from` to `to`, never replacing what is at `to` (EEXIST then). Where the file
// system cannot refuse a replacement itself, a hard link stands in for the rename.
Status<OsError> rename_no_replace(const std::string& from, const std::string& to);

// Creates `folder` and its missing ancestors with `mode`; an existing folder is fine.
Status<OsError> create_folders(const std::string& folder, mode_t mode);

}  // namespace talvo::posix
