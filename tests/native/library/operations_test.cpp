/*
 * Covers the everyday operations of the library store: create, open, read, save, rename, delete,
 * list and load_active, with the limit on titles. Scripted ids and a stepping clock make ids and
 * dates predictable, so a test can count clock readings to know the expected date. After an
 * operation, the answer is compared with the index and the documents folder, which have to agree
 * even after a failure. Failures are injected through FaultFileSystem, armed for part of a path
 * just before the call under test. An open writes its index after answering, so its effect on disk
 * is checked after a further operation.
 */
#include <gtest/gtest.h>

#include "os/fault_file_system.hpp"
#include "library/records_json.hpp"
#include "library_fixture.hpp"

namespace talvo::test_support {
namespace {

using Kind = LibraryError::Kind;

// Keeps the order of its input, so comparing the ids checks the sorting as well as the contents.
std::vector<std::string> ids_of(const std::vector<LibraryDocument>& documents) {
  std::vector<std::string> ids;
  for (const LibraryDocument& d : documents) ids.push_back(d.id);
  return ids;
}

TEST(LibraryOperationsTest, LibraryOrderIsNewestFirstThenIdByBytes) {
  const auto doc = [](std::string id, std::string updated) {
    return LibraryDocument{.id = std::move(id), .updated_at = std::move(updated)};
  };
  std::vector<LibraryDocument> documents = {
      doc("b", "2026-01-01T00:00:00.000Z"),
      doc("a", "2026-01-01T00:00:00.000Z"),
      doc("c", "2026-01-02T00:00:00.000Z"),
      doc("\u00E9", "2025"),
      doc("z", "2025"),
      doc("za", "2025"),
      doc("x", "2025-"),
  };
  sort_in_library_order(documents);
  EXPECT_EQ(ids_of(documents), (std::vector<std::string>{"c", "a", "b", "x", "z", "za", "\u00E9"}));
}

TEST(LibraryOperationsTest, TiesInTheStoreAreListedByIdAndASaveMovesToTheTop) {
  LibraryFixture lib;
  const std::vector<std::string> ids = {"cccccccc-0000-4000-8000-000000000000", "aaaaaaaa-0000-4000-8000-000000000000",
                                        "bbbbbbbb-0000-4000-8000-000000000000"};
  // A step of 0 gives the three documents the same date, so their order in the list can come from
  // the ids alone.
  lib.store = new_library_repository(lib.data.path(), std::make_unique<ScriptedIds>(ids),
                                     std::make_unique<SteppingClock>(1772701622000, 0), os::posix_file_system());
  for (const char* title : {"C", "A", "B"}) ASSERT_LIBRARY_OK(lib.store->create(title, "x", std::nullopt));
  auto listed = lib.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{ids[1], ids[2], ids[0]}));

  // The new clock starts one second later. The save takes 03.000 and the rename 03.001, so the
  // renamed document leads, the saved one follows and the untouched one is last.
  lib.store = new_library_repository(lib.data.path(), std::make_unique<ScriptedIds>(),
                                     std::make_unique<SteppingClock>(1772701623000), os::posix_file_system());
  ASSERT_LIBRARY_OK(lib.store->save(ids[2], "newer"));
  ASSERT_LIBRARY_OK(lib.store->rename(ids[0], "C"));  // the same title still counts as a change
  listed = lib.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{ids[0], ids[2], ids[1]}));
  EXPECT_EQ(listed->front().updated_at, "2026-03-05T09:07:03.001Z");
}

