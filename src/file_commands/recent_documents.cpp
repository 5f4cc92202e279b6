/*
 * Keeps a list of document paths in memory, newest first, and mirrors it to a text file. The
 * loader filters the file's lines into the starting entries; after that memory is what counts and
 * the file is only written. The public methods take the one mutex, and those that change the
 * entries call persist() while still holding it. Adding, finding, removing and loading all compare
 * with paths_equal, so they agree on which paths are the same document.
 */
#include "file_commands/recent_documents.hpp"

#include <algorithm>

#include "file_commands/document_path.hpp"
#include "file_commands/file_version.hpp"
#include "os/replace_file.hpp"
#include "json/writer.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

constexpr mode_t kDataFolderMode = 0700;
constexpr mode_t kListFileMode = 0600;

bool is_regular_file(os::FileSystem& fs, const std::string& path) { return fs.kind(path) == os::EntryKind::File; }

// A line feed or carriage return would turn one entry into two on the next load, and a
// path that is not UTF-8 could only be written as another path.
bool can_be_written(std::string_view path) {
  return path.find_first_of("\r\n") == std::string_view::npos && text::is_valid_utf8(path);
}

// A final line feed adds no empty line, but one in the middle does: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

std::string to_json(const std::vector<RecentDocument>& documents) {
  json::Writer out;
  out.begin_array();
  for (const RecentDocument& d : documents)
    out.begin_object()
        .key("path")
        .string(d.path)
        .key("name")
        .string(d.name)
        .key("modifiedMillis")
        .number(d.modified_millis)
        .end_object();
  out.end_array();
  return std::move(out).finish();
}

RecentDocuments::RecentDocuments(std::string file, std::vector<std::string> entries, os::FileSystem& fs)
    : file_(std::move(file)), fs_(fs), entries_(std::move(entries)) {}

void RecentDocuments::remember(std::string_view path) {
  std::lock_guard lock(mutex_);
  // Erased before the insert, so reopening a listed document moves it to the front instead of
  // listing it twice or pushing out the oldest entry.
  std::erase_if(entries_, [&](const std::string& entry) { return paths_equal(entry, path); });
  entries_.insert(entries_.begin(), std::string(path));
  if (entries_.size() > kLimit) entries_.resize(kLimit);
  persist();
}

bool RecentDocuments::contains(std::string_view path) const {
  std::lock_guard lock(mutex_);
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const std::string& entry) { return paths_equal(entry, path); });
}

bool RecentDocuments::remove(std::string_view path) {
  std::lock_guard lock(mutex_);
  const auto removed = std::erase_if(entries_, [&](const std::string& entry) { return paths_equal(entry, path); });
  if (removed == 0) return false;
  persist();
  return true;
}

std::vector<RecentDocument> RecentDocuments::list() {
  std::lock_guard lock(mutex_);
  // Entries that fail the check are gone for good, from the file too, even if the document comes
  // back later.
  std::erase_if(entries_, [&](const std::string& entry) { return !is_regular_file(fs_, entry); });
  persist();
  std::vector<RecentDocument> documents;
  for (const std::string& entry : entries_) {
    const auto info = fs_.status(entry);
    const auto name = path_file_name(entry);
    // The file can vanish between the check above and this one; such an entry is left out of the
    // answer but stays in the list.
    if (!info || !name || !text::is_valid_utf8(*name)) continue;
    documents.push_back({text::to_utf8_lossy(entry), std::string(*name), modified_millis(*info)});
  }
  return documents;
}

std::vector<std::string> RecentDocuments::entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void RecentDocuments::write_only_while_holding(std::shared_ptr<os::ProcessLock> lock) {
  std::lock_guard guard(mutex_);
  // Set under the mutex because persist() reads it there. A null lock lifts the restriction.
  lock_ = std::move(lock);
}

// The caller must hold mutex_; locking it again here would deadlock, since it is not recursive.
void RecentDocuments::persist() const {
  // Failures are ignored: the list in memory stays right for this run.
  if (lock_ && !lock_->hold()) return;
  if (const auto folder = path_without_last_component(file_); folder && !folder->empty())
    (void)fs_.create_folders(*folder, kDataFolderMode);
  std::string text;
  bool first = true;
  for (const std::string& entry : entries_) {
    if (!can_be_written(entry)) continue;
    // Separators go only between written entries, so a skipped one leaves no blank line: "a",
    // "b\nc", "d" is written as "a\nd".
    if (!first) text += '\n';
    first = false;
    text += entry;
  }
  // Replaced whole, so a crash leaves the old list or the new one.
  (void)os::replace_file(fs_, file_, text, {.mode = kListFileMode});
}

std::unique_ptr<RecentDocuments> load_recent_documents(const std::string& file, os::FileSystem& fs) {
  std::vector<std::string> kept;
  auto content = fs.read_file(file);
  if (content && text::is_valid_utf8(content->bytes)) {
    for (const std::string_view line : split_lines(content->bytes)) {
      // The limit counts kept lines, not lines read: with twelve distinct lines of which two name
      // no file, the other ten are all kept.
      if (kept.size() == RecentDocuments::kLimit) break;
      const std::string path(line);
      if (!is_regular_file(fs, path)) continue;
      if (std::any_of(kept.begin(), kept.end(), [&](const std::string& k) { return paths_equal(k, path); })) continue;
      kept.push_back(path);
    }
  }
  return std::make_unique<RecentDocuments>(file, std::move(kept), fs);
}

}  // namespace talvo
