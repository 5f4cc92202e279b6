/*
 * Loads, repairs and validates a library made of an index file and a folder of document files. A
 * normal load repairs interrupted writes, settles interrupted deletions, finishes a pending
 * migration, adopts unlisted documents and then validates the index against the folder; this order
 * matters, because later steps judge what earlier ones have put right. A read-only store skips the
 * repairs and writes nothing. The index file object keeps the last known index along with a key of
 * the listing it was valid with, which lets a load of an unchanged folder skip adoption and
 * validation. Saves validate before they write and refresh that key.
 */
#include "library/repository.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/library_file.hpp"
#include "library/records_json.hpp"
#include "library/try.hpp"
#include "os/path.hpp"
#include "text/unicode_space.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace talvo {
namespace {

std::string library_folder(const std::string& data_folder) { return os::join_path(data_folder, "library"); }

// The entry flag separates a folder that could not be opened from a listing that broke off midway;
// each gets its own step name.
LibraryError listing_error(const os::ListError& error, std::string_view listing_step, std::string_view entry_step,
                           const std::string& folder) {
  return io_step_error(error.entry ? entry_step : listing_step, folder, error.error);
}

// The listing as one text, entry after entry in the listing's order, each its kind and its
// name ended by a NUL (which no name holds); nothing when it failed or an entry's kind is
// unknown, since validation then asks the disk itself.
std::optional<std::string> listing_key(const Result<std::vector<os::FolderEntry>, os::ListError>& listing) {
  if (!listing) return std::nullopt;
  std::size_t size = 0;
  // The 2 counts the kind's character and the closing NUL: an entry named "a.md" takes 6 bytes.
  for (const os::FolderEntry& entry : *listing) size += entry.name.size() + 2;
  std::string key;
  key.reserve(size);
  for (const auto& [name, kind] : *listing) {
    if (!kind) return std::nullopt;
    // The kind is part of the key so that a file replaced by a folder of the same name changes it.
    // The same entries listed in another order also give another key, which costs only one more
    // validation.
    key += static_cast<char>('0' + static_cast<int>(*kind));
    key += name;
    key += '\0';
  }
  return key;
}

}  // namespace

// Accepts whatever form parse_uuid can read, not just the hyphenated one. Adoption is stricter and
// asks for the canonical form.
LibraryStatus check_document_id(std::string_view text) {
  // Every stored id has the hyphenated form: it is recognised without decoding it.
  if (text::is_hyphenated_uuid(text) || text::parse_uuid(text)) return Unit{};
  return fail(LibraryError::invalid_document_id(std::string(text)));
}

// file_system is taken by reference and must outlive the repository. The clock is used without a
// null check, so it must be present.
LibraryRepository::LibraryRepository(const std::string& data_folder, std::unique_ptr<IdGenerator> id_generator,
                                     std::unique_ptr<Clock> clock, os::FileSystem& file_system)
    : journal_path_(os::join_path(library_folder(data_folder), "recovery-draft-v1-migration.json")),
      id_generator_(std::move(id_generator)),
      clock_(std::move(clock)),
      fs_(file_system),
      index_file_(os::join_path(library_folder(data_folder), "index.json"), file_system),
      documents_(os::join_path(library_folder(data_folder), "documents"), file_system) {}

std::unique_ptr<LibraryRepository> new_library_repository(const std::string& data_folder,
                                                          std::unique_ptr<IdGenerator> id_generator,
                                                          std::unique_ptr<Clock> clock, os::FileSystem& file_system) {
  return std::make_unique<LibraryRepository>(data_folder, std::move(id_generator), std::move(clock), file_system);
}

// Waits for a write still running in the background, so that it cannot outlive the members it
// uses.
LibraryRepository::~LibraryRepository() { finish_background_write(); }

// Code that already holds mutex_ must call join_background_write instead: a std::mutex cannot be
// locked twice by one thread.
void LibraryRepository::finish_background_write() {
  std::lock_guard<std::mutex> guard(mutex_);
  join_background_write();
}

// join yields a text when the background write threw. It is kept for poisoned_error, and a later
// join without a failure does not clear it.
void LibraryRepository::join_background_write() {
  if (auto thrown = index_file_.join()) poisoned_by_ = std::move(thrown);
}

LibraryError LibraryRepository::poisoned_error() const {
  return LibraryError::invalid_index("verrou de stockage indisponible : poisoned lock: an operation failed inside (" +
                                     poisoned_by_.value_or("") + ")");
}

