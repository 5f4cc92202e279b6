/*
 * Both methods reduce the path to its path_key before taking the lock, so the mutex covers the set
 * alone; authorizing a path twice changes nothing.
 */
#include "file_commands/authorized_paths.hpp"

#include "file_commands/document_path.hpp"

namespace talvo {

bool AuthorizedPaths::is_path_authorized(std::string_view resolved_path) const {
  const std::string key = path_key(resolved_path);
  std::lock_guard lock(mutex_);
  return keys_.contains(key);
}

void AuthorizedPaths::authorize_path(std::string_view resolved_path) {
  std::string key = path_key(resolved_path);
  std::lock_guard lock(mutex_);
  keys_.insert(std::move(key));
}

}  // namespace talvo