TEST(LibraryOperationsTest, CreateTrimsTheTitleKeepsTheTemplateAndBecomesActive) {
  LibraryFixture lib;
  // The no-break space is trimmed like an ordinary one, and the ".md" stays part of the title. The
  // file name is built from the id, so a title cannot affect where the document is stored.
  auto created = lib.store->create("\u00A0 Mon roman.md \n", "Texte", std::string("novel"));
  ASSERT_LIBRARY_OK(created);
  EXPECT_EQ(*created, (LibraryDocument{.id = id_n(1),
                                       .title = "Mon roman.md",
                                       .file_name = id_n(1) + ".md",
                                       .template_type = "novel",
                                       .created_at = "2026-03-05T09:07:02.000Z",
                                       .updated_at = "2026-03-05T09:07:02.000Z"}));
  auto active = lib.store->load_active();
  ASSERT_LIBRARY_OK(active);
  ASSERT_TRUE(active->has_value());
  // The first star unwraps the result, the second the optional. The document still equals the one
  // from create(), so loading the active document does not stamp an opening date.
  EXPECT_EQ(**active, (LibraryDocumentPayload{*created, "Texte"}));
}

// Checks that need no index come first and leave the disk as it was.
TEST(LibraryOperationsTest, EarlyChecksTouchNothing) {
  struct Case {
    const char* what;
    // Ids the store will draw, in order; an empty list falls back to numbered ids.
    std::vector<std::string> drawn_ids;
    std::function<LibraryStatus(LibraryRepository&)> run;
    LibraryError error;
  };
  // Drops the value of a result and keeps its error, so operations with different return types fit
  // in one table. delete_document already returns a status and needs no wrapping.
  const auto status = [](auto result) -> LibraryStatus {
    if (!result) return fail(std::move(result.error()));
    return Unit{};
  };
  // Two rows carry two mistakes at once to fix the order of the checks: for create and for rename,
  // the bad id is reported before the blank title. "rename blank" uses a well-formed id that no
  // document has, and the title is still what gets reported, because the index has not been
  // consulted yet.
  const std::vector<Case> cases = {
      {"create with a bad drawn id",
       {"not-an-id"},
       [&](auto& s) { return status(s.create(" ", "c", std::nullopt)); },
       LibraryError::invalid_document_id("not-an-id")},
      {"create blank",
       {},
       [&](auto& s) { return status(s.create(" \t\u2003", "c", std::nullopt)); },
       LibraryError::empty_title()},
      {"open abc", {}, [&](auto& s) { return status(s.open("abc")); }, LibraryError::invalid_document_id("abc")},
      {"read path",
       {},
       [&](auto& s) { return status(s.read("../index.json")); },
       LibraryError::invalid_document_id("../index.json")},
      {"save", {}, [&](auto& s) { return status(s.save("", "c")); }, LibraryError::invalid_document_id("")},
      {"rename bad id first",
       {},
       [&](auto& s) { return status(s.rename("x", " ")); },
       LibraryError::invalid_document_id("x")},
      {"rename blank", {}, [&](auto& s) { return status(s.rename(id_n(1), "  ")); }, LibraryError::empty_title()},
      {"delete", {}, [&](auto& s) { return s.delete_document("x"); }, LibraryError::invalid_document_id("x")},
      {"verify",
       {},
       [&](auto& s) { return status(s.verify_recovery_draft_migration("x", "s")); },
       LibraryError::invalid_document_id("x")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryFixture lib;
    lib.store = new_library_repository(lib.data.path(), std::make_unique<ScriptedIds>(c.drawn_ids),
                                       std::make_unique<SteppingClock>(), os::posix_file_system());
    auto result = c.run(*lib.store);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // The folder is missing afterwards, so the refusal came before the store created or loaded
    // anything.
    EXPECT_FALSE(exists(lib.root()));
  }
}

TEST(LibraryOperationsTest, CreateRefusesAnIdThatIsTaken) {
  // An id can be taken in two ways: by an entry in the index (id 1), or by a document file that
  // just came back from its backup (id 2).
  for (const bool indexed : {true, false}) {
    LibraryFixture lib;
    ASSERT_LIBRARY_OK(lib.store->create("First", "1", std::nullopt));
    lib.store =
        new_library_repository(lib.data.path(), std::make_unique<ScriptedIds>(std::vector{id_n(indexed ? 1 : 2)}),
                               std::make_unique<SteppingClock>(), os::posix_file_system());
    // A backup left by a crash is restored and adopted by the load before the check.
    if (!indexed) write_bytes(lib.document(id_n(2)) + ".bak", "recovered");
    auto created = lib.store->create("Second", "2", std::nullopt);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), LibraryError::duplicate_document_id(id_n(indexed ? 1 : 2)));
    // The existing file keeps its content; a create that wrote its file before checking the id
    // would have replaced it with "2".
    EXPECT_EQ(read_file(lib.document(id_n(indexed ? 1 : 2))), indexed ? "1" : "recovered");
  }
}

