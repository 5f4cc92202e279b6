/*
 * Exercises the move of a recovery draft into the library. migrate_recovery_draft turns a name, a
 * content and a saved date into the active document and records the date and document id in the
 * index; verify_recovery_draft_migration later checks that pair. A journal file covers an
 * interrupted move: the next operation replays it, leaves it in place when it cannot be applied,
 * or just removes it when the index already records its move. The tests run on a real temporary
 * folder and compare the answers with the index and files on disk.
 */
#include <gtest/gtest.h>

#include "library/records_json.hpp"
#include "os/fault_file_system.hpp"
#include "library_fixture.hpp"

namespace talvo::test_support {
namespace {

using Kind = LibraryError::Kind;

// The three dates are one day apart and share one fixed-width form, so comparing them as text
// gives their order in time: kEarlier, kSavedAt, kLater.
constexpr const char* kSavedAt = "2026-03-01T10:00:00.000Z";
constexpr const char* kEarlier = "2026-02-28T10:00:00.000Z";
constexpr const char* kLater = "2026-03-02T10:00:00.000Z";

// The parameters start with the date and content, which the tests vary most, while the request
// itself is filled in the order name, content, date, template. A call without arguments is the
// reference draft the other cases differ from.
RecoveryDraftMigrationRequest draft(std::string saved_at = kSavedAt, std::string content = "Mon brouillon",
                                    std::string name = "Sans titre.md",
                                    std::optional<std::string> template_type = std::nullopt) {
  return {std::move(name), std::move(content), std::move(saved_at), std::move(template_type)};
}

TEST(LibraryMigrationTest, AFirstDraftBecomesTheActiveDocument) {
  LibraryFixture lib;
  auto moved = lib.store->migrate_recovery_draft(draft());
  ASSERT_LIBRARY_OK(moved);
  // Created and updated dates are equal although the clock steps one millisecond per call, so a
  // single reading must serve both. The file is named after the id; the draft's own name becomes
  // just the title.
  EXPECT_TRUE(moved->created);
  EXPECT_EQ(moved->document, (LibraryDocument{.id = id_n(1),
                                              .title = "Sans titre.md",
                                              .file_name = id_n(1) + ".md",
                                              .created_at = "2026-03-05T09:07:02.000Z",
                                              .updated_at = "2026-03-05T09:07:02.000Z"}));
  const LibraryIndex index = stored_index(lib);
  EXPECT_EQ(index.active_document_id, id_n(1));
  // The record keeps the draft's own saved date, not the time of the move, because later drafts
  // are compared with that date.
  EXPECT_EQ(index.recovery_draft_v1, (RecoveryDraftMigration{kSavedAt, id_n(1)}));
  EXPECT_EQ(read_file(lib.document(id_n(1))), "Mon brouillon");
  EXPECT_FALSE(exists(lib.journal_path()));

  auto verified = lib.store->verify_recovery_draft_migration(id_n(1), kSavedAt);
  ASSERT_LIBRARY_OK(verified);
  EXPECT_EQ(*verified, moved->document);
  // Verification needs both halves of the recorded pair: the right id with another date is
  // refused.
  auto mismatch = lib.store->verify_recovery_draft_migration(id_n(1), kLater);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(format_library_error(mismatch.error()), std::string("La migration \u00AB ") + kLater +
                                                        " \u00BB ne r\u00E9f\u00E9rence pas le document \u00AB " +
                                                        id_n(1) + " \u00BB.");
}

TEST(LibraryMigrationTest, TitlesOfMovedDrafts) {
  // A name is trimmed before it becomes a title, and U+2028 counts as white space too. A name with
  // nothing left gets a fallback title, where create() would refuse a blank one.
  const std::pair<const char*, const char*> cases[] = {
      {"  Notes.txt\n", "Notes.txt"},
      {"", "Brouillon r\u00E9cup\u00E9r\u00E9"},
      {" \u2028\t", "Brouillon r\u00E9cup\u00E9r\u00E9"},
  };
  for (const auto& [name, title] : cases) {
    // Each case needs a fresh library: a second draft with the same date and another name would be
    // refused as a conflict.
    LibraryFixture lib;
    auto moved = lib.store->migrate_recovery_draft(draft(kSavedAt, "x", name));
    ASSERT_LIBRARY_OK(moved);
    EXPECT_EQ(moved->document.title, title);
  }
}

TEST(LibraryMigrationTest, DraftsWithoutDateOrContentAreRefusedBeforeAnyLoad) {
  // Blank content gets the same error as a blank date. White space alone counts as blank for both.
  for (const auto& request : {draft(" \t"), draft(""), draft(kSavedAt, " \n\r\n "), draft(kSavedAt, "")}) {
    LibraryFixture lib;
    auto moved = lib.store->migrate_recovery_draft(request);
    ASSERT_FALSE(moved.ok());
    EXPECT_EQ(moved.error(), LibraryError::recovery_draft_without_source_date());
    // No library folder exists afterwards, so the request was checked before the store set
    // anything up on disk.
    EXPECT_FALSE(exists(lib.root()));
  }
}

// Every outcome once a draft was moved: the recorded draft is {kSavedAt, "Mon brouillon",
// "Sans titre.md", no template}.
TEST(LibraryMigrationTest, OutcomesAgainstTheRecordedMove) {
  struct Case {
    const char* what;
    RecoveryDraftMigrationRequest request;
    std::optional<LibraryError> error;
    bool created;
    const char* recorded_saved_at;
  };
  // The date decides first. An older draft is refused even when it is otherwise identical; an
  // equal date requires the same content, name and template; a later date moves the recorded date
  // forward for the same draft and creates a second document for a different one.
  // "2026-03-01T10:00:00" is a prefix of kSavedAt, so as text it sorts before it and is refused as
  // older.
  const Case cases[] = {
      {"same draft again", draft(), std::nullopt, false, kSavedAt},
      {"same date, other content", draft(kSavedAt, "Autre"), LibraryError::recovery_draft_conflict(kSavedAt), false,
       kSavedAt},
      {"same date, other name", draft(kSavedAt, "Mon brouillon", "Autre.md"),
       LibraryError::recovery_draft_conflict(kSavedAt), false, kSavedAt},
      {"same date, other template", draft(kSavedAt, "Mon brouillon", "Sans titre.md", "poem"),
       LibraryError::recovery_draft_conflict(kSavedAt), false, kSavedAt},
      {"older, same draft", draft(kEarlier), LibraryError::recovery_draft_older(kEarlier, kSavedAt), false, kSavedAt},
      {"older, other draft", draft(kEarlier, "Autre"), LibraryError::recovery_draft_older(kEarlier, kSavedAt), false,
       kSavedAt},
      {"later, same draft", draft(kLater), std::nullopt, false, kLater},
      {"later, other draft", draft(kLater, "Autre"), std::nullopt, true, kLater},
      {"prefix sorts first", draft("2026-03-01T10:00:00"),
       LibraryError::recovery_draft_older("2026-03-01T10:00:00", kSavedAt), false, kSavedAt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFixture lib;
    ASSERT_LIBRARY_OK(lib.store->migrate_recovery_draft(draft()));
    ASSERT_LIBRARY_OK(lib.store->create("Other", "other", std::nullopt));  // the active document now
    const std::string index_before = read_file(lib.index_path());

    auto moved = lib.store->migrate_recovery_draft(c.request);
    const LibraryIndex index = stored_index(lib);
    ASSERT_EQ(index.recovery_draft_v1.has_value(), true);
    EXPECT_EQ(index.recovery_draft_v1->source_saved_at, c.recorded_saved_at);
    if (c.error) {
      ASSERT_FALSE(moved.ok());
      EXPECT_EQ(moved.error(), *c.error);
      // A refusal must leave the index identical byte for byte, which also shows that the record
      // and the active document did not move.
      EXPECT_EQ(read_file(lib.index_path()), index_before);
      continue;
    }
    ASSERT_LIBRARY_OK(moved);
    EXPECT_EQ(moved->created, c.created);
    if (c.created) {
      // The first draft took id 1 and "Other" took id 2, so a document created here draws id 3.
      // The earlier draft's document stays in the library with its content; just the record and
      // the active id move on.
      EXPECT_EQ(moved->document.id, id_n(3));
      EXPECT_EQ(index.documents.size(), 3u);
      EXPECT_EQ(index.active_document_id, id_n(3));
      EXPECT_EQ(index.recovery_draft_v1->document_id, id_n(3));
      EXPECT_EQ(read_file(lib.document(id_n(1))), "Mon brouillon");
    } else {
      // Recognising a draft that was already moved returns its document without making it active
      // again: document 2 stays active.
      EXPECT_EQ(moved->document.id, id_n(1));
      EXPECT_EQ(index.documents.size(), 2u);
      EXPECT_EQ(index.active_document_id, id_n(2));
      // With an unchanged date there is nothing to store, so the index must not change. The
      // "later, same draft" case is left out because its recorded date becomes kLater.
      if (std::string(c.recorded_saved_at) == kSavedAt) {
        EXPECT_EQ(read_file(lib.index_path()), index_before);
      }
    }
    auto verified = lib.store->verify_recovery_draft_migration(moved->document.id, c.request.saved_at);
    EXPECT_TRUE(verified.ok());
  }
}

TEST(LibraryMigrationTest, ARecordWithoutItsDocumentOrContent) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->migrate_recovery_draft(draft()));
  // The byte FF cannot occur in valid UTF-8, so the document's file exists but cannot be read as
  // text. Both moving the draft again and verifying it need that content, and both report the
  // reading step.
  write_bytes(lib.document(id_n(1)), "\xFF");
  auto moved = lib.store->migrate_recovery_draft(draft());
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().first, "lecture du document");
  auto verified = lib.store->verify_recovery_draft_migration(id_n(1), kSavedAt);
  ASSERT_FALSE(verified.ok());
  EXPECT_EQ(verified.error().first, "lecture du document");

