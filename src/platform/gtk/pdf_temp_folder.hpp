#pragma once
// The PDF engine's private temporary folders, and the sweep of those a killed run left.
#include <memory>
#include <string>

#include "result.hpp"

namespace talvo::gtk {

// A private folder (0700) for the engine's output, removed with its file. It stays locked
// while it exists, so that another instance that starts meanwhile knows it is in use and
// the next start after a crash knows it is not.
class TempFolder {
 public:
  static Result<std::unique_ptr<TempFolder>, std::string> create(const std::string& root);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Where the engine prints.
  std::string file() const;

 private:
  TempFolder(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_;
};

}  // namespace talvo::gtk
