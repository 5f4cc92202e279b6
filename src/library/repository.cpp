#include "library/repository.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "library/records_json.hpp"
#include "library/try.hpp"
#include "text/unicode_space.hpp"
#include "text/utf8.hpp"
#include "text/uuid.hpp"

namespace talvo {
namespace {

// The library's folders and files are the user's alone.
constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kPrivateFileMode = 0600;

// The Markdown extension in any letter case, after the last dot that does not lead the name.
bool has_markdown_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 3) return false;
  return (name[dot + 1] == 'm' || name[dot + 1] == 'M') && (name[dot + 2] == 'd' || name[dot + 2] == 'D');
}

// `file_name` == `id` + ".md", without building the name.
bool is_markdown_name_of(std::string_view file_name, std::string_view id) {
  return file_name.size() == id.size() + 3 && file_name.starts_with(id) && file_name.ends_with(".md");
}

// The 8-4-4-4-12 form with hex digits of either case, one of the forms UUIDs are read in.
bool is_hyphenated_uuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::optional<std::string> parent_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool longer_than_title_limit(std::string_view title) {
  // Characters of well-formed UTF-8 are its bytes that do not continue a sequence.
  const auto characters = std::count_if(title.begin(), title.end(), [](char c) { return (c & 0xC0) != 0x80; });
  return static_cast<std::size_t>(characters) > kMaxTitleCharacters;
}

LibraryError listing_error(const os::ListError& error, std::string_view listing_step, std::string_view entry_step,
                           const std::string& folder) {
  return io_step_error(error.entry ? entry_step : listing_step, folder, error.error);
}

bool holds_only_utf8(const LibraryIndex& index) {
  const auto valid = [](const std::optional<std::string>& text) { return !text || text::is_valid_utf8(*text); };
  if (!valid(index.active_document_id)) return false;
  if (const auto& m = index.recovery_draft_v1;
      m && !(text::is_valid_utf8(m->source_saved_at) && text::is_valid_utf8(m->document_id)))
    return false;
  return std::all_of(index.documents.begin(), index.documents.end(), [&](const LibraryDocument& d) {
    return text::is_valid_utf8(d.id) && valid(d.project_id) && text::is_valid_utf8(d.title) &&
           text::is_valid_utf8(d.file_name) && valid(d.template_type) && text::is_valid_utf8(d.created_at) &&
           text::is_valid_utf8(d.updated_at) && valid(d.last_opened_at);
  });
}