// Absent here means that no kind could be found. With the POSIX file system, a path whose stat
// fails for another reason, such as a folder without access, counts as absent too.
bool LibraryRepository::present(const std::string& path) { return fs_.kind(path).has_value(); }

// Looks for files left by interrupted writes and repairs the document each was meant for. A
// document with both a temporary and a backup file is one target in the set, so it is repaired
// once. The set holds copies, so the repairs do not depend on the listing's strings.
LibraryStatus LibraryRepository::recover_document_files() {
  const FolderListing& names = documents_.listing();
  if (!names)
    return fail(listing_error(names.error(), "lecture du dossier de r\u00E9cup\u00E9ration",
                              "lecture d\u2019une entr\u00E9e de r\u00E9cup\u00E9ration", documents_.path()));
  std::set<std::string> targets;
  for (const auto& [name, kind] : *names) {
    if (!text::is_valid_utf8(name)) continue;
    std::optional<std::string_view> target = os::without_suffix(name, kWriteTemporarySuffix);
    if (!target) target = os::without_suffix(name, kWriteBackupSuffix);
    // A name that is only the suffix names no target.
    if (target && !target->empty()) targets.emplace(*target);
  }
  for (const std::string& target : targets) LIBRARY_TRY(documents_.repair(target));
  return Unit{};
}

// load_index points into the index file object's own copy; this returns a separate value that
// later loads and saves do not touch.
LibraryResult<LibraryIndex> LibraryRepository::load_library_index() {
  auto loaded = load_index();
  if (!loaded) return fail(std::move(loaded.error()));
  return LibraryIndex(**loaded);
}

LibraryResult<const LibraryIndex*> LibraryRepository::load_index() {
  if (read_only_) return load_index_unchanged();
  // Comes first because the steps below list this folder.
  LIBRARY_TRY(documents_.create());
  // The repair has to precede the test for the index's presence. An interrupted replacement can
  // leave the index under its temporary or backup name only, and testing first would take the
  // library for a new one.
  LIBRARY_TRY(repair_library_file(fs_, index_file_.path()));
  LIBRARY_TRY(repair_library_file(fs_, journal_path_));
  LIBRARY_TRY(recover_document_files());

  const bool written_fresh = !present(index_file_.path());
  if (written_fresh) LIBRARY_TRY(save_library_index(LibraryIndex{}));

  auto read = index_file_.read();
  if (!read) return fail(std::move(read.error()));
  const LibraryIndex* index = *read;
  // Has to run before validation: a listed document whose file still bears a deletion marker would
  // be reported as missing.
  LIBRARY_TRY(finish_interrupted_deletions(index->documents));

  if (present(journal_path_)) {
    auto journal_bytes = fs_.read_file(journal_path_);
    if (!journal_bytes)
      return fail(io_step_error("lecture du journal de migration", journal_path_, std::move(journal_bytes.error())));
    auto journal = parse_migration_journal(journal_bytes->bytes);
    if (!journal) return fail(LibraryError::invalid_index(std::move(journal.error())));
    LIBRARY_TRY(finish_migration_journal(*index, *journal));
    // Finishing the journal may have saved a new index, so the earlier pointer is replaced by the
    // current one.
    index = index_file_.known();
  }
  // Asked for again here because the steps above may have renamed, removed or added files.
  const FolderListing& listing = documents_.listing();
  std::optional<std::string> key = listing_key(listing);
  // Nothing that adoption or validation looks at has changed since these records passed.
  if (index_file_.known_valid_with(key)) return index;
  // A freshly written index needs no adoption: its save has just validated an empty index against
  // the folder, and any document file there would have failed that as an orphan.
  if (!written_fresh) {
    auto adopted = adopt_unlisted_documents(*index, listing);
    if (!adopted) return fail(std::move(adopted.error()));
    if (*adopted) return index_file_.known();  // validated by its save
  }
  LIBRARY_TRY(validate_against_listing(*index, listing));
  // Reached only after a full validation; the next load with the same key returns early.
  index_file_.found_valid_with(std::move(key));
  return index;
}

