#pragma once
// A file descriptor owned by one object and closed when it goes.
#include "os/os_error.hpp"
#include "result.hpp"

namespace talvo::os {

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
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes now; a failing close is reported (the descriptor is gone either way).
  Status<OsError> close();

 private:
  int fd_ = -1;
};

}  // namespace talvo::os