// The folder after a crash-safe write of `file_name` that left nothing behind: the file is
// there, regular, and its temporary file and backup are gone.
void add_written_file(std::vector<os::FolderEntry>& entries, std::string_view file_name) {
  const std::string temporary = std::string(file_name) + ".tmp";
  const std::string backup = std::string(file_name) + ".bak";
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

LibraryError io_step_error(std::string_view step, const std::string& path, std::string message) {
  return LibraryError::io_step(std::string(step), path, std::move(message));
}

LibraryError io_step_error(std::string_view step, const std::string& path, const os::OsError& error) {
  return io_step_error(step, path, error.text);
}

LibraryStatus check_document_id(std::string_view text) {
  // Every stored id has the hyphenated form: it is recognised without decoding it.
  if (is_hyphenated_uuid(text) || text::parse_uuid(text)) return Unit{};
  return fail(LibraryError::invalid_document_id(std::string(text)));
}

LibraryResult<std::string_view> check_document_title(std::string_view title) {
  const std::string_view trimmed = text::trim_unicode_space(title);
  if (trimmed.empty()) return fail(LibraryError::empty_title());
  if (longer_than_title_limit(trimmed)) return fail(LibraryError::title_too_long());
  return trimmed;
}

std::string within_title_limit(std::string title) {
  if (!longer_than_title_limit(title)) return title;
  return text::shortened(title, kMaxTitleCharacters - 1);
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
      index_path_(root_dir_ + "/index.json"),
      journal_path_(root_dir_ + "/recovery-draft-v1-migration.json"),
      id_generator_(std::move(id_generator)),
      clock_(std::move(clock)),
      fs_(file_system) {}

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
  if (!background_write_.valid()) return;
  BackgroundWrite done = background_write_.get();
  if (done.thrown) {
    poisoned_by_ = std::move(done.thrown);
    known_index_text_.reset();
  } else if (done.status && *done.status && holds_only_utf8(*done.index)) {
    known_index_text_ =
        KnownIndexText{std::move(done.text), std::move(done.index), std::move(done.valid_with_listing)};
  } else {
    known_index_text_.reset();
  }
}

LibraryError LibraryRepository::poisoned_error() const {
  return LibraryError::invalid_index("verrou de stockage indisponible : poisoned lock: an operation failed inside (" +
                                     poisoned_by_.value_or("") + ")");
}

bool LibraryRepository::present(const std::string& path) { return fs_.kind(path).has_value(); }

std::string LibraryRepository::document_path(std::string_view file_name) const {
  return documents_dir_ + "/" + std::string(file_name);
}

LibraryStatus LibraryRepository::atomic_write(const std::string& target, std::string_view bytes) {
  const std::optional<std::string> parent = parent_folder(target);
  if (!parent) return fail(LibraryError::invalid_index("chemin sans dossier parent : " + target));
  // A write into the documents folder sets the listing aside; it comes back, with the
  // written file, only when the write succeeded and left no backup behind.
  std::optional<FolderListing> listing;
  if (*parent == documents_dir_) listing = std::exchange(documents_listing_, std::nullopt);
  if (auto made = fs_.create_folders(*parent, kPrivateFolderMode); !made)
    return fail(io_step_error("cr\u00E9ation du dossier parent", *parent, std::move(made.error())));
  LIBRARY_TRY(recover_interrupted_write(target));

  const std::string temporary = sibling_path(target, ".tmp");
  const std::string backup = sibling_path(target, ".bak");
  // A write that fails takes its own partial temporary away at once (a full disk gets its
  // room back); a removal that fails too leaves it to the next repair.
  const auto failed = [&](LibraryError error) -> LibraryStatus {
    (void)fs_.remove_file(temporary);
    return fail(std::move(error));
  };
  std::optional<LibraryError> unwritten;
  {
    auto file = fs_.create_new_file(temporary, kPrivateFileMode);
    if (!file) return fail(io_step_error("cr\u00E9ation du fichier temporaire", temporary, std::move(file.error())));
    if (auto written = (*file)->append(bytes); !written)
      unwritten = io_step_error("\u00E9criture du fichier temporaire", temporary, std::move(written.error()));
    else if (auto synced = (*file)->sync(); !synced)
      unwritten = io_step_error("synchronisation du fichier temporaire", temporary, std::move(synced.error()));
  }  // closed before it is removed
  if (unwritten) return failed(std::move(*unwritten));
  const bool backed_up = present(target);
  if (backed_up) {
    if (auto moved = fs_.rename_replacing(target, backup); !moved)
      return failed(io_step_error("cr\u00E9ation de la sauvegarde", backup, std::move(moved.error())));
  }
  if (auto replaced = fs_.rename_replacing(temporary, target); !replaced) {
    if (backed_up) (void)fs_.rename_replacing(backup, target);
    return failed(io_step_error("remplacement du fichier final", target, std::move(replaced.error())));
  }
  // The new content is in place whatever the flush answers; callers undo only what an
  // error left unchanged, so a failed flush is not reported.
  (void)fs_.sync_folder(*parent);
  const bool backup_left = backed_up && !fs_.remove_file(backup);
  if (listing && *listing && !backup_left) {
    add_written_file(**listing, std::string_view(target).substr(parent->size() + 1));
    documents_listing_ = std::move(listing);
  }
  return Unit{};
}

LibraryStatus LibraryRepository::recover_interrupted_write(const std::string& target) {
  const std::string temporary = sibling_path(target, ".tmp");
  const std::string backup = sibling_path(target, ".bak");
  if (present(target)) {
    if (present(temporary))
      if (auto removed = fs_.remove_file(temporary); !removed)
        return fail(io_step_error("suppression du temporaire incomplet", temporary, std::move(removed.error())));
    if (present(backup))
      if (auto removed = fs_.remove_file(backup); !removed)
        return fail(io_step_error("suppression de la sauvegarde r\u00E9siduelle", backup, std::move(removed.error())));
    return Unit{};
  }
  if (present(backup))
    if (auto restored = fs_.rename_replacing(backup, target); !restored)
      return fail(io_step_error("restauration de la sauvegarde", target, std::move(restored.error())));
  if (present(temporary))
    if (auto removed = fs_.remove_file(temporary); !removed)
      return fail(io_step_error("suppression du temporaire r\u00E9siduel", temporary, std::move(removed.error())));
  return Unit{};
}

const LibraryRepository::FolderListing& LibraryRepository::documents_listing() {
  if (!documents_listing_) documents_listing_ = fs_.list_folder(documents_dir_);
  return *documents_listing_;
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
    if (name.ends_with(".tmp") || name.ends_with(".bak"))
      targets.insert(document_path(name.substr(0, name.size() - 4)));
  }
  if (targets.empty()) return Unit{};
  // Each target was named by a leftover that its repair removes or renames.
  forget_documents_listing();
  for (const std::string& target : targets) LIBRARY_TRY(recover_interrupted_write(target));
  return Unit{};
}