// Nothing is repaired, created or adopted: what an interrupted write left waits for a store
// that may change the library. Validated as ever, but for files that no record lists,
// which only matter to a store that writes an index over them.
LibraryResult<const LibraryIndex*> LibraryRepository::load_index_unchanged() {
  // Static, so that the returned pointer stays valid. A missing index reads as an empty library
  // and is not created.
  static const LibraryIndex kEmpty{};
  if (!present(index_file_.path())) return &kEmpty;
  auto read = index_file_.read();
  if (!read) return fail(std::move(read.error()));
  const FolderListing& listing = documents_.listing();
  // Unlike load_index, this does not record the result with found_valid_with: validation in a
  // read-only store leaves out the orphan check.
  if (!index_file_.known_valid_with(listing_key(listing))) LIBRARY_TRY(validate_against_listing(**read, listing));
  return *read;
}

// Validation runs first, so an index that breaks a rule is not written. A new document's file must
// therefore be in the folder before its record is saved. The listing's key goes along with the
// write, so the next load can recognise the index as valid.
LibraryStatus LibraryRepository::save_library_index(LibraryIndex index) {
  const FolderListing& listing = documents_.listing();
  LIBRARY_TRY(validate_against_listing(index, listing));
  return index_file_.write(std::move(index), listing_key(listing));
}

// The documents folder is listed once: the listing tells which files are regular, so
// validation needs no metadata read per document. A failed listing is reported only at
// the orphan check, after every rule that comes before it.
LibraryStatus LibraryRepository::validate_against_listing(const LibraryIndex& index, const FolderListing& listing) {
  if (index.schema_version != 1) return fail(LibraryError::unsupported_index_version(index.schema_version));

  // The keys are views into the listing, and the sets below hold views into the index; both must
  // stay unchanged during this call.
  std::unordered_map<std::string_view, std::optional<os::EntryKind>> listed_kinds;
  if (listing) {
    listed_kinds.reserve(listing->size());
    for (const os::FolderEntry& entry : *listing) listed_kinds.emplace(entry.name, entry.kind);
  }
  // A name missing from a good listing is not a file. A known kind answers at once, while an
  // unknown one, such as a link, or a failed listing falls back to asking the disk for that path.
  const auto is_regular_file = [&](const std::string& file_name) {
    if (listing) {
      const auto found = listed_kinds.find(file_name);
      if (found == listed_kinds.end()) return false;
      if (found->second) return *found->second == os::EntryKind::File;
    }
    return fs_.kind(documents_.path_of(file_name)) == os::EntryKind::File;
  };

  std::unordered_set<std::string_view> ids;
  std::unordered_set<std::string_view> file_names;
  ids.reserve(index.documents.size());
  file_names.reserve(index.documents.size());
  for (const LibraryDocument& d : index.documents) {
    LIBRARY_TRY(check_document_id(d.id));
    if (!ids.insert(d.id).second) return fail(LibraryError::duplicate_document_id(d.id));
    // A title made only of Unicode spaces counts as empty.
    if (text::trim_unicode_space(d.title).empty()) return fail(LibraryError::empty_title());
    if (!is_document_file_name_of(d.file_name, d.id))
      return fail(LibraryError::file_name_mismatch(d.id, d.file_name));
    // Any project id is refused, even though the record and its JSON form can hold one.
    if (d.project_id) return fail(LibraryError::unsupported_project(d.id, *d.project_id));
    if (!is_regular_file(d.file_name))
      return fail(LibraryError::missing_document_file(d.id, documents_.path_of(d.file_name)));
    file_names.insert(d.file_name);
  }
  if (const auto& active = index.active_document_id; active && !ids.contains(*active))
    return fail(LibraryError::active_document_missing(*active));
  // Checked after the loop because ids must be complete before the migrated document can be looked
  // up.
  if (const auto& migration = index.recovery_draft_v1) {
    if (text::trim_unicode_space(migration->source_saved_at).empty())
      return fail(LibraryError::recovery_draft_without_source_date());
    LIBRARY_TRY(check_document_id(migration->document_id));
    if (!ids.contains(migration->document_id))
      return fail(LibraryError::migration_document_missing(migration->document_id));
  }

  if (!listing)
    return fail(listing_error(listing.error(), "lecture du dossier de documents",
                              "lecture d\u2019une entr\u00E9e du dossier de documents", documents_.path()));
  if (read_only_) return Unit{};  // see load_index_unchanged
  // Any letter case: a "Notes.MD" beside the store's files is as much an orphan.
  for (const os::FolderEntry& entry : *listing)
    if (os::has_extension(entry.name, kDocumentSuffix.substr(1)) && !file_names.contains(entry.name))
      return fail(LibraryError::orphan_markdown_file(documents_.path_of(entry.name)));
  return Unit{};
}

