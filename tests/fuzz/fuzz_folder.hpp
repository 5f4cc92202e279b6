#pragma once
// A private folder for the targets that touch the disk, made once per process and removed
// at exit; inputs name places inside it with "@".
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace talvo::fuzz {

class PrivateFolder {
 public:
  PrivateFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "talvo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Empties the folder for the next input.
  void clear() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
  }

  // `text` with every "@" replaced by the folder's path.
  std::string expand(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
      if (c == '@') out += path_;
      else out += c;
    }
    return out;
  }

 private:
  std::string path_;
};

}  // namespace talvo::fuzz