LibraryResult<LibraryIndex> LibraryRepository::load_library_index() {
  auto loaded = load_shared_index();
  if (!loaded) return fail(std::move(loaded.error()));
  return LibraryIndex(**loaded);
}

LibraryResult<LibraryRepository::SharedIndex> LibraryRepository::load_shared_index() {
  if (auto made = fs_.create_folders(documents_dir_, kPrivateFolderMode); !made)
    return fail(io_step_error("cr\u00E9ation du dossier de documents", documents_dir_, std::move(made.error())));
  LIBRARY_TRY(recover_interrupted_write(index_path_));
  LIBRARY_TRY(recover_interrupted_write(journal_path_));
  LIBRARY_TRY(recover_document_files());

  const bool written_fresh = !present(index_path_);
  if (written_fresh) LIBRARY_TRY(save_library_index(LibraryIndex{}));

  SharedIndex index;
  if (known_index_text_) {
    auto same = fs_.holds_exactly(index_path_, known_index_text_->bytes);
    if (!same) return fail(io_step_error("lecture de l\u2019index", index_path_, std::move(same.error())));
    if (*same) index = known_index_text_->index;
  }
  if (!index) {
    auto bytes = fs_.read_file(index_path_);
    if (!bytes) return fail(io_step_error("lecture de l\u2019index", index_path_, std::move(bytes.error())));
    auto parsed = parse_index_text(std::move(bytes->bytes));
    if (!parsed) return fail(std::move(parsed.error()));
    index = std::move(*parsed);
  }

  LIBRARY_TRY(finish_interrupted_deletions(index->documents));

  if (present(journal_path_)) {
    auto journal_bytes = fs_.read_file(journal_path_);
    if (!journal_bytes)
      return fail(io_step_error("lecture du journal de migration", journal_path_, std::move(journal_bytes.error())));
    auto journal = parse_migration_journal(journal_bytes->bytes);
    if (!journal) return fail(LibraryError::invalid_index(std::move(journal.error())));
    LibraryIndex applied = *index;
    LIBRARY_TRY(apply_migration_journal(applied, *journal));
    LIBRARY_TRY(remove_migration_journal());
    index = std::make_shared<const LibraryIndex>(std::move(applied));
  }
  const FolderListing& listing = documents_listing();
  std::optional<std::string> key = listing_key(listing);
  const bool known = known_index_text_ && known_index_text_->index == index;
  // Nothing that adoption or validation looks at has changed since these records passed.
  if (known && key && known_index_text_->valid_with_listing == key) return index;
  if (!written_fresh) {
    auto adopted = adopt_unlisted_documents(index, listing);
    if (!adopted) return fail(std::move(adopted.error()));
    if (*adopted) return index;  // validated by its save
  }
  LIBRARY_TRY(validate_against_listing(*index, listing));
  if (known) known_index_text_->valid_with_listing = std::move(key);
  return index;
}

