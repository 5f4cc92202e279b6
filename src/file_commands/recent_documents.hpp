#pragma once
// The ten documents most recently opened, saved or renamed, newest first, kept in
// `recent-documents.txt` (one path a line). Read once at start-up, rewritten whole after
// each change, atomically. Also the authority for opening a document from the list.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "os/file_system.hpp"
#include "os/process_lock.hpp"

namespace talvo {

struct RecentDocument {
  std::string path;
  std::string name;
  std::uint64_t modified_millis = 0;
};

std::string to_json(const std::vector<RecentDocument>& documents);

class RecentDocuments {
 public:
  static constexpr std::size_t kLimit = 10;

  RecentDocuments(std::string file, std::vector<std::string> entries, os::FileSystem& fs);
  RecentDocuments(const RecentDocuments&) = delete;
  RecentDocuments& operator=(const RecentDocuments&) = delete;

  // Puts `path` first (equal entries removed), keeps ten, rewrites the file. Never fails.
  void remember(std::string_view path);
  bool contains(std::string_view path) const;
  // Removes every entry equal to `path`; rewrites the file only when one was removed.
  bool remove(std::string_view path);
  // Drops entries that are no longer regular files, rewrites the file, and answers the
  // entries whose metadata and file name can be read.
  std::vector<RecentDocument> list();

  std::vector<std::string> entries() const;

  // From now on the file is rewritten only while this process holds `lock`. While another
  // running copy holds it, that copy's rewrites are the file's and this list stays in
  // memory, as after a failed write: two writers would take each other's file in flight.
  void write_only_while_holding(std::shared_ptr<os::ProcessLock> lock);

 private:
  void persist() const;

  const std::string file_;
  os::FileSystem& fs_;
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
  std::shared_ptr<os::ProcessLock> lock_;
};

// Reads the list from `file`: a missing, unreadable or non-UTF-8 file gives an empty
// list. Keeps the first ten distinct lines that name regular files; writes nothing.
std::unique_ptr<RecentDocuments> load_recent_documents(const std::string& file, os::FileSystem& fs);

}  // namespace talvo
