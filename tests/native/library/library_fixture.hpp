#pragma once
// A library in a fresh temporary folder, with scripted ids and a stepping clock.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file_commands/temp_folder.hpp"
#include "library/records_json.hpp"
#include "library/repository.hpp"

namespace talvo {

// Errors show as their text in failed expectations.
inline void PrintTo(const LibraryError& error, std::ostream* out) { *out << format_library_error(error); }

}  // namespace talvo

namespace talvo::test_support {

// "00000000-0000-4000-8000-00000000000N", N counting from 1, unless ids are given.
class ScriptedIds final : public IdGenerator {
 public:
  explicit ScriptedIds(std::vector<std::string> ids = {}, int next = 1) : ids_(std::move(ids)), next_(next) {}
  std::string new_document_id() override {
    if (!ids_.empty()) {
      std::string id = ids_.front();
      ids_.erase(ids_.begin());
      return id;
    }
    return numbered_id(next_++);
  }
  static std::string numbered_id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
  }

 private:
  std::vector<std::string> ids_;
  int next_;
};

// 2026-03-05T09:07:02.000Z, then one millisecond later at every call (or a fixed time).
class SteppingClock final : public Clock {
 public:
  explicit SteppingClock(std::int64_t start_millis = 1772701622000, std::int64_t step = 1)
      : now_(start_millis), step_(step) {}
  std::string now_timestamp() override {
    const std::string text = format_timestamp(now_);
    now_ += step_;
    return text;
  }

 private:
  std::int64_t now_;
  std::int64_t step_;
};

inline std::string id_n(int n) { return ScriptedIds::numbered_id(n); }

// Writes a whole file, creating its folder first.
inline void write_bytes(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  write_file(path, bytes);
}

inline unsigned mode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 0777;
}

// Unwraps a library result in a test, failing with the error's text.
#define ASSERT_LIBRARY_OK(result) ASSERT_TRUE((result).ok()) << format_library_error((result).error())

struct LibraryFixture {
  TempFolder data;
  std::unique_ptr<LibraryRepository> store;

  explicit LibraryFixture(os::FileSystem& fs = os::posix_file_system()) { reopen(fs); }

  // A new store on the same folder, as the next run of the program would make.
  LibraryRepository& reopen(os::FileSystem& fs = os::posix_file_system(), int next_id = 1) {
    store = new_library_repository(data.path(), std::make_unique<ScriptedIds>(std::vector<std::string>{}, next_id),
                                   std::make_unique<SteppingClock>(), fs);
    return *store;
  }

  std::string root() const { return data.path() + "/library"; }
  std::string documents() const { return root() + "/documents"; }
  std::string index_path() const { return root() + "/index.json"; }
  std::string journal_path() const { return root() + "/recovery-draft-v1-migration.json"; }
  std::string document(std::string_view id) const { return documents() + "/" + std::string(id) + ".md"; }
};

// The index as it stands on disk.
inline LibraryIndex stored_index(const LibraryFixture& lib) { return *parse_library_index(read_file(lib.index_path())); }

}  // namespace talvo::test_support