LibraryResult<LibraryRepository::SharedIndex> LibraryRepository::parse_index_text(std::string bytes) {
  if (known_index_text_ && known_index_text_->bytes == bytes) return SharedIndex(known_index_text_->index);
  auto index = parse_library_index(bytes);
  if (!index) return fail(LibraryError::invalid_index(std::move(index.error())));
  // A title stored before titles had a limit is cut as it is read: every answer and the
  // next index written then carry it cut.
  for (LibraryDocument& d : index->documents) d.title = within_title_limit(std::move(d.title));
  // Kept as a copy made once the parser's many small allocations are freed: the kept
  // records then sit together instead of holding pages of the parser's freed memory.
  auto kept = std::make_shared<LibraryIndex>(*index);
  known_index_text_ = KnownIndexText{std::move(bytes), kept, std::nullopt};
  return SharedIndex(std::move(kept));
}

LibraryStatus LibraryRepository::save_library_index(LibraryIndex index) {
  const FolderListing& listing = documents_listing();
  LIBRARY_TRY(validate_against_listing(index, listing));
  std::optional<std::string> key = listing_key(listing);
  std::string text = library_index_file_text(index);
  LIBRARY_TRY(atomic_write(index_path_, text));
  // The text reads back as exactly these records unless the writer had to repair a text
  // that was not UTF-8; such an index is left to be parsed from its file.
  if (holds_only_utf8(index))
    known_index_text_ =
        KnownIndexText{std::move(text), std::make_shared<LibraryIndex>(std::move(index)), std::move(key)};
  else
    known_index_text_.reset();
  return Unit{};
}

void LibraryRepository::save_opening_in_background(SharedIndex loaded, std::size_t position, std::string opened_at) {
  // The loaded index was validated moments ago; the opening changes only a last-opening
  // time and names a listed record active, so validating again would answer the same and
  // cost a pass over the library, and the records stay valid with the same listing.
  // Records that only the known text holds change in place and come back with the text
  // written; any others are copied by the write, not before the open answers.
  std::shared_ptr<LibraryIndex> changed;
  std::optional<std::string> listing;
  if (known_index_text_ && known_index_text_->index == loaded && loaded.use_count() == 2) {
    changed = std::move(known_index_text_->index);
    listing = std::move(known_index_text_->valid_with_listing);
    known_index_text_.reset();  // its records no longer match its bytes
    loaded.reset();
  }
  const auto open_in = [position, opened_at = std::move(opened_at)](LibraryIndex& index) {
    LibraryDocument& record = index.documents[position];
    record.last_opened_at = opened_at;
    index.active_document_id = record.id;
  };
  if (changed) open_in(*changed);
  // The write touches only the index and its own temporary and backup files, never the
  // documents folder or this store's members; the lock's next holder joins it first.
  background_write_ = std::async(std::launch::async, [this, loaded = std::move(loaded), changed = std::move(changed),
                                                      listing = std::move(listing), open_in]() mutable {
    BackgroundWrite done;
    try {
      if (!changed) {
        changed = std::make_shared<LibraryIndex>(*loaded);
        open_in(*changed);
      }
      done.text = library_index_file_text(*changed);
      done.status = atomic_write(index_path_, done.text);
    } catch (const std::exception& ex) {
      done.thrown = ex.what();
    } catch (...) {
      done.thrown = "unknown failure";
    }
    done.index = std::move(changed);
    done.valid_with_listing = std::move(listing);
    return done;
  });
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
  for (const os::FolderEntry& entry : *listing)
    if (has_markdown_extension(entry.name) && !file_names.contains(entry.name))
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
LibraryResult<bool> LibraryRepository::adopt_unlisted_documents(SharedIndex& loaded, const FolderListing& listing) {
  if (!listing) return false;  // validation reports the listing's failure
  std::unordered_set<std::string_view> listed;
  listed.reserve(loaded->documents.size());
  for (const LibraryDocument& d : loaded->documents) listed.insert(d.file_name);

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
  LibraryIndex index = *loaded;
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
  auto shared = std::make_shared<const LibraryIndex>(index);
  LIBRARY_TRY(save_library_index(std::move(index)));
  loaded = std::move(shared);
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
