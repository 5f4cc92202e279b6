#pragma once
// The paths the user chose in this run (a dialog, the recent list, or a rename's new
// name): the only ones the file commands write or rename. Kept in memory only.
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace talvo {

class AuthorizedPaths {
 public:
  AuthorizedPaths() = default;
  AuthorizedPaths(const AuthorizedPaths&) = delete;
  AuthorizedPaths& operator=(const AuthorizedPaths&) = delete;

  // Paths are compared component by component.
  bool is_path_authorized(std::string_view resolved_path) const;
  void authorize_path(std::string_view resolved_path);

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> keys_;
};

}  // namespace talvo
