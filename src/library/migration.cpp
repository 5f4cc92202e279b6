/*
 * Moves a recovery draft into the library as a document, in a way that can be completed after an
 * interruption. A journal holding the whole move is written first, then applied to the document
 * file and the index, and removed last. Applying it again accepts work already done, so a leftover
 * journal can simply be run once more. The index remembers the source date and document id of the
 * latest move, and that record decides whether a further request is a repeat, outdated or new.
 */
#include "library/library_file.hpp"
#include "library/records_json.hpp"
#include "library/repository.hpp"
#include "library/try.hpp"
#include "os/path.hpp"
#include "text/unicode_space.hpp"
#include "text/utf8.hpp"

namespace talvo {
// The flag in the result is true only when a new document was made. A request already covered by
// the recorded move gets the existing document with false.
LibraryResult<RecoveryDraftMigrationResult> LibraryRepository::migrate_recovery_draft(
    const RecoveryDraftMigrationRequest& request) {
  return locked(Intent::Change, [&]() -> LibraryResult<RecoveryDraftMigrationResult> {
    // Trimming serves only the test here: the date and content are stored with their spaces as
    // given.
    if (text::trim_unicode_space(request.saved_at).empty() || text::trim_unicode_space(request.content).empty())
      return fail(LibraryError::recovery_draft_without_source_date());
    // A name made only of spaces trims to nothing and takes the default title.
    const std::string_view name = text::trim_unicode_space(request.name);
    // A draft is moved in whatever its name: a name too long for a title is cut.
    const std::string title = within_title_limit(std::string(name.empty() ? kRecoveredDraftTitle : name));
    auto index = load_library_index();
    if (!index) return fail(std::move(index.error()));
    if (!index->recovery_draft_v1) return move_recovery_draft(*index, request, title);

    // A copy, so the recorded date and id stay readable while the index's own field is replaced
    // below.
    const RecoveryDraftMigration recorded = *index->recovery_draft_v1;
    const LibraryDocument* record = find_library_document(*index, recorded.document_id);
    // Deleting a document through the repository also clears this record, so a recorded id without
    // a document is an error, not a reason to start again.
    if (!record) return fail(LibraryError::migration_document_missing(recorded.document_id));
    auto content = read_document_content(record->file_name);
    if (!content) return fail(std::move(content.error()));
    // The comparison uses the title after cutting, as the move stored it; with the raw name, an
    // overlong one would never match. A rename or edit of the document since the move also makes
    // this false.
    const bool matches =
        record->title == title && record->template_type == request.template_type && *content == request.content;

    // Dates are compared as text, which follows time only when both have the same format and zone:
    // "2024-05-02" sorts after "2024-05-01".
    const int order = request.saved_at.compare(recorded.source_saved_at);
    if (order == 0) {
      if (!matches) return fail(LibraryError::recovery_draft_conflict(request.saved_at));
      return RecoveryDraftMigrationResult{*record, false};
    }
    if (order < 0) return fail(LibraryError::recovery_draft_older(request.saved_at, recorded.source_saved_at));
    // A newer draft with other data becomes a second document. The earlier one stays listed, and
    // the record then points to the new one.
    if (!matches) return move_recovery_draft(*index, request, title);
    // `record` points into the index, which is moved away by the save, so the document is copied
    // first.
    const LibraryDocument document = *record;
    // Only the date moves forward here. No document file changes, so no journal is needed.
    index->recovery_draft_v1 = RecoveryDraftMigration{request.saved_at, recorded.document_id};
    LIBRARY_TRY(save_library_index(std::move(*index)));
    return RecoveryDraftMigrationResult{document, false};
  });
}

// The draft becomes a document of its own, through the journal.
LibraryResult<RecoveryDraftMigrationResult> LibraryRepository::move_recovery_draft(
    LibraryIndex& index, const RecoveryDraftMigrationRequest& request, const std::string& title) {
  const std::string id = id_generator_->new_document_id();
  LIBRARY_TRY(check_document_id(id));
  const std::string file_name = document_file_name(id);
  // The disk is checked as well as the index, so an unlisted file of that name is not taken over
  // by the new document.
  if (find_library_document(index, id) || documents_.holds(file_name))
    return fail(LibraryError::duplicate_document_id(id));
  const std::string now = clock_->now_timestamp();
  // The journal carries the full record and content, so the move can be finished without the
  // original request.
  const RecoveryDraftMigrationJournal journal{.source_saved_at = request.saved_at,
                                              .document = LibraryDocument{.id = id,
                                                                          .project_id = std::nullopt,
                                                                          .title = title,
                                                                          .file_name = file_name,
                                                                          .template_type = request.template_type,
                                                                          .created_at = now,
                                                                          .updated_at = now,
                                                                          .last_opened_at = std::nullopt},
                                              .content = request.content};
  // The order matters. Until the journal is written nothing has changed; from then until its
  // removal, a failure leaves it in place for `finish_migration_journal` to complete the move.
  LIBRARY_TRY(write_migration_journal(journal));
  LIBRARY_TRY(apply_migration_journal(index, journal));
  LIBRARY_TRY(remove_migration_journal());
  return RecoveryDraftMigrationResult{journal.document, true};
}

// Confirms that a given move is the one recorded and that its document can still be read, changing
// nothing.
LibraryResult<LibraryDocument> LibraryRepository::verify_recovery_draft_migration(std::string_view document_id,
                                                                                  std::string_view source_saved_at) {
  return locked(Intent::Read, [&]() -> LibraryResult<LibraryDocument> {
    LIBRARY_TRY(check_document_id(document_id));
    auto index = load_library_index();
    if (!index) return fail(std::move(index.error()));
    const auto& recorded = index->recovery_draft_v1;
    // Both values must match. Once a newer draft has moved the recorded date forward, asking with
    // the earlier date fails.
    if (!recorded || recorded->document_id != document_id || recorded->source_saved_at != source_saved_at)
      return fail(LibraryError::migration_mismatch(std::string(document_id), std::string(source_saved_at)));
    const LibraryDocument* record = find_library_document(*index, document_id);
    if (!record) return fail(LibraryError::migration_document_missing(std::string(document_id)));
    // The content is read only to prove that it can be; it is neither compared nor returned.
    auto content = read_document_content(record->file_name);
    if (!content) return fail(std::move(content.error()));
    return *record;
  });
}

LibraryStatus LibraryRepository::write_migration_journal(const RecoveryDraftMigrationJournal& journal) {
  auto written = write_library_file(fs_, journal_path_, migration_journal_file_text(journal));
  if (!written) return fail(std::move(written.error()));
  return Unit{};
}

// `index` is changed in memory before it is saved, so after a failed save the caller's object
// already holds the move.
LibraryStatus LibraryRepository::apply_migration_journal(LibraryIndex& index,
                                                         const RecoveryDraftMigrationJournal& journal) {
  // The journal may be one left by an earlier run, so the request's conditions are tested again.
  if (text::trim_unicode_space(journal.source_saved_at).empty() || text::trim_unicode_space(journal.content).empty())
    return fail(LibraryError::recovery_draft_without_source_date());
  const LibraryDocument& document = journal.document;
  LIBRARY_TRY(check_document_id(document.id));
  // A moved draft belongs to no project, and its file name must be the one its id gives, so a
  // journal cannot direct the write to another document's file.
  if (document.project_id || !is_document_file_name_of(document.file_name, document.id) ||
      text::trim_unicode_space(document.title).empty())
    return fail(LibraryError::invalid_index("journal de migration du brouillon incoh\u00E9rent"));

  const std::string path = documents_.path_of(document.file_name);
  // A first run writes the file. A rerun finds it there and goes on only if its bytes equal the
  // journal's; other content is left untouched and reported as a conflict.
  if (!documents_.holds(document.file_name)) {
    LIBRARY_TRY(documents_.write(document.file_name, journal.content));
  } else {
    auto stored = fs_.read_file(path);
    if (!stored) return fail(io_step_error("lecture du document migr\u00E9", path, std::move(stored.error())));
    if (!text::is_valid_utf8(stored->bytes))
      return fail(io_step_error("lecture du document migr\u00E9", path, "stream did not contain valid UTF-8"));
    if (stored->bytes != journal.content) return fail(LibraryError::recovery_draft_conflict(journal.source_saved_at));
  }

  // A rerun may also find the record listed. An identical one is not added twice, while one that
  // differs in any field stops the move.
  if (const LibraryDocument* existing = find_library_document(index, document.id)) {
    if (!(*existing == document)) return fail(LibraryError::duplicate_document_id(document.id));
  } else {
    index.documents.push_back(document);
  }
  index.active_document_id = document.id;
  index.recovery_draft_v1 = RecoveryDraftMigration{journal.source_saved_at, document.id};
  sort_in_library_order(index.documents);
  return save_library_index(index);
}

// The removal is flushed, so that a power cut cannot bring back a journal whose document
// has been changed since.
LibraryStatus LibraryRepository::remove_migration_journal() {
  // An absent journal counts as removed, so this can be called again.
  if (!present(journal_path_)) return Unit{};
  if (auto removed = fs_.remove_file(journal_path_); !removed)
    return fail(io_step_error("suppression du journal de migration", journal_path_, std::move(removed.error())));
  // A failed flush is not reported: the journal is gone, and should it come back, the next
  // load finds its move recorded and only removes it.
  (void)fs_.sync_folder(*os::text_before_last_slash(journal_path_));
  return Unit{};
}

LibraryStatus LibraryRepository::finish_migration_journal(const LibraryIndex& loaded,
                                                          const RecoveryDraftMigrationJournal& journal) {
  const auto& recorded = loaded.recovery_draft_v1;
  // Document and record are saved in one index, so a recorded id shows that the move was
  // completed. Applying it again could then fail: if the user has edited the document since, its
  // bytes no longer equal the journal's.
  if (!recorded || recorded->document_id != journal.document.id) {
    // The work is done on a copy, so `loaded` keeps its old contents.
    LibraryIndex applied = loaded;
    LIBRARY_TRY(apply_migration_journal(applied, journal));  // saves the index
  }
  return remove_migration_journal();
}

}  // namespace talvo
