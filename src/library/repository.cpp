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

// `file_name` == `id` + ".md", without building the name.
bool is_markdown_name_of(std::string_view file_name, std::string_view id) {
  return file_name.size() == id.size() + 3 && file_name.starts_with(id) && file_name.ends_with(".md");
}

LibraryError listing_error(const os::ListError& error, std::string_view listing_step, std::string_view entry_step,
                           const std::string& folder) {
  return io_step_error(error.entry ? entry_step : listing_step, folder, error.error);
}

// The folder after a crash-safe write of `file_name` that left nothing behind: the file is
// there, regular, and its temporary file and backup are gone.
void add_written_file(std::vector<os::FolderEntry>& entries, std::string_view file_name) {
  const std::string temporary = std::string(file_name) + std::string(kWriteTemporarySuffix);
  const std::string backup = std::string(file_name) + std::string(kWriteBackupSuffix);
  std::erase_if(entries, [&](const os::FolderEntry& e) { return e.name == temporary || e.name == backup; });
  const auto it =
      std::find_if(entries.begin(), entries.end(), [&](const os::FolderEntry& e) { return e.name == file_name; });
  if (it == entries.end())
    entries.push_back(os::FolderEntry{std::string(file_name), os::EntryKind::File});
  else
    it->kind = os::EntryKind::File;
}

// The listing as one text, entry after entry in the listing's order, each its kind and its
// name ended by a NUL (which no name holds); nothing when it failed or an entry's kind is
// unknown, since validation then asks the disk itself.
std::optional<std::string> listing_key(const Result<std::vector<os::FolderEntry>, os::ListError>& listing) {
  if (!listing) return std::nullopt;
  std::size_t size = 0;
  for (const os::FolderEntry& entry : *listing) size += entry.name.size() + 2;
  std::string key;
  key.reserve(size);
  for (const auto& [name, kind] : *listing) {
    if (!kind) return std::nullopt;
    key += static_cast<char>('0' + static_cast<int>(*kind));
    key += name;
    key += '\0';
  }
  return key;
}

}  // namespace

LibraryStatus check_document_id(std::string_view text) {
  // Every stored id has the hyphenated form: it is recognised without decoding it.
  if (text::is_hyphenated_uuid(text) || text::parse_uuid(text)) return Unit{};
  return fail(LibraryError::invalid_document_id(std::string(text)));
}

const LibraryDocument* find_library_document(const LibraryIndex& index, std::string_view id) {
  const auto it = std::find_if(index.documents.begin(), index.documents.end(),
                               [&](const LibraryDocument& d) { return d.id == id; });
  return it == index.documents.end() ? nullptr : &*it;
}

LibraryDocument* find_library_document(LibraryIndex& index, std::string_view id) {
  return const_cast<LibraryDocument*>(find_library_document(std::as_const(index), id));
}

std::string sibling_path(const std::string& path, std::string_view suffix) { return path + std::string(suffix); }

std::vector<const LibraryDocument*> in_library_order(const std::vector<LibraryDocument>& documents) {
  std::vector<const LibraryDocument*> order;
  order.reserve(documents.size());
  for (const LibraryDocument& d : documents) order.push_back(&d);
  const auto before = [](const LibraryDocument* a, const LibraryDocument* b) {
    if (const int by_date = a->updated_at.compare(b->updated_at); by_date != 0) return by_date > 0;
    return a->id < b->id;
  };
  // The store keeps its index in this order: most calls have nothing to sort.
  if (!std::is_sorted(order.begin(), order.end(), before)) std::stable_sort(order.begin(), order.end(), before);
  return order;
}

void sort_in_library_order(std::vector<LibraryDocument>& documents) {
  // Addresses are sorted and each record is then moved once, instead of at every merge step.
  const std::vector<const LibraryDocument*> order = in_library_order(documents);
  const LibraryDocument* const first = documents.data();
  bool unchanged = true;
  for (std::size_t i = 0; i < order.size() && unchanged; ++i) unchanged = order[i] == first + i;
  if (unchanged) return;
  std::vector<LibraryDocument> sorted;
  sorted.reserve(documents.size());
  for (const LibraryDocument* d : order) sorted.push_back(std::move(documents[static_cast<std::size_t>(d - first)]));
  documents = std::move(sorted);
}

