#include "os/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

namespace talvo::os {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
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
  // After EINTR the descriptor is already released on Linux: retrying could close another.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return fail(last_os_error());
  return Unit{};
}

}  // namespace talvo::os
