#pragma once
// The document library on disk: index.json, one Markdown file per document in
// `documents`, and the recovery-draft journal while a move is in flight. Every operation
// loads the index (repairing what an interrupted one left and checking it against the
// folder), changes it and saves it; index.json itself is the IndexFile's, the documents
// folder is changed only through its DocumentsFolder, and every file is written by
// `write_library_file`.
//
// Where each part lives: repository.cpp loads the index (repair, journal replay, finishing
// deletions, adoption, validation); operations.cpp holds list, create, open, read, save,
// rename, delete and load_active; migration.cpp the recovery-draft migration and its
// journal; document_order.* the records' order and lookup by id.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/clock.hpp"
#include "library/document_order.hpp"
#include "library/document_title.hpp"
#include "library/documents_folder.hpp"
#include "library/id_generator.hpp"
#include "library/index_file.hpp"
#include "library/library_error.hpp"
#include "library/records.hpp"
#include "os/file_system.hpp"

namespace talvo {

// What an operation is let do by the store's admission (`admit_only_when`).
struct LibraryAdmission {
  // Set when the library may be read but not changed: a change fails with it, touching
  // nothing, and a read repairs, creates and records nothing.
  std::optional<LibraryError> changes_refused;
};

class LibraryRepository {
 public:
  // Touches no disk: the folders and the index are created by the first operation.
  LibraryRepository(const std::string& data_folder, std::unique_ptr<IdGenerator> id_generator,
                    std::unique_ptr<Clock> clock, os::FileSystem& file_system);
  LibraryRepository(const LibraryRepository&) = delete;
  LibraryRepository& operator=(const LibraryRepository&) = delete;
  // Waits for an index write still running in the background.
  ~LibraryRepository();

  // Each operation holds the store's lock for its whole run and reads the index afresh.
  LibraryResult<std::vector<LibraryDocument>> list();
  // What `list` answers, without copying a record: the records stay the store's, lent
  // read-only.
  struct DocumentsInOrder {
    std::shared_ptr<const LibraryIndex> index;
    std::vector<const LibraryDocument*> documents;  // into `index`
  };
  LibraryResult<DocumentsInOrder> list_in_order();
  LibraryResult<LibraryDocument> create(std::string_view title, std::string_view content,
                                        const std::optional<std::string>& template_type);
  LibraryResult<LibraryDocumentPayload> open(std::string_view document_id);
  LibraryResult<LibraryDocumentPayload> read(std::string_view document_id);
  LibraryResult<LibraryDocument> save(std::string_view document_id, std::string_view content);
  LibraryResult<LibraryDocument> rename(std::string_view document_id, std::string_view title);
  LibraryStatus delete_document(std::string_view document_id);
  LibraryResult<std::optional<LibraryDocumentPayload>> load_active();
  LibraryResult<RecoveryDraftMigrationResult> migrate_recovery_draft(const RecoveryDraftMigrationRequest& request);
  LibraryResult<LibraryDocument> verify_recovery_draft_migration(std::string_view document_id,
                                                                 std::string_view source_saved_at);

  // From now on every operation asks `admit` first, before any check or disk access, and
  // its error ends the operation unchanged.
  void admit_only_when(std::function<LibraryResult<LibraryAdmission>()> admit) { admit_ = std::move(admit); }

  // Waits until the index write that the last `open` left running has ended. Every
  // operation does so first; nothing else needs to.
  void finish_background_write();

 private:
  enum class Intent { Read, Change };
  template <class Body>
  auto locked(Intent intent, Body&& body) -> decltype(body());
  LibraryError poisoned_error() const;
  void join_background_write();

  bool present(const std::string& path);