LibraryRepository::LibraryRepository(const std::string& data_folder, std::unique_ptr<IdGenerator> id_generator,
                                     std::unique_ptr<Clock> clock, os::FileSystem& file_system)
    : root_dir_(data_folder + "/library"),
      documents_dir_(root_dir_ + "/documents"),
      journal_path_(root_dir_ + "/recovery-draft-v1-migration.json"),
      id_generator_(std::move(id_generator)),
      clock_(std::move(clock)),
      fs_(file_system),
      index_file_(root_dir_ + "/index.json", file_system) {}

std::unique_ptr<LibraryRepository> new_library_repository(const std::string& data_folder,
                                                          std::unique_ptr<IdGenerator> id_generator,
                                                          std::unique_ptr<Clock> clock, os::FileSystem& file_system) {
  return std::make_unique<LibraryRepository>(data_folder, std::move(id_generator), std::move(clock), file_system);
}

LibraryRepository::~LibraryRepository() { finish_background_write(); }

void LibraryRepository::finish_background_write() {
  std::lock_guard<std::mutex> guard(mutex_);
  join_background_write();
}

void LibraryRepository::join_background_write() {
  if (auto thrown = index_file_.join()) poisoned_by_ = std::move(thrown);
}

LibraryError LibraryRepository::poisoned_error() const {
  return LibraryError::invalid_index("verrou de stockage indisponible : poisoned lock: an operation failed inside (" +
                                     poisoned_by_.value_or("") + ")");
}

bool LibraryRepository::present(const std::string& path) { return fs_.kind(path).has_value(); }

std::string LibraryRepository::document_path(std::string_view file_name) const {
  return documents_dir_ + "/" + std::string(file_name);
}

const LibraryRepository::FolderListing& LibraryRepository::documents_listing() {
  if (!documents_listing_) documents_listing_ = fs_.list_folder(documents_dir_);
  return *documents_listing_;
}

// A write into the documents folder sets the listing aside; it comes back, with the written
// file, only when the write succeeded and left no backup behind.
LibraryStatus LibraryRepository::write_document(std::string_view file_name, std::string_view bytes) {
  std::optional<FolderListing> listing = std::exchange(documents_listing_, std::nullopt);
  auto written = write_library_file(fs_, document_path(file_name), bytes);
  if (!written) return fail(std::move(written.error()));
  if (listing && *listing && !*written) {
    add_written_file(**listing, file_name);
    documents_listing_ = std::move(listing);
  }
  return Unit{};
}

LibraryStatus LibraryRepository::recover_document_files() {
  const FolderListing& names = documents_listing();
  if (!names)
    return fail(listing_error(names.error(), "lecture du dossier de r\u00E9cup\u00E9ration",
                              "lecture d\u2019une entr\u00E9e de r\u00E9cup\u00E9ration", documents_dir_));
  std::set<std::string> targets;
  for (const auto& [name, kind] : *names) {
    // A name that is only the suffix names no target.
    if (name.size() <= 4 || !text::is_valid_utf8(name)) continue;
    if (name.ends_with(kWriteTemporarySuffix) || name.ends_with(kWriteBackupSuffix))
      targets.insert(document_path(name.substr(0, name.size() - 4)));
  }
  if (targets.empty()) return Unit{};
  // Each target was named by a leftover that its repair removes or renames.
  forget_documents_listing();
  for (const std::string& target : targets) LIBRARY_TRY(repair_library_file(fs_, target));
  return Unit{};
}

LibraryResult<LibraryIndex> LibraryRepository::load_library_index() {
  auto loaded = load_index();
  if (!loaded) return fail(std::move(loaded.error()));
  return LibraryIndex(**loaded);
}

