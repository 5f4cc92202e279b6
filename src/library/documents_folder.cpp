/*
 * Names document files and routes changes to their folder through one object that caches its
 * listing. `listing` fills the cache on demand, and changes clear it before they touch the disk,
 * so a failed or half-done step cannot leave an old listing in use. Only `write` can restore it,
 * since the effect of a clean write on the folder is known exactly.
 */
#include "library/documents_folder.hpp"

#include <algorithm>
#include <utility>

#include "library/library_file.hpp"
#include "os/path.hpp"

namespace talvo {
namespace {

// The folder after a crash-safe write of `file_name` that left nothing behind: the file is
// there, regular, and its temporary file and backup are gone.
void add_written_file(std::vector<os::FolderEntry>& entries, std::string_view file_name) {
  const std::string temporary = std::string(file_name) + std::string(kWriteTemporarySuffix);
  const std::string backup = std::string(file_name) + std::string(kWriteBackupSuffix);
  std::erase_if(entries, [&](const os::FolderEntry& e) { return e.name == temporary || e.name == backup; });
  const auto it =
      std::find_if(entries.begin(), entries.end(), [&](const os::FolderEntry& e) { return e.name == file_name; });
  // A new file gains an entry; an overwritten one keeps its place and has its kind set, so the
  // name is never listed twice.
  if (it == entries.end())
    entries.push_back(os::FolderEntry{std::string(file_name), os::EntryKind::File});
  else
    it->kind = os::EntryKind::File;
}

}  // namespace

std::string document_file_name(std::string_view id) { return std::string(id) + std::string(kDocumentSuffix); }

bool is_document_file_name_of(std::string_view file_name, std::string_view id) {
  // The size test makes the match exact: without it, "ab.md" would pass for the id "a", as it
  // starts with "a" and ends with ".md".
  return file_name.size() == id.size() + kDocumentSuffix.size() && file_name.starts_with(id) &&
         file_name.ends_with(kDocumentSuffix);
}

std::string DocumentsFolder::path_of(std::string_view file_name) const { return os::join_path(path_, file_name); }

// Asks the disk each time and ignores the cached listing. An entry whose kind cannot be read
// counts as absent.
bool DocumentsFolder::holds(std::string_view file_name) const { return fs_.kind(path_of(file_name)).has_value(); }

const DocumentsFolder::Listing& DocumentsFolder::listing() {
  // A failed listing is cached too, so later calls repeat the same error until a change or
  // `forget_listing` clears it. The returned reference is good only until then.
  if (!listing_) listing_ = fs_.list_folder(path_);
  return *listing_;
}

LibraryStatus DocumentsFolder::create() {
  listing_.reset();
  if (auto made = fs_.create_folders(path_, kPrivateFolderMode); !made)
    return fail(io_step_error("cr\u00E9ation du dossier de documents", path_, std::move(made.error())));
  return Unit{};
}

// The listing is set aside during the write; it comes back, with the written file, only when
// the write succeeded and left no backup behind.
LibraryStatus DocumentsFolder::write(std::string_view file_name, std::string_view bytes) {
  // Taking the listing out first means the early return on failure leaves none cached, and the
  // next call to `listing` reads the folder again.
  std::optional<Listing> listing = std::exchange(listing_, std::nullopt);
  auto written = write_library_file(fs_, path_of(file_name), bytes);
  if (!written) return fail(std::move(written.error()));
  // Three conditions must hold: a listing was cached, it had succeeded, and the write's value is
  // false, meaning no backup stayed behind. With a leftover backup the edited listing would omit a
  // file that exists.
  if (listing && *listing && !*written) {
    add_written_file(**listing, file_name);
    listing_ = std::move(listing);
  }
  return Unit{};
}

LibraryStatus DocumentsFolder::repair(std::string_view file_name) {
  listing_.reset();
  return repair_library_file(fs_, path_of(file_name));
}

Status<os::OsError> DocumentsFolder::remove(std::string_view file_name) {
  // Dropped even if the removal then fails; the cost is only one more listing.
  listing_.reset();
  return fs_.remove_file(path_of(file_name));
}

Status<os::OsError> DocumentsFolder::rename_replacing(std::string_view from, std::string_view to) {
  listing_.reset();
  return fs_.rename_replacing(path_of(from), path_of(to));
}

// Flushing changes no names, so the cached listing stays.
Status<os::OsError> DocumentsFolder::sync() { return fs_.sync_folder(path_); }

}  // namespace talvo