TEST(LibraryOperationsTest, OpenReadAndLoadActive) {
  LibraryFixture lib;
  // An empty library is not an error: the result is ok and holds no document.
  auto none = lib.store->load_active();
  ASSERT_LIBRARY_OK(none);
  EXPECT_FALSE(none->has_value());
  ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
  ASSERT_LIBRARY_OK(lib.store->create("B", "b", std::nullopt));

  // Reading differs from opening: it sets no opening date, does not change the active document and
  // leaves the index file as it was.
  const std::string before_read = read_file(lib.index_path());
  auto read = lib.store->read(id_n(1));
  ASSERT_LIBRARY_OK(read);
  EXPECT_EQ(read->content, "a");
  EXPECT_FALSE(read->document.last_opened_at);
  EXPECT_EQ(read_file(lib.index_path()), before_read);

  auto opened = lib.store->open(id_n(1));
  ASSERT_LIBRARY_OK(opened);
  EXPECT_EQ(opened->content, "a");
  // The two creates read the clock at .000 and .001, so the open gets .002. The update date stays
  // at .000, which is why the list below still puts document 2 first.
  EXPECT_EQ(opened->document.last_opened_at, "2026-03-05T09:07:02.002Z");
  EXPECT_EQ(opened->document.updated_at, "2026-03-05T09:07:02.000Z");
  auto listed = lib.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{id_n(2), id_n(1)}));
  EXPECT_EQ(stored_index(lib).active_document_id, id_n(1));
  auto active = lib.store->load_active();
  ASSERT_LIBRARY_OK(active);
  EXPECT_EQ((*active)->document, opened->document);

  // All three have an accepted form, so the answer is "not found" and not "invalid id". The last
  // one is the id of an existing document in braces: ids are matched as exact text, not by the
  // value they stand for.
  for (const std::string& missing :
       {id_n(3), std::string("00000000-0000-4000-8000-00000000000A"), "{" + id_n(1) + "}"}) {
    for (auto result : {lib.store->open(missing), lib.store->read(missing)}) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), LibraryError::document_not_found(missing));
    }
  }
}

TEST(LibraryOperationsTest, SaveChangesContentAndDateOnly) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
  ASSERT_LIBRARY_OK(lib.store->create("B", "b", std::nullopt));
  ASSERT_LIBRARY_OK(lib.store->open(id_n(1)));
  ASSERT_LIBRARY_OK(lib.store->open(id_n(2)));
  // Line endings and accents must reach the file unchanged. The clock was read by two creates and
  // two opens, so the save is dated .004, while the opening date .002 is kept.
  auto saved = lib.store->save(id_n(1), "a2\r\n\u00E9");
  ASSERT_LIBRARY_OK(saved);
  EXPECT_EQ(saved->updated_at, "2026-03-05T09:07:02.004Z");
  EXPECT_EQ(saved->last_opened_at, "2026-03-05T09:07:02.002Z");
  EXPECT_EQ(read_file(lib.document(id_n(1))), "a2\r\n\u00E9");
  const LibraryIndex index = stored_index(lib);
  // Saving a document does not make it active: document 2, opened last, remains so.
  EXPECT_EQ(index.active_document_id, id_n(2));
  EXPECT_EQ(ids_of(index.documents), (std::vector<std::string>{id_n(1), id_n(2)}));

  auto upper = lib.store->save("00000000-0000-4000-8000-00000000000A", "x");
  ASSERT_FALSE(upper.ok());
  EXPECT_EQ(upper.error().kind, Kind::DocumentNotFound);
}

