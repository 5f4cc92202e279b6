#pragma once
// Keeps the library to one running copy of the program. Every copy shares the data
// folder, and each store's repairs would remove another store's files in flight: a store
// is let in only while its process holds the data folder's lock.
#include <functional>
#include <memory>

#include "library/library_error.hpp"
#include "os/process_lock.hpp"

namespace talvo {

// Lets an operation in once this process holds `lock` (taking it when it can). Else the
// operation is refused, having touched nothing; `held_elsewhere` is called the first time
// the refusal is because another process holds it.
std::function<LibraryStatus()> admit_while_holding(std::shared_ptr<os::ProcessLock> lock,
                                                   std::function<void()> held_elsewhere);

}  // namespace talvo
