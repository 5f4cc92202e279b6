/*
 * Draws from getrandom until the buffer is full, moving on by what each call delivered; size 0
 * succeeds without a call.
 */
#include "text/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace talvo::text {

Status<std::string> random_bytes(void* out, std::size_t size) {
  auto* bytes = static_cast<unsigned char*>(out);
  std::size_t filled = 0;
  while (filled < size) {
    // Flags of 0 make the call wait until the system's generator is initialised.
    const ssize_t n = ::getrandom(bytes + filled, size - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(std::string(std::strerror(errno)));
    }
    filled += static_cast<std::size_t>(n);
  }
  return Unit{};
}

}  // namespace talvo::text