TEST(LibraryOperationsTest, FailedIndexSaves) {
  FaultFileSystem fs(os::posix_file_system());
  LibraryFixture lib(fs);
  ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
  ASSERT_LIBRARY_OK(lib.store->create("B", "b", std::nullopt));
  // Makes the creation of the index's temporary file fail. It is called again before each
  // operation that should meet the failure.
  const auto index_fails = [&] { fs.arm_path(FaultFileSystem::Mode::Fail, "index.json.tmp"); };
  const std::string failure = "cr\u00E9ation du fichier temporaire (" + lib.index_path() + ".tmp): injected failure";

  index_fails();
  auto saved = lib.store->save(id_n(1), "a2");  // the file keeps the new content, the index the old date
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(format_library_error(saved.error()), failure);
  EXPECT_EQ(read_file(lib.document(id_n(1))), "a2");
  // Document 1 still has its old date .000 in the index, behind the .001 of document 2. Had the
  // save been recorded, it would be first.
  auto listed = lib.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{id_n(2), id_n(1)}));

  index_fails();
  auto created = lib.store->create("C", "c", std::nullopt);  // the new file goes again
  ASSERT_FALSE(created.ok());
  EXPECT_FALSE(exists(lib.document(id_n(3))));

  // A delete first renames the file to a ".deleted" marker and then saves the index. When that
  // save fails the rename is undone, so the entry still in the index has its file.
  index_fails();
  auto deleted = lib.store->delete_document(id_n(1));  // the marker gets its name back
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(read_file(lib.document(id_n(1))), "a2");
  EXPECT_FALSE(exists(lib.document(id_n(1)) + ".deleted"));

  // This time the fault hits the removal of the marker, after the index was saved. The call
  // reports an error, yet the document is gone from the library.
  fs.arm_path(FaultFileSystem::Mode::Fail, ".deleted");
  deleted = lib.store->delete_document(id_n(1));  // committed in the index all the same
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(format_library_error(deleted.error()),
            "suppression du document (" + lib.document(id_n(1)) + ".deleted): injected failure");
  listed = lib.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(ids_of(*listed), (std::vector<std::string>{id_n(2)}));
  // The marker left behind is gone after the list() above, and the document did not come back from
  // it.
  EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(2) + ".md"}));
}

// A write that fails leaves the disk as it was: its partial temporary goes at once (a full
// disk gets its room back) and the old files stay.
TEST(LibraryOperationsTest, AFailedWriteTakesItsTemporaryAway) {
  using Change = FaultFileSystem::Change;
  // The fault is chosen by a part of the temporary file's path and by the kind of change that
  // should fail on it.
  struct Case {
    const char* name;
    const char* temporary;
    Change change;
  };
  const Case cases[] = {
      {"index not written", "index.json.tmp", Change::Append},
      {"index not flushed", "index.json.tmp", Change::Sync},
      {"index not swapped in", "index.json.tmp", Change::Rename},
      {"document not written", ".md.tmp", Change::Append},
      {"document not flushed", ".md.tmp", Change::Sync},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultFileSystem fs(os::posix_file_system());
    LibraryFixture lib(fs);
    ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
    const std::string index_before = read_file(lib.index_path());
    // Replaces the default injected error with the one a full disk gives, so the test can check
    // that the system's own reason reaches the error text.
    fs.fail_with(os::OsError{ENOSPC, "No space left on device"});
    fs.arm_path(FaultFileSystem::Mode::Fail, c.temporary, c.change);
    auto saved = lib.store->save(id_n(1), "a new text");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(format_library_error(saved.error()).find("No space left on device"), std::string::npos);
    EXPECT_EQ(names_in(lib.root()), (std::vector<std::string>{"documents", "index.json"}));
    EXPECT_EQ(read_file(lib.index_path()), index_before);
    // The old text survives just when the document's own write failed. In the index cases the
    // document was already replaced before the index save failed, so its content is not compared
    // there.
    if (std::string_view(c.temporary) == ".md.tmp") {
      EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(1) + ".md"}));
      EXPECT_EQ(read_file(lib.document(id_n(1))), "a");
    }
  }
}