// A marker is a document's file name plus the deletion suffix, and the index decides what it
// means. If the index still lists the name, the deletion did not get as far as the index, so the
// file gets its name back. If not, the deletion was recorded and the marker is removed.
LibraryStatus LibraryRepository::finish_interrupted_deletions(const std::vector<LibraryDocument>& documents) {
  const FolderListing& names = documents_.listing();
  if (!names)
    return fail(listing_error(names.error(), "lecture des suppressions interrompues",
                              "lecture d\u2019une suppression interrompue", documents_.path()));
  // Names are copied because the renames and removals below change the folder that the listing
  // describes.
  std::vector<std::string> markers;  // in the order of the listing
  for (const auto& [name, kind] : *names)
    if (name.ends_with(kDeletionMarkerSuffix) && text::is_valid_utf8(name)) markers.push_back(name);
  if (markers.empty()) return Unit{};

  std::unordered_set<std::string_view> listed;
  listed.reserve(documents.size());
  for (const LibraryDocument& d : documents) listed.insert(d.file_name);
  for (const std::string& marker : markers) {
    // Each marker passed the ends_with test above, so the optional holds a value.
    const std::string_view stem = *os::without_suffix(marker, kDeletionMarkerSuffix);
    if (listed.contains(stem)) {
      if (auto restored = documents_.rename_replacing(marker, stem); !restored)
        return fail(io_step_error("restauration du document supprim\u00E9", documents_.path_of(marker),
                                  std::move(restored.error())));
    } else if (auto removed = documents_.remove(marker); !removed) {
      return fail(io_step_error("finalisation de la suppression du document", documents_.path_of(marker),
                                std::move(removed.error())));
    }
  }
  return Unit{};
}

// A document file written just before a crash kept the index from listing it: such a file,
// named as the store names new documents, gets a record instead of failing every load.
// Returns whether any was adopted (and the index saved).
LibraryResult<bool> LibraryRepository::adopt_unlisted_documents(const LibraryIndex& loaded,
                                                                const FolderListing& listing) {
  if (!listing) return false;  // validation reports the listing's failure
  std::unordered_set<std::string_view> listed;
  listed.reserve(loaded.documents.size());
  for (const LibraryDocument& d : loaded.documents) listed.insert(d.file_name);

  std::vector<std::string> adopted;  // ids
  for (const auto& [name, kind] : *listing) {
    const std::optional<std::string_view> id = os::without_suffix(name, kDocumentSuffix);
    if (!id || listed.contains(name)) continue;
    // An unknown kind is looked up on disk, so with the POSIX file system a link to a regular file
    // counts as regular.
    const bool regular =
        kind ? *kind == os::EntryKind::File : fs_.kind(documents_.path_of(name)) == os::EntryKind::File;
    // A document file whose name is not a canonical id is left alone here, and validation then
    // reports it as an orphan.
    if (text::is_canonical_uuid(*id) && regular) adopted.emplace_back(*id);
  }
  if (adopted.empty()) return false;
  // Sorted so that the new records' order does not depend on the order in which the folder was
  // listed.
  std::sort(adopted.begin(), adopted.end());
  const std::string now = clock_->now_timestamp();
  // Works on a copy: `loaded` may be the index file object's own index, which the save replaces.
  LibraryIndex index = loaded;
  for (const std::string& id : adopted) {
    index.documents.push_back(LibraryDocument{.id = id,
                                              .project_id = std::nullopt,
                                              .title = std::string(kRecoveredDraftTitle),
                                              .file_name = document_file_name(id),
                                              .template_type = std::nullopt,
                                              .created_at = now,
                                              .updated_at = now,
                                              .last_opened_at = std::nullopt});
  }
  // The save validates the whole index, so a broken rule in an older record stops the load here
  // and nothing is adopted.
  LIBRARY_TRY(save_library_index(std::move(index)));
  return true;
}

// The whole file is read and checked before anything is returned, so a caller gets valid UTF-8 or
// an error, not a partial text.
LibraryResult<std::string> LibraryRepository::read_document_content(std::string_view file_name) {
  const std::string path = documents_.path_of(file_name);
  auto bytes = fs_.read_file(path);
  if (!bytes) return fail(io_step_error("lecture du document", path, std::move(bytes.error())));
  if (!text::is_valid_utf8(bytes->bytes))
    return fail(io_step_error("lecture du document", path, "stream did not contain valid UTF-8"));
  // The move is written out because a member of a local is not moved implicitly; without it the
  // whole text would be copied.
  return std::move(bytes->bytes);
}

}  // namespace talvo
