#pragma once
// The library's documents folder: the names the store gives the files in it, and the one way
// the store changes it. The folder's listing, which validation and repair read, is kept here
// and every change below drops it (or, for a crash-safe write, adds the written file to it),
// so no step can act on a listing that an earlier step made stale.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/library_error.hpp"
#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo {

// A document's file is its id followed by this suffix.
inline constexpr std::string_view kDocumentSuffix = ".md";
// A document being deleted stands aside under its file name followed by this suffix.
inline constexpr std::string_view kDeletionMarkerSuffix = ".deleted";

std::string document_file_name(std::string_view id);
// Whether `file_name` is the file name of the document `id`, without building that name.
bool is_document_file_name_of(std::string_view file_name, std::string_view id);

class DocumentsFolder {
 public:
  using Listing = Result<std::vector<os::FolderEntry>, os::ListError>;

  DocumentsFolder(std::string path, os::FileSystem& fs) : path_(std::move(path)), fs_(fs) {}
  DocumentsFolder(const DocumentsFolder&) = delete;
  DocumentsFolder& operator=(const DocumentsFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string path_of(std::string_view file_name) const;
  bool holds(std::string_view file_name) const;

  // The folder's entries, listed by the first call since the last change.
  const Listing& listing();
  // Starts afresh: the next call to `listing` asks the disk. Each operation begins with it,
  // since another process may have changed the folder in between.
  void forget_listing() { listing_.reset(); }

  // The changes. Each one keeps the listing true to the folder.
  LibraryStatus create();
  // The crash-safe write of `write_library_file`.
  LibraryStatus write(std::string_view file_name, std::string_view bytes);
  // What `repair_library_file` puts back of an interrupted write of `file_name`.
  LibraryStatus repair(std::string_view file_name);
  Status<os::OsError> remove(std::string_view file_name);
  Status<os::OsError> rename_replacing(std::string_view from, std::string_view to);
  // Flushes the folder's names; changes none.
  Status<os::OsError> sync();

 private:
  std::string path_;
  os::FileSystem& fs_;
  std::optional<Listing> listing_;
};

}  // namespace talvo