  // The id is compared with the record before any document is looked up: id 2 is not in the index
  // and the file of document 1 is unreadable, yet the answer is a mismatch.
  auto other = lib.store->verify_recovery_draft_migration(id_n(2), kSavedAt);
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error(), LibraryError::migration_mismatch(id_n(2), kSavedAt));
}

// Builds a journal that is consistent in itself: the file name is the id plus ".md", the title is
// not blank and the source date is set. Tests of refused journals start from it and spoil one
// field.
RecoveryDraftMigrationJournal journal_for(const std::string& id, std::string content = "Journal") {
  return {kSavedAt,
          LibraryDocument{.id = id,
                          .title = "Sans titre.md",
                          .file_name = id + ".md",
                          .created_at = "2026-03-01T10:00:01.000Z",
                          .updated_at = "2026-03-01T10:00:01.000Z"},
          std::move(content)};
}

TEST(LibraryMigrationTest, APendingJournalIsReplayedBeforeTheOperation) {
  struct Case {
    const char* what;
    bool file_written, record_added;
  };
  // The three places an interrupted move can stop at, in the order of its steps: the document file
  // first, then its entry in the index. Replay has to finish from each of them without doing a
  // step twice.
  const Case cases[] = {
      {"nothing applied yet", false, false}, {"file written", true, false}, {"file and record in place", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFixture lib;
    ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
    const RecoveryDraftMigrationJournal journal = journal_for(id_n(7));
    write_bytes(lib.journal_path(), migration_journal_file_text(journal));
    if (c.file_written) write_bytes(lib.document(id_n(7)), journal.content);
    if (c.record_added) {
      // Just the document's entry is added. The active id and the migration record are still
      // missing, so the replay has to fill them in although the entry is already there.
      LibraryIndex index = stored_index(lib);
      index.documents.push_back(journal.document);
      write_bytes(lib.index_path(), library_index_file_text(index));
    }

    auto listed = lib.store->list();
    ASSERT_LIBRARY_OK(listed);
    // Two entries, not three: an entry already in place is not added again. "A" comes first
    // because its date, 5 March, is newer than the journal's 1 March.
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->front(), (LibraryDocument{.id = id_n(1),
                                                .title = "A",
                                                .file_name = id_n(1) + ".md",
                                                .created_at = "2026-03-05T09:07:02.000Z",
                                                .updated_at = "2026-03-05T09:07:02.000Z"}));
    EXPECT_EQ(listed->back(), journal.document);
    const LibraryIndex index = stored_index(lib);
    EXPECT_EQ(index.active_document_id, id_n(7));
    EXPECT_EQ(index.recovery_draft_v1, (RecoveryDraftMigration{kSavedAt, id_n(7)}));
    EXPECT_EQ(read_file(lib.document(id_n(7))), "Journal");
    EXPECT_FALSE(exists(lib.journal_path()));
  }
}

