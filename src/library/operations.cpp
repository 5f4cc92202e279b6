/*
 * Carries out the everyday operations on documents: listing, creating, opening, saving, renaming
 * and deleting. Each takes the repository's lock, loads the index, finds its record and only then
 * touches files. Where both a document file and the index change, the file goes first and the
 * index after it; creation and deletion try to undo the file step when the index cannot be saved.
 * Record pointers lead into the index's vector, so they are used or copied before it is sorted or
 * handed over.
 */
#include "library/repository.hpp"
#include "library/try.hpp"

namespace talvo {
namespace {

// The index may name a new document, or drop a deleted one, only once the documents
// folder's entries are on the disk: else a power cut could leave it naming a missing file.
LibraryStatus flush_documents_folder(DocumentsFolder& documents) {
  if (auto flushed = documents.sync(); !flushed)
    return fail(io_step_error("synchronisation du dossier des documents", documents.path(), std::move(flushed.error())));
  return Unit{};
}

}  // namespace

// The records are copied in listing order, so the result does not depend on the index once the
// lock is released.
LibraryResult<std::vector<LibraryDocument>> LibraryRepository::list() {
  return locked(Intent::Read, [&]() -> LibraryResult<std::vector<LibraryDocument>> {
    auto index = load_index();
    if (!index) return fail(std::move(index.error()));
    std::vector<LibraryDocument> documents;
    documents.reserve((*index)->documents.size());
    for (const LibraryDocument* d : in_library_order((*index)->documents)) documents.push_back(*d);
    return documents;
  });
}

LibraryResult<LibraryRepository::DocumentsInOrder> LibraryRepository::list_in_order() {
  return locked(Intent::Read, [&]() -> LibraryResult<DocumentsInOrder> {
    auto loaded = load_index();
    if (!loaded) return fail(std::move(loaded.error()));
    // Lent past the lock: the records are the index file's, read-only from now on. A
    // library that may not be changed and has no index yet lists an empty one of its own.
    std::shared_ptr<const LibraryIndex> index = *loaded == index_file_.known()
                                                    ? index_file_.share()
                                                    : std::make_shared<const LibraryIndex>(**loaded);
    // The pointers are taken from `index`, not from `*loaded`: in the copied case the two hold
    // their records at different addresses.
    std::vector<const LibraryDocument*> documents = in_library_order(index->documents);
    // The pointers are valid only while the index lives, so the two are returned together. Moving
    // the shared pointer does not move the records.
    return DocumentsInOrder{std::move(index), std::move(documents)};
  });
}

LibraryResult<LibraryDocument> LibraryRepository::create(std::string_view title, std::string_view content,
                                                         const std::optional<std::string>& template_type) {
  return locked(Intent::Change, [&]() -> LibraryResult<LibraryDocument> {
    // The id and title are checked before the index is loaded, so a refused title touches no file.
    const std::string id = id_generator_->new_document_id();
    LIBRARY_TRY(check_document_id(id));
    auto trimmed = check_document_title(title);
    if (!trimmed) return fail(std::move(trimmed.error()));
    auto index = load_library_index();
    if (!index) return fail(std::move(index.error()));

    const std::string file_name = document_file_name(id);
    // An unlisted file of that name also counts as a duplicate, since the write below would
    // otherwise replace it.
    if (find_library_document(*index, id) || documents_.holds(file_name))
      return fail(LibraryError::duplicate_document_id(id));
    const std::string now = clock_->now_timestamp();
    LibraryDocument record{.id = id,
                           .project_id = std::nullopt,
                           .title = std::string(*trimmed),
                           .file_name = file_name,
                           .template_type = template_type,
                           .created_at = now,
                           .updated_at = now,
                           .last_opened_at = std::nullopt};
    LIBRARY_TRY(documents_.write(file_name, content));
    // The record is copied in, because the index is moved away by the save and `record` is still
    // to be returned.
    index->documents.push_back(record);
    index->active_document_id = id;
    sort_in_library_order(index->documents);
    // The write flushed the folder already, but does not report a failed flush.
    LibraryStatus saved = flush_documents_folder(documents_);
    // One status carries the flush and the save, so a failure of either goes through the same
    // undo, and the index is not saved after a failed flush.
    if (saved) saved = save_library_index(std::move(*index));
    // The new file is taken away again so that it does not stay behind unlisted. The outcome of
    // that removal is ignored, and the caller gets the error that came first.
    if (!saved) {
      (void)documents_.remove(file_name);
      return fail(std::move(saved.error()));
    }
    return record;
  });
}

// The steps `open` and `read` share: check the id, load, find the record, read its file.
LibraryResult<LibraryRepository::LoadedDocument> LibraryRepository::load_document(std::string_view document_id) {
  LIBRARY_TRY(check_document_id(document_id));
  auto index = load_index();
  if (!index) return fail(std::move(index.error()));
  const LibraryDocument* record = find_library_document(**index, document_id);
  if (!record) return fail(LibraryError::document_not_found(std::string(document_id)));
  auto content = read_document_content(record->file_name);
  if (!content) return fail(std::move(content.error()));
  // The distance from the start of the vector is the record's position: the third record gives 2.
  // Unlike a pointer, it still finds the record when the index is moved elsewhere, as `open`
  // needs.
  const std::size_t position = static_cast<std::size_t>(record - (*index)->documents.data());
  return LoadedDocument{*index, position, std::move(*content)};
}

// Runs with the Read intent although it records the opening: the index change is handed to a
// background write, and the payload does not report how that write ends.
LibraryResult<LibraryDocumentPayload> LibraryRepository::open(std::string_view document_id) {
  return locked(Intent::Read, [&]() -> LibraryResult<LibraryDocumentPayload> {
    auto loaded = load_document(document_id);
    if (!loaded) return fail(std::move(loaded.error()));
    // The record is copied now, because the index it lies in is taken out of the index file below.
    LibraryDocument opened = loaded->index->documents[loaded->position];
    // A library that may not be changed still opens its documents, recording nothing.
    if (read_only_) return LibraryDocumentPayload{std::move(opened), std::move(loaded->content)};
    // The same time goes into the returned copy and into the index, so the two agree.
    opened.last_opened_at = clock_->now_timestamp();
    // The index was validated moments ago; the opening changes only a last-opening time and
    // names a listed record active, so the records stay valid with the same listing. They
    // are taken out of the index file to be changed, and come back with the text written.
    index_file_.write_in_background(
        index_file_.take(), [position = loaded->position, opened_at = *opened.last_opened_at](LibraryIndex& index) {
          // The position still fits, since the list has not been added to or sorted since it was
          // loaded. Position and time are captured by value, so nothing here depends on the locals
          // of `open`.
          LibraryDocument& record = index.documents[position];
          record.last_opened_at = opened_at;
          index.active_document_id = record.id;
        });
    return LibraryDocumentPayload{std::move(opened), std::move(loaded->content)};
  });
}

// Unlike `open`, this records no opening time and leaves the active document as it was.
LibraryResult<LibraryDocumentPayload> LibraryRepository::read(std::string_view document_id) {
  return locked(Intent::Read, [&]() -> LibraryResult<LibraryDocumentPayload> {
    auto loaded = load_document(document_id);
    if (!loaded) return fail(std::move(loaded.error()));
    return LibraryDocumentPayload{loaded->index->documents[loaded->position], std::move(loaded->content)};
  });
}

LibraryResult<LibraryDocument> LibraryRepository::save(std::string_view document_id, std::string_view content) {
  return locked(Intent::Change, [&]() -> LibraryResult<LibraryDocument> {
    LIBRARY_TRY(check_document_id(document_id));
    auto index = load_library_index();
    if (!index) return fail(std::move(index.error()));
    LibraryDocument* record = find_library_document(*index, document_id);
    if (!record) return fail(LibraryError::document_not_found(std::string(document_id)));
    // The content is written before the index. If saving the index then fails, the error is
    // returned with the new content already in the file.
    LIBRARY_TRY(documents_.write(record->file_name, content));
    record->updated_at = clock_->now_timestamp();
    sort_in_library_order(index->documents);
    // Sorting moves records about, so `record` may now point at another document and the id is
    // looked up again. It was found above, so the lookup cannot come back empty. The copy is made
    // before the index is moved away.
    LibraryDocument saved = *find_library_document(*index, document_id);
    LIBRARY_TRY(save_library_index(std::move(*index)));
    return saved;
  });
}

LibraryResult<LibraryDocument> LibraryRepository::rename(std::string_view document_id, std::string_view title) {
  return locked(Intent::Change, [&]() -> LibraryResult<LibraryDocument> {
    LIBRARY_TRY(check_document_id(document_id));
    auto trimmed = check_document_title(title);
    if (!trimmed) return fail(std::move(trimmed.error()));
    auto index = load_library_index();
    if (!index) return fail(std::move(index.error()));
    LibraryDocument* record = find_library_document(*index, document_id);
    if (!record) return fail(LibraryError::document_not_found(std::string(document_id)));
    // Only the record changes: the file is named after the id, so a new title leaves it where it
    // is.
    record->title = std::string(*trimmed);
    record->updated_at = clock_->now_timestamp();
    sort_in_library_order(index->documents);
    // Looked up again after the sort for the same reason as in `save`, and copied before the index
    // goes.
    LibraryDocument renamed = *find_library_document(*index, document_id);
    LIBRARY_TRY(save_library_index(std::move(*index)));
    return renamed;
  });
}

// Deletes in steps that can be taken back: the file is renamed to a marker, the folder flushed,
// the index saved without the record, and the marker removed last. Until the index is saved, the
// content still exists and can get its name back.
LibraryStatus LibraryRepository::delete_document(std::string_view document_id) {
  return locked(Intent::Change, [&]() -> LibraryStatus {
    LIBRARY_TRY(check_document_id(document_id));
    auto index = load_library_index();
    if (!index) return fail(std::move(index.error()));
    const LibraryDocument* record = find_library_document(*index, document_id);
    if (!record) return fail(LibraryError::document_not_found(std::string(document_id)));

    // Copied, because erasing the record below destroys its own string, and the name is needed
    // afterwards to undo the rename.
    const std::string file_name = record->file_name;
    const std::string marker = file_name + std::string(kDeletionMarkerSuffix);
    // A marker may remain from an earlier deletion that did not reach its last step. It is cleared
    // first, and a failure to do so stops the deletion before the document is touched.
    if (documents_.holds(marker))
      if (auto removed = documents_.remove(marker); !removed)
        return fail(io_step_error("nettoyage du marqueur de suppression", documents_.path_of(marker),
                                  std::move(removed.error())));
    if (auto moved = documents_.rename_replacing(file_name, marker); !moved)
      return fail(io_step_error("pr\u00E9paration de la suppression", documents_.path_of(file_name),
                                std::move(moved.error())));
    // The index still lists the document here, so its file gets its name back before the error is
    // returned.
    if (auto flushed = flush_documents_folder(documents_); !flushed) {
      (void)documents_.rename_replacing(marker, file_name);
      return flushed;
    }

    // The pointer difference gives the place to erase: a record at position 2 of 5 erases `begin()
    // + 2`, and the later ones move up. `record` must not be used after this.
    index->documents.erase(index->documents.begin() + (record - index->documents.data()));
    // No other document takes its place; `load_active` then answers with an empty value.
    if (index->active_document_id == document_id) index->active_document_id.reset();
    // Without this, a later draft migration would find a recorded id with no document and fail;
    // with it cleared, the draft is moved in as if for the first time.
    if (index->recovery_draft_v1 && index->recovery_draft_v1->document_id == document_id)
      index->recovery_draft_v1.reset();
    // The rename is undone so that the listed document has its file again. The result of the undo
    // is ignored in favour of the save's error.
    if (auto saved = save_library_index(std::move(*index)); !saved) {
      (void)documents_.rename_replacing(marker, file_name);
      return fail(std::move(saved.error()));
    }
    // The index no longer lists the document by now, so an error here means that only the marker
    // file remains.
    if (auto removed = documents_.remove(marker); !removed)
      return fail(io_step_error("suppression du document", documents_.path_of(marker), std::move(removed.error())));
    return Unit{};
  });
}

LibraryResult<std::optional<LibraryDocumentPayload>> LibraryRepository::load_active() {
  return locked(Intent::Read, [&]() -> LibraryResult<std::optional<LibraryDocumentPayload>> {
    auto loaded = load_index();
    if (!loaded) return fail(std::move(loaded.error()));
    const LibraryIndex& index = **loaded;
    // Having no active document is a normal state, answered with success and an empty value.
    if (!index.active_document_id) return std::optional<LibraryDocumentPayload>();
    const LibraryDocument* record = find_library_document(index, *index.active_document_id);
    // An active id that matches no record is an error, unlike having no active id.
    if (!record) return fail(LibraryError::active_document_missing(*index.active_document_id));
    auto content = read_document_content(record->file_name);
    if (!content) return fail(std::move(content.error()));
    return std::optional<LibraryDocumentPayload>(LibraryDocumentPayload{*record, std::move(*content)});
  });
}

}  // namespace talvo
