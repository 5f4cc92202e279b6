#pragma once
// Keeps the library to one running copy of the program. Every copy shares the data
// folder, and each store's repairs would remove another store's files in flight: a store
// changes the library only while its process holds the data folder's lock.
#include <functional>
#include <memory>
#include <string>

#include "library/library_error.hpp"
#include "library/repository.hpp"
#include "os/process_lock.hpp"

namespace talvo {

// Lets an operation in once this process holds `lock` (taking it when it can). While
// another process holds it, every operation is refused, having touched nothing. When
// nobody can hold it (an odd lock file, a read-only folder), the library is let in to be
// read, and changes are refused with a text that says why and what to do. `tell_user` is
// called the first time each of the two happens.
std::function<LibraryResult<LibraryAdmission>()> admit_while_holding(
    std::shared_ptr<os::ProcessLock> lock, std::function<void(const os::LockError&)> tell_user);

// What is wrong with a lock that nobody can take, and what mends it, in the user's words.
struct LockAdvice {
  std::string why;
  std::string remedy;
};
enum class Language { French, English };
LockAdvice lock_advice(const os::LockError& error, Language language);

}  // namespace talvo