LibraryResult<const LibraryIndex*> LibraryRepository::load_index() {
  if (read_only_) return load_index_unchanged();
  if (auto made = fs_.create_folders(documents_dir_, kPrivateFolderMode); !made)
    return fail(io_step_error("cr\u00E9ation du dossier de documents", documents_dir_, std::move(made.error())));
  LIBRARY_TRY(repair_library_file(fs_, index_file_.path()));
  LIBRARY_TRY(repair_library_file(fs_, journal_path_));
  LIBRARY_TRY(recover_document_files());

  const bool written_fresh = !present(index_file_.path());
  if (written_fresh) LIBRARY_TRY(save_library_index(LibraryIndex{}));

  auto read = index_file_.read();
  if (!read) return fail(std::move(read.error()));
  const LibraryIndex* index = *read;
  LIBRARY_TRY(finish_interrupted_deletions(index->documents));

  if (present(journal_path_)) {
    auto journal_bytes = fs_.read_file(journal_path_);
    if (!journal_bytes)
      return fail(io_step_error("lecture du journal de migration", journal_path_, std::move(journal_bytes.error())));
    auto journal = parse_migration_journal(journal_bytes->bytes);
    if (!journal) return fail(LibraryError::invalid_index(std::move(journal.error())));
    LibraryIndex applied = *index;
    LIBRARY_TRY(apply_migration_journal(applied, *journal));  // saves the index
    LIBRARY_TRY(remove_migration_journal());
    index = index_file_.known();
  }
  const FolderListing& listing = documents_listing();
  std::optional<std::string> key = listing_key(listing);
  // Nothing that adoption or validation looks at has changed since these records passed.
  if (index_file_.known_valid_with(key)) return index;
  if (!written_fresh) {
    auto adopted = adopt_unlisted_documents(*index, listing);
    if (!adopted) return fail(std::move(adopted.error()));
    if (*adopted) return index_file_.known();  // validated by its save
  }
  LIBRARY_TRY(validate_against_listing(*index, listing));
  index_file_.found_valid_with(std::move(key));
  return index;
}

// Nothing is repaired, created or adopted: what an interrupted write left waits for a store
// that may change the library. Validated as ever, but for files that no record lists,
// which only matter to a store that writes an index over them.
LibraryResult<const LibraryIndex*> LibraryRepository::load_index_unchanged() {
  static const LibraryIndex kEmpty{};
  if (!present(index_file_.path())) return &kEmpty;
  auto read = index_file_.read();
  if (!read) return fail(std::move(read.error()));
  const FolderListing& listing = documents_listing();
  if (!index_file_.known_valid_with(listing_key(listing))) LIBRARY_TRY(validate_against_listing(**read, listing));
  return *read;
}

LibraryStatus LibraryRepository::save_library_index(LibraryIndex index) {
  const FolderListing& listing = documents_listing();
  LIBRARY_TRY(validate_against_listing(index, listing));
  return index_file_.write(std::move(index), listing_key(listing));
}

// The documents folder is listed once: the listing tells which files are regular, so
// validation needs no metadata read per document. A failed listing is reported only at
// the orphan check, after every rule that comes before it.
LibraryStatus LibraryRepository::validate_against_listing(const LibraryIndex& index, const FolderListing& listing) {
  if (index.schema_version != 1) return fail(LibraryError::unsupported_index_version(index.schema_version));

  std::unordered_map<std::string_view, std::optional<os::EntryKind>> listed_kinds;
  if (listing) {
    listed_kinds.reserve(listing->size());
    for (const os::FolderEntry& entry : *listing) listed_kinds.emplace(entry.name, entry.kind);
  }
  const auto is_regular_file = [&](const std::string& file_name) {
    if (listing) {
      const auto found = listed_kinds.find(file_name);
      if (found == listed_kinds.end()) return false;
      if (found->second) return *found->second == os::EntryKind::File;
    }
    return fs_.kind(document_path(file_name)) == os::EntryKind::File;
  };

  std::unordered_set<std::string_view> ids;
  std::unordered_set<std::string_view> file_names;
  ids.reserve(index.documents.size());
  file_names.reserve(index.documents.size());
  for (const LibraryDocument& d : index.documents) {
    LIBRARY_TRY(check_document_id(d.id));
    if (!ids.insert(d.id).second) return fail(LibraryError::duplicate_document_id(d.id));
    if (text::trim_unicode_space(d.title).empty()) return fail(LibraryError::empty_title());
    if (!is_markdown_name_of(d.file_name, d.id)) return fail(LibraryError::file_name_mismatch(d.id, d.file_name));
    if (d.project_id) return fail(LibraryError::unsupported_project(d.id, *d.project_id));
    if (!is_regular_file(d.file_name))
      return fail(LibraryError::missing_document_file(d.id, document_path(d.file_name)));
    file_names.insert(d.file_name);
  }
  if (const auto& active = index.active_document_id; active && !ids.contains(*active))
    return fail(LibraryError::active_document_missing(*active));
  if (const auto& migration = index.recovery_draft_v1) {
    if (text::trim_unicode_space(migration->source_saved_at).empty())
      return fail(LibraryError::recovery_draft_without_source_date());
    LIBRARY_TRY(check_document_id(migration->document_id));
    if (!ids.contains(migration->document_id))
      return fail(LibraryError::migration_document_missing(migration->document_id));
  }

  if (!listing)
    return fail(listing_error(listing.error(), "lecture du dossier de documents",
                              "lecture d\u2019une entr\u00E9e du dossier de documents", documents_dir_));
  if (read_only_) return Unit{};  // see load_index_unchanged
  for (const os::FolderEntry& entry : *listing)
    if (os::has_extension(entry.name, "md") && !file_names.contains(entry.name))
      return fail(LibraryError::orphan_markdown_file(document_path(entry.name)));
  return Unit{};
}