TEST(LibraryMigrationTest, AJournalThatCannotBeReplayedStays) {
  struct Case {
    const char* what;
    RecoveryDraftMigrationJournal journal;
    std::string file;  // the document file's content; empty: none
    bool conflicting_record;
    LibraryError error;
  };
  // Each spoiled journal differs from a valid one in a single field, so the expected error can
  // come from that field alone.
  auto blank_date = journal_for(id_n(7));
  blank_date.source_saved_at = " ";
  auto bad_id = journal_for(id_n(7));
  bad_id.document.id = "bad";
  auto with_project = journal_for(id_n(7));
  with_project.document.project_id = "p";
  auto other_file = journal_for(id_n(7));
  // Seen from the documents folder this name would land in the library folder itself; the last
  // check of the loop makes sure nothing was written there.
  other_file.document.file_name = "../escape.md";
  auto blank_title = journal_for(id_n(7));
  blank_title.document.title = "\t";
  const std::vector<Case> cases = {
      {"blank date", blank_date, "", false, LibraryError::recovery_draft_without_source_date()},
      {"bad id", bad_id, "", false, LibraryError::invalid_document_id("bad")},
      {"project", with_project, "", false,
       LibraryError::invalid_index("journal de migration du brouillon incoh\u00E9rent")},
      {"file name", other_file, "", false,
       LibraryError::invalid_index("journal de migration du brouillon incoh\u00E9rent")},
      {"title", blank_title, "", false,
       LibraryError::invalid_index("journal de migration du brouillon incoh\u00E9rent")},
      {"other content on disk", journal_for(id_n(7)), "Autre", false, LibraryError::recovery_draft_conflict(kSavedAt)},
      {"conflicting record", journal_for(id_n(7)), "Journal", true, LibraryError::duplicate_document_id(id_n(7))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFixture lib;
    // This first call sets up the library, so that an index exists to be read and changed below.
    ASSERT_LIBRARY_OK(lib.store->list());
    const std::string text = migration_journal_file_text(c.journal);
    write_bytes(lib.journal_path(), text);
    if (!c.file.empty()) write_bytes(lib.document(id_n(7)), c.file);
    if (c.conflicting_record) {
      LibraryIndex index = stored_index(lib);
      // The entry has the journal's id but another title. Replay accepts an entry that equals the
      // journal's document; one that differs is reported as a duplicate id and not overwritten.
      LibraryDocument record = c.journal.document;
      record.title = "Renamed";
      index.documents.push_back(record);
      write_bytes(lib.index_path(), library_index_file_text(index));
    }
    const std::string index_before = read_file(lib.index_path());
    // The second attempt shows that a refusal does not use up the journal: the same error returns
    // until the cause is gone.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto listed = lib.store->list();
      ASSERT_FALSE(listed.ok());
      EXPECT_EQ(listed.error(), c.error);
    }
    EXPECT_EQ(read_file(lib.journal_path()), text);
    EXPECT_EQ(read_file(lib.index_path()), index_before);
    EXPECT_FALSE(exists(lib.data.path() + "/library/escape.md"));
  }
}