// Titles are counted in characters, after trimming; a refused one changes nothing.
TEST(LibraryOperationsTest, TitlesHaveALimit) {
  std::string longest;
  // This character takes two bytes in UTF-8, so the longest title is twice as many bytes as the
  // limit has characters. A limit counted in bytes would refuse it.
  for (std::size_t i = 0; i < kMaxTitleCharacters; ++i) longest += "\u00E9";
  const std::string too_long = longest + "x";
  const std::string refusal = "Le titre du document d\u00E9passe 1000 caract\u00E8res.";

  LibraryFixture lib;
  // Two spaces and a line break take the raw title three characters past the limit; it is accepted
  // because trimming comes first.
  auto created = lib.store->create("  " + longest + "\n", "a", std::nullopt);
  ASSERT_LIBRARY_OK(created);
  EXPECT_EQ(created->title, longest);
  const std::string index_before = read_file(lib.index_path());

  auto refused = lib.store->create(too_long, "b", std::nullopt);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(format_library_error(refused.error()), refusal);
  auto renamed = lib.store->rename(created->id, too_long);
  ASSERT_FALSE(renamed.ok());
  EXPECT_EQ(format_library_error(renamed.error()), refusal);
  EXPECT_EQ(read_file(lib.index_path()), index_before);
  EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(1) + ".md"}));
  // Removing two bytes takes away one whole character, and the "x" replaces it, so the new title
  // is again exactly at the limit. Removing one byte would leave broken UTF-8.
  ASSERT_LIBRARY_OK(lib.store->rename(created->id, "x" + longest.substr(2)));

  // A recovery draft is moved in whatever its name: a name too long is cut, the same way
  // each time, so that moving the same draft again finds it.
  const RecoveryDraftMigrationRequest draft{std::string(5000, 'n'), "draft", "2026-01-01T00:00:00.000Z",
                                            std::nullopt};
  auto migrated = lib.store->migrate_recovery_draft(draft);
  ASSERT_LIBRARY_OK(migrated);
  // The ellipsis counts as a character: one less than the limit is kept from the name, so the cut
  // title is exactly as long as allowed.
  EXPECT_EQ(migrated->document.title, std::string(kMaxTitleCharacters - 1, 'n') + "\u2026");
  // The name sent again has 5000 letters and the stored title is cut, so the name must be cut
  // before they are compared; otherwise the same date with another title would be a conflict.
  auto again = lib.store->migrate_recovery_draft(draft);
  ASSERT_LIBRARY_OK(again);
  EXPECT_FALSE(again->created);
  EXPECT_EQ(again->document.id, migrated->document.id);
}

// An index written before titles had a limit still loads: a longer title is cut as it is
// read, and the next index written keeps it cut.
TEST(LibraryOperationsTest, AStoredTitlePastTheLimitIsCut) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
  std::string index = read_file(lib.index_path());
  const std::string stored = "\"title\": \"A\"";
  // The replacement relies on how the index spells this field, spacing included. If that layout
  // changes, the test stops here and does not call replace() with a position that was not found.
  ASSERT_NE(index.find(stored), std::string::npos);
  index.replace(index.find(stored), stored.size(), "\"title\": \"" + std::string(100000, 'x') + "\"");
  write_bytes(lib.index_path(), index);
  const std::string cut = std::string(kMaxTitleCharacters - 1, 'x') + "\u2026";

  auto listed = lib.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(listed->at(0).title, cut);
  auto active = lib.store->load_active();
  ASSERT_LIBRARY_OK(active);
  EXPECT_EQ((*active)->document.title, cut);
  ASSERT_LIBRARY_OK(lib.store->save(id_n(1), "b"));
  EXPECT_EQ(stored_index(lib).documents.at(0).title, cut);
}