LibraryStatus LibraryRepository::finish_interrupted_deletions(const std::vector<LibraryDocument>& documents) {
  const FolderListing& names = documents_listing();
  if (!names)
    return fail(listing_error(names.error(), "lecture des suppressions interrompues",
                              "lecture d\u2019une suppression interrompue", documents_dir_));
  constexpr std::string_view kMarker = ".deleted";
  std::vector<std::string> markers;  // in the order of the listing
  for (const auto& [name, kind] : *names)
    if (name.size() >= kMarker.size() && name.ends_with(kMarker) && text::is_valid_utf8(name)) markers.push_back(name);
  if (markers.empty()) return Unit{};
  forget_documents_listing();

  std::unordered_set<std::string_view> listed;
  listed.reserve(documents.size());
  for (const LibraryDocument& d : documents) listed.insert(d.file_name);
  for (const std::string& name : markers) {
    const std::string marker = document_path(name);
    const std::string_view stem = std::string_view(name).substr(0, name.size() - kMarker.size());
    if (listed.contains(stem)) {
      if (auto restored = fs_.rename_replacing(marker, document_path(stem)); !restored)
        return fail(io_step_error("restauration du document supprim\u00E9", marker, std::move(restored.error())));
    } else if (auto removed = fs_.remove_file(marker); !removed) {
      return fail(io_step_error("finalisation de la suppression du document", marker, std::move(removed.error())));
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

  std::vector<std::string> adopted;
  for (const auto& [name, kind] : *listing) {
    if (!name.ends_with(".md") || listed.contains(name)) continue;
    const std::string_view id = std::string_view(name).substr(0, name.size() - 3);
    const bool regular = kind ? *kind == os::EntryKind::File : fs_.kind(document_path(name)) == os::EntryKind::File;
    if (text::is_canonical_uuid(id) && regular) adopted.push_back(name);
  }
  if (adopted.empty()) return false;
  std::sort(adopted.begin(), adopted.end());
  const std::string now = clock_->now_timestamp();
  LibraryIndex index = loaded;
  for (const std::string& name : adopted) {
    index.documents.push_back(LibraryDocument{.id = name.substr(0, name.size() - 3),
                                              .project_id = std::nullopt,
                                              .title = std::string(kRecoveredDraftTitle),
                                              .file_name = name,
                                              .template_type = std::nullopt,
                                              .created_at = now,
                                              .updated_at = now,
                                              .last_opened_at = std::nullopt});
  }
  LIBRARY_TRY(save_library_index(std::move(index)));
  return true;
}

LibraryResult<std::string> LibraryRepository::read_document_content(std::string_view file_name) {
  const std::string path = document_path(file_name);
  auto bytes = fs_.read_file(path);
  if (!bytes) return fail(io_step_error("lecture du document", path, std::move(bytes.error())));
  if (!text::is_valid_utf8(bytes->bytes))
    return fail(io_step_error("lecture du document", path, "stream did not contain valid UTF-8"));
  return std::move(bytes->bytes);
}

}  // namespace talvo