// A journal whose move the index records is what a power cut brings back when its removal
// was lost: the move is finished, and the document may have changed since.
TEST(LibraryMigrationTest, AJournalWhoseMoveTheIndexRecordsIsOnlyRemoved) {
  struct Case {
    const char* what;
    std::function<void(LibraryRepository&, const std::string&)> since;
  };
  const Case cases[] = {
      {"edited and renamed",
       [](LibraryRepository& s, const std::string& id) {
         ASSERT_LIBRARY_OK(s.save(id, "Réécrit"));
         ASSERT_LIBRARY_OK(s.rename(id, "Renommé"));
       }},
      {"sent again later", [](LibraryRepository& s, const std::string&) { ASSERT_LIBRARY_OK(s.migrate_recovery_draft(draft(kLater))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFixture lib;
    ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
    auto moved = lib.store->migrate_recovery_draft(draft());
    ASSERT_LIBRARY_OK(moved);
    c.since(*lib.store, moved->document.id);
    // Making "A" active lets the index comparison catch a replay, which would make the draft's
    // document active again.
    ASSERT_LIBRARY_OK(lib.store->open(id_n(1)));
    // open() answers before its index is written. Without this wait, the index read next could be
    // the one from before the open.
    lib.store->finish_background_write();
    const std::string index_before = read_file(lib.index_path());
    const std::string content_before = read_file(lib.document(moved->document.id));
    // The journal holds the document as it was just after the move. Replaying it would clash with
    // the edited content or undo what was done since.
    write_bytes(lib.journal_path(),
                migration_journal_file_text({kSavedAt, moved->document, draft().content}));

    ASSERT_LIBRARY_OK(lib.reopen().list());
    EXPECT_FALSE(exists(lib.journal_path()));
    EXPECT_EQ(read_file(lib.index_path()), index_before);
    EXPECT_EQ(read_file(lib.document(moved->document.id)), content_before);
  }
}

TEST(LibraryMigrationTest, TheJournalsRemovalOutlivesAPowerCut) {
  // Declared before the fixture, so it is destroyed after the store that works through it.
  FaultFileSystem fs(os::posix_file_system());
  LibraryFixture lib(fs);
  ASSERT_LIBRARY_OK(lib.store->migrate_recovery_draft(draft()));
  // The removal must already be durable when the migration returns, since nothing else runs
  // between the two calls.
  fs.crash();
  EXPECT_FALSE(exists(lib.journal_path()));
}

}  // namespace
}  // namespace talvo::test_support