// An open answers before its index reaches the disk; the next operation sees what it wrote,
// and a write that fails or throws leaves the stored index as it was.
TEST(LibraryOperationsTest, OpenWritesTheIndexAfterAnswering) {
  struct Case {
    const char* name;
    FaultFileSystem::Mode mode;
  };
  // The first row injects no fault and shows the normal result that the other two are compared
  // with.
  for (const Case& c : {Case{"written", FaultFileSystem::Mode::None}, Case{"failed", FaultFileSystem::Mode::Fail},
                        Case{"thrown", FaultFileSystem::Mode::Throw}}) {
    SCOPED_TRACE(c.name);
    FaultFileSystem fs(os::posix_file_system());
    LibraryFixture lib(fs);
    ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
    ASSERT_LIBRARY_OK(lib.store->create("B", "b", std::nullopt));
    const std::string before = read_file(lib.index_path());
    fs.arm_path(c.mode, "index.json.tmp");
    auto opened = lib.store->open(id_n(1));
    // The open succeeds in all three cases, because the fault strikes the index write that follows
    // the answer.
    ASSERT_LIBRARY_OK(opened);
    EXPECT_EQ(opened->content, "a");
    EXPECT_EQ(opened->document.last_opened_at, "2026-03-05T09:07:02.002Z");

    // A write that failed is dropped and the list shows the stored index. A write that threw makes
    // this next operation fail instead.
    auto listed = lib.store->list();
    if (c.mode == FaultFileSystem::Mode::Throw) {
      ASSERT_FALSE(listed.ok());
      // Finding the text at position 0 checks the beginning alone; what follows the last colon is
      // left open.
      EXPECT_EQ(format_library_error(listed.error()).rfind(
                    "Index de biblioth\u00E8que invalide : verrou de stockage indisponible : ", 0),
                0u);
      EXPECT_EQ(read_file(lib.index_path()), before);
      continue;
    }
    ASSERT_LIBRARY_OK(listed);
    const bool written = c.mode == FaultFileSystem::Mode::None;
    // Document 1 is last in the list because it has the older update date. Its opening date and
    // the active id are stored together, so both are new or both are old.
    EXPECT_EQ(listed->back().last_opened_at.has_value(), written);
    EXPECT_EQ(stored_index(lib).active_document_id, written ? id_n(1) : id_n(2));
    if (!written) {
      EXPECT_EQ(read_file(lib.index_path()), before);
    }
    EXPECT_EQ(names_in(lib.root()), (std::vector<std::string>{"documents", "index.json"}));
  }
}

TEST(LibraryOperationsTest, DeleteClearsTheActiveDocumentAndTheMigrationRecord) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
  auto migrated = lib.store->migrate_recovery_draft({"Draft.md", "draft", "2026-01-01T00:00:00.000Z", std::nullopt});
  ASSERT_LIBRARY_OK(migrated);
  const std::string draft_id = migrated->document.id;

  ASSERT_LIBRARY_OK(lib.store->delete_document(draft_id));
  LibraryIndex index = stored_index(lib);
  // Deleting the active document leaves no active one; the remaining document is not chosen in its
  // place.
  EXPECT_FALSE(index.active_document_id);
  EXPECT_FALSE(index.recovery_draft_v1);
  auto active = lib.store->load_active();
  ASSERT_LIBRARY_OK(active);
  EXPECT_FALSE(active->has_value());
  EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(1) + ".md"}));

  // With the record cleared along with its document, the same draft counts as new and is created
  // again, not compared with a document that no longer exists.
  auto again = lib.store->migrate_recovery_draft({"Draft.md", "draft", "2026-01-01T00:00:00.000Z", std::nullopt});
  ASSERT_LIBRARY_OK(again);
  EXPECT_TRUE(again->created);

  ASSERT_LIBRARY_OK(lib.store->open(id_n(1)));
  ASSERT_LIBRARY_OK(lib.store->delete_document(again->document.id));  // not the active one
  EXPECT_EQ(stored_index(lib).active_document_id, id_n(1));

  const std::string before = read_file(lib.index_path());
  // The id is well formed but unknown, so the refusal comes from the index lookup. Neither the
  // index nor the documents folder may change.
  auto unknown = lib.store->delete_document(id_n(9));
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error(), LibraryError::document_not_found(id_n(9)));
  EXPECT_EQ(read_file(lib.index_path()), before);
  EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(1) + ".md"}));
}

}  // namespace
}  // namespace talvo::test_support