  // The store's steps, run under the lock of the operation that calls them.
  LibraryStatus recover_document_files();
  // The index, repaired, checked and left with the index file, which lends it until the
  // next change to the index file.
  LibraryResult<const LibraryIndex*> load_index();
  // The index as the disk holds it, for a store that may not change the library.
  LibraryResult<const LibraryIndex*> load_index_unchanged();
  // The index as the caller may change it: a copy of the loaded one.
  LibraryResult<LibraryIndex> load_library_index();
  // Takes the index by value: a caller that is done with it moves it in to be kept.
  LibraryStatus save_library_index(LibraryIndex index);
  using FolderListing = DocumentsFolder::Listing;
  LibraryStatus validate_against_listing(const LibraryIndex& index, const FolderListing& listing);
  LibraryStatus finish_interrupted_deletions(const std::vector<LibraryDocument>& documents);
  // Saves the loaded index with a record for each such file, if there is any; answers
  // whether there was.
  LibraryResult<bool> adopt_unlisted_documents(const LibraryIndex& loaded, const FolderListing& listing);
  LibraryResult<std::string> read_document_content(std::string_view file_name);
  struct LoadedDocument {
    const LibraryIndex* index;  // lent by the index file
    std::size_t position;       // of the record in `index->documents`
    std::string content;
  };
  LibraryResult<LoadedDocument> load_document(std::string_view document_id);

  LibraryStatus write_migration_journal(const RecoveryDraftMigrationJournal& journal);
  LibraryStatus apply_migration_journal(LibraryIndex& index, const RecoveryDraftMigrationJournal& journal);
  LibraryStatus remove_migration_journal();
  // Replays a journal that a load found and removes it; one whose move the index already
  // records is only removed, whatever became of the document since.
  LibraryStatus finish_migration_journal(const LibraryIndex& loaded, const RecoveryDraftMigrationJournal& journal);
  LibraryResult<RecoveryDraftMigrationResult> move_recovery_draft(LibraryIndex& index,
                                                                  const RecoveryDraftMigrationRequest& request,
                                                                  const std::string& title);

  std::string journal_path_;
  std::unique_ptr<IdGenerator> id_generator_;
  std::unique_ptr<Clock> clock_;
  os::FileSystem& fs_;
  // What an open changes (the last-opening time, the active document) reaches the disk
  // after the open has answered, through the index file's background write: the page does
  // not wait for the whole index to be written and flushed.
  IndexFile index_file_;
  DocumentsFolder documents_;
  std::mutex mutex_;
  std::optional<std::string> poisoned_by_;  // why an operation ended abnormally
  std::function<LibraryResult<LibraryAdmission>()> admit_;
  bool read_only_ = false;  // for the operation running now
};

// The store on `data_folder`/library.
std::unique_ptr<LibraryRepository> new_library_repository(const std::string& data_folder,
                                                          std::unique_ptr<IdGenerator> id_generator,
                                                          std::unique_ptr<Clock> clock, os::FileSystem& file_system);

// Accepts a text that parses as a UUID in any common form (32 hex digits, hyphenated, in
// braces, urn:uuid:), hex digits of either case.
LibraryStatus check_document_id(std::string_view text);

// The title of a recovered draft that has no name of its own.
inline constexpr std::string_view kRecoveredDraftTitle = "Brouillon r\u00E9cup\u00E9r\u00E9";

template <class Body>
auto LibraryRepository::locked(Intent intent, Body&& body) -> decltype(body()) {
  std::lock_guard<std::mutex> guard(mutex_);
  join_background_write();
  if (poisoned_by_) return fail(poisoned_error());
  read_only_ = false;
  if (admit_) {
    auto admitted = admit_();
    if (!admitted) return fail(std::move(admitted.error()));
    if (admitted->changes_refused && intent == Intent::Change) return fail(std::move(*admitted->changes_refused));
    read_only_ = admitted->changes_refused.has_value();
  }
  documents_.forget_listing();
  try {
    auto result = body();
    documents_.forget_listing();
    return result;
  } catch (const std::exception& ex) {
    poisoned_by_ = ex.what();
  } catch (...) {
    poisoned_by_ = "unknown failure";
  }
  return fail(poisoned_error());
}

}  // namespace talvo
