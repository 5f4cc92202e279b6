#include "library/process_guard.hpp"

#include <cerrno>

#include "library/repository.hpp"

namespace talvo {

std::function<LibraryStatus()> admit_while_holding(std::shared_ptr<os::ProcessLock> lock,
                                                   std::function<void()> held_elsewhere) {
  return [lock = std::move(lock), held_elsewhere = std::move(held_elsewhere), told = false]() mutable -> LibraryStatus {
    auto held = lock->hold();
    if (held) return Unit{};
    constexpr std::string_view kStep = "verrouillage de la biblioth\u00E8que";
    if (held.error().number != EWOULDBLOCK) return fail(io_step_error(kStep, lock->path(), held.error()));
    if (!told && held_elsewhere) held_elsewhere();
    told = true;
    return fail(io_step_error(kStep, lock->path(),
                              "la biblioth\u00E8que est d\u00E9j\u00E0 utilis\u00E9e par un autre Talvo ouvert"));
  };
}

}  // namespace talvo
