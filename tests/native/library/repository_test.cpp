/*
 * Runs the library store against real temporary folders and checks both what it answers and what
 * it leaves on the disk. A typical test creates documents, plants or moves files behind the
 * store's back, then calls an operation, whose load has to repair, adopt or refuse what it finds.
 * Ids and times come from scripted sources, so id_n(1) is the first document a fixture creates and
 * whole files can be compared byte for byte. Tables of cases build a new fixture for each row,
 * because a repair or an adoption changes the folder for whatever runs next. Failures are compared
 * as whole errors where the path or id matters, and by kind plus message text elsewhere.
 */
#include "library/repository.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "os/fault_file_system.hpp"
#include "library/records_json.hpp"
#include "library_fixture.hpp"

namespace talvo::test_support {
namespace {

using Kind = LibraryError::Kind;

TEST(LibraryStoreTest, CreatingTheStoreTouchesNoDisk) {
  TempFolder data;
  const std::string missing = data.path() + "/not-yet";
  // (skip)
  auto store = new_library_repository(missing, std::make_unique<ScriptedIds>(), std::make_unique<SteppingClock>(),
                                      os::posix_file_system());
  EXPECT_FALSE(exists(missing));
}

// A read-only call on a missing folder already builds everything: both folder levels, the
// documents folder and an index file. The exact name lists also show that writing the index leaves
// no temporary or backup file beside it.
TEST(LibraryStoreTest, FirstOperationCreatesPrivateFoldersAndTheEmptyIndex) {
  TempFolder data;
  const std::string folder = data.path() + "/os.orvane.talvo";
  const std::string library = folder + "/library";
  auto store = new_library_repository(folder, std::make_unique<ScriptedIds>(), std::make_unique<SteppingClock>(),
                                      os::posix_file_system());
  auto listed = store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(read_file(library + "/index.json"), library_index_file_text(LibraryIndex{}));
  EXPECT_EQ(names_in(folder), (std::vector<std::string>{"library"}));
  EXPECT_EQ(names_in(library), (std::vector<std::string>{"documents", "index.json"}));
  // Folders are private to their owner (0700) and the index is readable and writable by the owner
  // alone (0600). A change in how files are created has to keep these modes, for the folders above
  // the library too.
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(library), 0700u);
  EXPECT_EQ(mode_of(library + "/documents"), 0700u);
  EXPECT_EQ(mode_of(library + "/index.json"), 0600u);
}

TEST(LibraryStoreTest, CreateWritesExactlyTheseBytes) {
  LibraryFixture lib;
  // The title is trimmed at both ends, so "  Mon roman.md \t" is stored as "Mon roman.md", with
  // its inner space and its ".md" kept. The content is not trimmed or escaped: its newline, tab
  // and quotes reach the file as they are.
  auto created = lib.store->create("  Mon roman.md \t", "Il \u00E9tait une fois\n\t\"fin\"", std::nullopt);
  ASSERT_LIBRARY_OK(created);
  const std::string id = id_n(1);
  EXPECT_EQ(read_file(lib.document(id)), "Il \u00E9tait une fois\n\t\"fin\"");
  // The order of keys, the indentation and the final newline are part of the format. The file is
  // named after the id and not the title, creation makes the document active yet leaves
  // lastOpenedAt null, and createdAt equals updatedAt.
  EXPECT_EQ(read_file(lib.index_path()),
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"activeDocumentId\": \"" +
                id +
                "\",\n"
                "  \"migrations\": {\n"
                "    \"recoveryDraftV1\": null\n"
                "  },\n"
                "  \"documents\": [\n"
                "    {\n"
                "      \"id\": \"" +
                id +
                "\",\n"
                "      \"projectId\": null,\n"
                "      \"title\": \"Mon roman.md\",\n"
                "      \"fileName\": \"" +
                id +
                ".md\",\n"
                "      \"templateType\": null,\n"
                "      \"createdAt\": \"2026-03-05T09:07:02.000Z\",\n"
                "      \"updatedAt\": \"2026-03-05T09:07:02.000Z\",\n"
                "      \"lastOpenedAt\": null\n"
                "    }\n"
                "  ]\n"
                "}\n");
  EXPECT_EQ(mode_of(lib.document(id)), 0600u);
  EXPECT_EQ(names_in(lib.root()), (std::vector<std::string>{"documents", "index.json"}));
  EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id + ".md"}));
}

// One document file in each state an interrupted write can leave.
TEST(LibraryStoreTest, RepairOfADocumentFile) {
  // The three flags say which of the document file, its ".tmp" and its ".bak" exist when the load
  // starts.
  struct Case {
    bool target, temporary, backup;
    std::optional<std::string> content;  // nothing: the load fails with MissingDocumentFile
  };
  // The document file wins whenever it exists, then the backup. A temporary file may be half
  // written, so it is not used even when it is all that remains: the row false, true, false ends
  // in an error, while false, true, true reads "backup".
  const Case cases[] = {
      {true, false, false, "target"},     {true, true, false, "target"},  {true, false, true, "target"},
      {true, true, true, "target"},       {false, false, true, "backup"}, {false, true, true, "backup"},
      {false, true, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.target << c.temporary << c.backup);
    LibraryFixture lib;
    // Each possible source holds a different text, so the content read back tells which file the
    // repair chose.
    ASSERT_LIBRARY_OK(lib.store->create("Doc", "target", std::nullopt));
    const std::string path = lib.document(id_n(1));
    if (!c.target) std::filesystem::remove(path);
    if (c.temporary) write_bytes(path + ".tmp", "half-writ");
    if (c.backup) write_bytes(path + ".bak", "backup");

    auto read = lib.store->read(id_n(1));
    if (c.content) {
      ASSERT_LIBRARY_OK(read);
      EXPECT_EQ(read->content, *c.content);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), LibraryError::missing_document_file(id_n(1), path));
    }
    // The leftovers have to be gone in every row, the failing one included, so that a later load
    // does not judge them again.
    EXPECT_FALSE(exists(path + ".tmp"));
    EXPECT_FALSE(exists(path + ".bak"));
  }
}

TEST(LibraryStoreTest, RepairOfTheIndex) {
  struct Case {
    bool target, temporary, backup;
    bool lists_document;  // after the repair
  };
  // The same precedence as for a document file. The row without any index or backup is left out
  // here because a document without an index is an error, which the next test covers.
  const Case cases[] = {
      {true, true, true, true},
      {false, false, true, true},  // the backup becomes index.json
      {false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.target << c.temporary << c.backup);
    LibraryFixture lib;
    ASSERT_LIBRARY_OK(lib.store->create("Doc", "text", std::nullopt));
    const std::string index = read_file(lib.index_path());
    // Without a target, the real index is moved to ".bak", so the repaired file must hold the very
    // same bytes. With a target, the backup is unparsable text, and a repair that preferred it
    // would make the list below fail.
    if (!c.target)
      std::filesystem::rename(lib.index_path(), lib.index_path() + ".bak");
    else if (c.backup)
      write_bytes(lib.index_path() + ".bak", "{ stale");
    if (c.temporary) write_bytes(lib.index_path() + ".tmp", "{ half");

    auto listed = lib.store->list();
    ASSERT_LIBRARY_OK(listed);
    EXPECT_EQ(listed->size(), 1u);
    EXPECT_EQ(read_file(lib.index_path()), index);
    EXPECT_EQ(names_in(lib.root()), (std::vector<std::string>{"documents", "index.json"}));
  }
}

TEST(LibraryStoreTest, MarkdownFilesWithoutAnIndexAreNeverOverwritten) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("Doc", "text", std::nullopt));
  std::filesystem::remove(lib.index_path());
  write_bytes(lib.index_path() + ".tmp", "{");  // a temporary file alone is not promoted
  // The second attempt has to meet the same state as the first. Had the first one written an empty
  // index before refusing, the document would no longer be listed anywhere and the second attempt
  // would judge a different folder.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto listed = lib.store->list();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), LibraryError::orphan_markdown_file(lib.document(id_n(1))));
    EXPECT_FALSE(exists(lib.index_path()));
  }
  EXPECT_EQ(read_file(lib.document(id_n(1))), "text");
}

TEST(LibraryStoreTest, InterruptedDeletionsAreFinished) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("Kept", "kept", std::nullopt));
  const std::string kept = lib.document(id_n(1));
  // A ".deleted" marker is settled by the index. Document 1 is still listed, so its marker is
  // renamed back over the stale file and "kept" is read. Document 9 is not listed, so its marker
  // is removed, and so is the marker with no name before the suffix.
  std::filesystem::rename(kept, kept + ".deleted");
  write_bytes(kept, "stale");  // replaced by the marker
  write_bytes(lib.document(id_n(9)) + ".deleted", "gone");
  write_bytes(lib.documents() + "/.deleted", "nameless");

  auto read = lib.store->read(id_n(1));
  ASSERT_LIBRARY_OK(read);
  EXPECT_EQ(read->content, "kept");
  EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(1) + ".md"}));
}

TEST(LibraryStoreTest, UnlistedMarkdownFiles) {
  const std::string fresh = "7c0b6a52-3f1e-4d2a-9b8c-5e4f3a2b1c0d";
  struct Case {
    std::string name;
    bool folder;
    bool adopted;  // otherwise an orphan, unless ignored
    bool ignored;
  };
  // Adoption asks for a regular file whose name is a lowercase, hyphenated id followed by exactly
  // ".md". Any other name with that extension, in whatever case, is an orphan that stops the load,
  // and so is a folder bearing such a name. A bare ".md" and other extensions are passed over.
  const Case cases[] = {
      {fresh + ".md", false, true, false},
      {"notes.MD", false, false, false},
      {"notes.md", false, false, false},
      {"7C0B6A52-3F1E-4D2A-9B8C-5E4F3A2B1C0D.md", false, false, false},
      {"7c0b6a523f1e4d2a9b8c5e4f3a2b1c0d.md", false, false, false},
      {fresh + ".MD", false, false, false},
      {fresh + ".md", true, false, false},
      {"x.Md", true, false, false},
      {".md", false, false, true},
      {"notes.txt", false, false, true},
      {"notes.md.txt", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LibraryFixture lib;
    ASSERT_LIBRARY_OK(lib.store->create("Doc", "text", std::nullopt));
    const std::string path = lib.documents() + "/" + c.name;
    if (c.folder)
      std::filesystem::create_directory(path);
    else
      write_bytes(path, "crashed");

    auto listed = lib.store->list();
    if (c.ignored) {
      ASSERT_LIBRARY_OK(listed);
      EXPECT_EQ(listed->size(), 1u);
    } else if (c.adopted) {
      ASSERT_LIBRARY_OK(listed);
      ASSERT_EQ(listed->size(), 2u);
      const LibraryDocument& adopted = listed->front();
      // The title is a fixed text, since the file holds nothing but content. Both times are taken
      // at the adoption, one millisecond after the .000 of the document created before, and the
      // adopted document is listed first.
      EXPECT_EQ(adopted, (LibraryDocument{.id = fresh,
                                          .title = "Brouillon r\u00E9cup\u00E9r\u00E9",
                                          .file_name = fresh + ".md",
                                          .created_at = "2026-03-05T09:07:02.001Z",
                                          .updated_at = "2026-03-05T09:07:02.001Z"}));
      // Adoption must not change which document is active: the one created before stays so.
      auto active = lib.store->load_active();
      ASSERT_LIBRARY_OK(active);
      EXPECT_EQ((*active)->document.id, id_n(1));
      auto again = lib.reopen().list();  // recorded, not adopted anew
      ASSERT_LIBRARY_OK(again);
      EXPECT_EQ(*again, *listed);
    } else {
      ASSERT_FALSE(listed.ok());
      EXPECT_EQ(listed.error(), LibraryError::orphan_markdown_file(path));
    }
  }
}

// A repair renames leftovers into Markdown files: the orphan check and the adoption that
// follow, in the load and in the operation's own index save, must judge the folder as the
// repair left it.
TEST(LibraryStoreTest, RepairedLeftoversAreJudgedAfterTheRepair) {
  const std::string fresh = "7c0b6a52-3f1e-4d2a-9b8c-5e4f3a2b1c0d";
  struct Case {
    std::string leftover;  // in the documents folder
    std::string restored;
    std::size_t documents;  // listed afterwards; 0: the restored file is an orphan
  };
  // In the first row, the repair turns notes.md.bak into notes.md, which is not named by an id, so
  // the load fails. In the second, the restored name is an id and joins the created document,
  // making two. In the third, the index lists the file already, so the count stays at one.
  const Case cases[] = {
      {"notes.md.bak", "notes.md", 0},
      {fresh + ".md.bak", fresh + ".md", 2},  // adopted
      {id_n(1) + ".md.deleted", id_n(1) + ".md", 1},  // the document's own file, moved away
  };
  // One operation that has no change of its own to record, and one that saves the index again
  // after the load. The second would lose an adoption if it wrote records gathered before the
  // repair.
  const std::function<bool(LibraryRepository&)> operations[] = {
      [](LibraryRepository& s) { return s.list().ok(); },
      [](LibraryRepository& s) { return s.save(id_n(1), "saved").ok(); },
  };
  for (const Case& c : cases) {
    for (std::size_t op = 0; op < std::size(operations); ++op) {
      SCOPED_TRACE(::testing::Message() << c.leftover << " op " << op);
      LibraryFixture lib;
      ASSERT_LIBRARY_OK(lib.store->create("Doc", "text", std::nullopt));
      // The created file has to go first, so that the marker is the only copy and the repair must
      // bring it back.
      if (c.restored == id_n(1) + ".md") std::filesystem::remove(lib.document(id_n(1)));
      write_bytes(lib.documents() + "/" + c.leftover, "crashed");

      EXPECT_EQ(operations[op](*lib.store), c.documents != 0);
      // The index is read before the next list, because that list would adopt the file by itself
      // and hide an operation that forgot to record it.
      EXPECT_EQ(read_file(lib.index_path()).find(fresh) != std::string::npos, c.documents == 2);  // by this operation
      auto listed = lib.store->list();
      if (c.documents != 0) {
        ASSERT_LIBRARY_OK(listed);
        EXPECT_EQ(listed->size(), c.documents);
      } else {
        ASSERT_FALSE(listed.ok());
        EXPECT_EQ(listed.error(), LibraryError::orphan_markdown_file(lib.documents() + "/" + c.restored));
      }
    }
  }
}

// The same name that is adopted beside an existing index is an orphan when there is none. The
// refusal must also come before an index is written, or the next load would find one and adopt the
// file.
TEST(LibraryStoreTest, NoAdoptionIntoAFreshIndex) {
  LibraryFixture lib;
  const std::string path = lib.document("7c0b6a52-3f1e-4d2a-9b8c-5e4f3a2b1c0d");
  write_bytes(path, "before any index");
  auto listed = lib.store->list();
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), LibraryError::orphan_markdown_file(path));
  EXPECT_FALSE(exists(lib.index_path()));
}

// The store reuses the records of the index text it last read or wrote only while the
// file holds exactly that text.
TEST(LibraryStoreTest, AnIndexChangedBetweenOperationsIsReadAfresh) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("Premier", "un", std::nullopt));
  // The accent, tab and quotes make escaping matter: the records kept in memory and those parsed
  // back from the file must agree on this title.
  ASSERT_LIBRARY_OK(lib.store->create("Second \u00E9\t\"x\"", "deux", std::nullopt));
  const std::string written = read_file(lib.index_path());
  const auto titles = [&]() -> std::vector<std::string> {
    auto listed = lib.store->list();
    // A failed list becomes a single element holding the error text, so a comparison shows the
    // reason instead of reading a value that is not there.
    if (!listed.ok()) return {format_library_error(listed.error())};
    std::vector<std::string> out;
    for (const LibraryDocument& d : *listed) out.push_back(d.title);
    return out;
  };
  const std::vector<std::string> first = titles();
  EXPECT_EQ(first, (std::vector<std::string>{"Second \u00E9\t\"x\"", "Premier"}));

  std::string renamed = written;
  renamed.replace(renamed.find("Premier"), 7, "Autre!!");  // same length: only the bytes tell
  write_bytes(lib.index_path(), renamed);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Second \u00E9\t\"x\"", "Autre!!"}));

  // The index ends with the closing bracket, a newline, the closing brace and a newline. Cutting
  // four bytes removes them all, so the text no longer parses, and records kept from the earlier
  // read must not hide that.
  write_bytes(lib.index_path(), written.substr(0, written.size() - 4));
  auto broken = lib.store->list();
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind, Kind::InvalidIndex);

  // Restoring the bytes is enough to recover: a failed read must not stick to the store.
  write_bytes(lib.index_path(), written);
  EXPECT_EQ(titles(), first);
  // What this store wrote reads the same in a store that never saw it.
  auto saved = lib.store->save(id_n(1), "un bis");
  ASSERT_LIBRARY_OK(saved);
  auto here = lib.store->list();
  // The reopened store has to parse the file, while the first may answer from what it kept after
  // the save. Equal lists show that both paths give the same records.
  auto fresh = lib.reopen().list();
  ASSERT_LIBRARY_OK(here);
  ASSERT_LIBRARY_OK(fresh);
  EXPECT_EQ(*here, *fresh);
}

// A store that has just loaded, opened or saved takes the records it knows when the folder
// is as it was; any change to the documents folder behind its back is still judged.
TEST(LibraryStoreTest, AFolderChangedBetweenOperationsIsJudgedAfresh) {
  const std::string fresh = "7c0b6a52-3f1e-4d2a-9b8c-5e4f3a2b1c0d";
  using Step = std::function<bool(LibraryRepository&)>;
  const std::pair<const char*, Step> warm_ups[] = {
      {"list", [](LibraryRepository& s) { return s.list().ok(); }},
      {"open", [](LibraryRepository& s) { return s.open(id_n(1)).ok() && s.open(id_n(2)).ok(); }},
      {"save", [](LibraryRepository& s) { return s.save(id_n(2), "deux bis").ok(); }},
  };
  struct Change {
    const char* name;
    std::function<void(const LibraryFixture&)> make;
    std::function<LibraryError(const LibraryFixture&)> error;  // null: the document is adopted
  };
  const Change changes[] = {
      {"document removed", [](const LibraryFixture& lib) { std::filesystem::remove(lib.document(id_n(2))); },
       [](const LibraryFixture& lib) { return LibraryError::missing_document_file(id_n(2), lib.document(id_n(2))); }},
      {"document replaced by a folder",
       [](const LibraryFixture& lib) {
         // The name is still in the folder after this swap, so comparing names alone would miss
         // it. The entry must also be a regular file.
         std::filesystem::remove(lib.document(id_n(2)));
         std::filesystem::create_directory(lib.document(id_n(2)));
       },
       [](const LibraryFixture& lib) { return LibraryError::missing_document_file(id_n(2), lib.document(id_n(2))); }},
      {"orphan added", [](const LibraryFixture& lib) { write_bytes(lib.documents() + "/notes.md", "x"); },
       [](const LibraryFixture& lib) { return LibraryError::orphan_markdown_file(lib.documents() + "/notes.md"); }},
      {"crashed create left a file", [&](const LibraryFixture& lib) { write_bytes(lib.document(fresh), "x"); },
       nullptr},
  };
  for (const auto& [warm_name, warm_up] : warm_ups) {
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(warm_name) + ", " + change.name);
      LibraryFixture lib;
      ASSERT_LIBRARY_OK(lib.store->create("Un", "un", std::nullopt));
      ASSERT_LIBRARY_OK(lib.store->create("Deux", "deux", std::nullopt));
      ASSERT_TRUE(warm_up(*lib.store));
      ASSERT_LIBRARY_OK(lib.store->open(id_n(1)));  // the same folder again: nothing to report
      lib.store->finish_background_write();
      change.make(lib);
      // Document 1 is opened although each change concerns document 2 or an unlisted file. The
      // whole folder is judged, not just the file being opened.
      auto opened = lib.store->open(id_n(1));
      if (change.error) {
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), change.error(lib));
      } else {
        ASSERT_LIBRARY_OK(opened);
        auto listed = lib.store->list();
        ASSERT_LIBRARY_OK(listed);
        EXPECT_EQ(listed->size(), 3u);
        EXPECT_EQ(listed->front().id, fresh);
      }
    }
  }
}

// An index naming one document whose file exists, with one field replaced.
std::string index_text(const std::string& document_fields, const std::string& top = "") {
  // The text in top goes right after the version and must bring its own leading comma, such as one
  // followed by an activeDocumentId member. Optional members are left out, which the parser
  // accepts.
  return R"({"schemaVersion":1)" + top + R"(,"migrations":{},"documents":[{)" + document_fields + "}]}";
}

std::string fields(const std::string& id, const std::string& title = "T", const std::string& file_name = "",
                   const std::string& extra = "") {
  // Values are pasted in without escaping, so callers pass JSON text: a backslash and a t in the
  // title argument become a tab once parsed. An empty file_name stands for the id plus ".md", the
  // one name that passes validation, and extra needs a leading comma.
  return R"("id":")" + id + R"(","title":")" + title + R"(","fileName":")" +
         (file_name.empty() ? id + ".md" : file_name) + R"(","createdAt":"c","updatedAt":"u")" + extra;
}

TEST(LibraryStoreTest, ValidationRulesInOrder) {
  const std::string a = id_n(1);
  const std::string b = id_n(2);
  struct Case {
    std::string index;
    std::function<LibraryError(const LibraryFixture&)> error;
  };
  const auto is = [](LibraryError e) { return [e](const LibraryFixture&) { return e; }; };
  // Some rows break two rules to pin which is reported. Version 2 wins over the id "bad", the
  // mismatched name x.md wins over its missing file, and the migration id "x" is called invalid
  // before anyone looks for it in the list.
  const Case cases[] = {
      {R"({"schemaVersion":2,"migrations":{},"documents":[{)" + fields("bad") + "}]}",
       is(LibraryError::unsupported_index_version(2))},
      {index_text(fields("bad-id")), is(LibraryError::invalid_document_id("bad-id"))},
      {R"({"schemaVersion":1,"migrations":{},"documents":[{)" + fields(a) + "},{" + fields(a) + "}]}",
       is(LibraryError::duplicate_document_id(a))},
      {index_text(fields(a, " \u3000\\t")), is(LibraryError::empty_title())},
      {index_text(fields(a, "T", "x.md")), is(LibraryError::file_name_mismatch(a, "x.md"))},
      {index_text(fields(a, "T", "", R"(,"projectId":"p")")), is(LibraryError::unsupported_project(a, "p"))},
      {index_text(fields(b)),
       [b](const LibraryFixture& lib) { return LibraryError::missing_document_file(b, lib.document(b)); }},
      {index_text(fields(a), R"(,"activeDocumentId":")" + b + "\""), is(LibraryError::active_document_missing(b))},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":{"sourceSavedAt":" ","documentId":")" + a +
           R"("}},"documents":[{)" + fields(a) + "}]}",
       is(LibraryError::recovery_draft_without_source_date())},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":{"sourceSavedAt":"s","documentId":"x"}},"documents":[{)" +
           fields(a) + "}]}",
       is(LibraryError::invalid_document_id("x"))},
      {R"({"schemaVersion":1,"migrations":{"recoveryDraftV1":{"sourceSavedAt":"s","documentId":")" + b +
           R"("}},"documents":[{)" + fields(a) + "}]}",
       is(LibraryError::migration_document_missing(b))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    LibraryFixture lib;
    write_bytes(lib.index_path(), c.index);
    // Document 1 has its file in each row, so a row that lists it fails for its intended flaw and
    // not for a missing file.
    write_bytes(lib.document(a), "a");
    auto listed = lib.store->list();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error(), c.error(lib));
    // A rejected index is left byte for byte as it was, so nothing in it is lost by trying to load
    // it.
    EXPECT_EQ(read_file(lib.index_path()), c.index);
  }
  {
    LibraryFixture lib;  // a folder where the document file should be
    write_bytes(lib.index_path(), index_text(fields(a)));
    std::filesystem::create_directories(lib.document(a));
    auto listed = lib.store->list();
    ASSERT_FALSE(listed.ok());
    EXPECT_EQ(listed.error().kind, Kind::MissingDocumentFile);
  }
}

// Every operation, as the page would call it.
std::vector<std::pair<const char*, std::function<LibraryStatus(LibraryRepository&)>>> all_operations() {
  // Drops the value and keeps the error, so that operations with different result types fit one
  // table.
  const auto status = [](auto result) -> LibraryStatus {
    if (!result) return fail(std::move(result.error()));
    return Unit{};
  };
  const std::string id = id_n(1);
  // The lambdas capture by value because they outlive this function: a reference to id or status
  // would dangle once the table is returned.
  return {
      {"list", [=](LibraryRepository& s) { return status(s.list()); }},
      {"load_active", [=](LibraryRepository& s) { return status(s.load_active()); }},
      {"open", [=](LibraryRepository& s) { return status(s.open(id)); }},
      {"read", [=](LibraryRepository& s) { return status(s.read(id)); }},
      {"create", [=](LibraryRepository& s) { return status(s.create("T", "c", std::nullopt)); }},
      {"save", [=](LibraryRepository& s) { return status(s.save(id, "new")); }},
      {"rename", [=](LibraryRepository& s) { return status(s.rename(id, "New")); }},
      {"delete", [=](LibraryRepository& s) { return s.delete_document(id); }},
      {"migrate",
       [=](LibraryRepository& s) {
         return status(s.migrate_recovery_draft({"n", "c", "s", std::nullopt}));
       }},
      {"verify", [=](LibraryRepository& s) { return status(s.verify_recovery_draft_migration(id, "s")); }},
  };
}

TEST(LibraryStoreTest, HostileIndexOrJournalFailsEveryOperationAndIsLeftAlone) {
  const std::string ok_index = index_text(fields(id_n(1)));
  // The nesting sits in a member the index does not define, so the depth limit has to hold for
  // ignored values as well.
  const std::string deep = std::string(500, '[') + std::string(500, ']');
  struct Case {
    const char* what;
    std::string index;
    std::string journal;  // empty: none
    const char* reason;
  };
  // Each index row spoils an otherwise plausible index in one way. The huge number does not fit in
  // 64 bits and must be refused, not wrapped, and the byte C3 opens a two-byte UTF-8 sequence that
  // 28 cannot finish. The journal rows keep a valid index, so the failure comes from the journal
  // alone.
  const std::vector<Case> cases = {
      {"not JSON", "{\"schemaVersion\":", "", "parse error"},
      {"truncated", ok_index.substr(0, ok_index.size() - 3), "", "parse error"},
      {"trailing", ok_index + "\n}", "", "trailing characters"},
      {"byte-order mark", "\xEF\xBB\xBF" + ok_index, "", "byte-order mark"},
      {"wrong type", index_text(R"("id":5)"), "", "invalid type: integer `5`"},
      {"duplicate key", index_text(fields(id_n(1)) + R"(,"id":")" + id_n(1) + "\""), "", "duplicate field `id`"},
      {"deep nesting", index_text(fields(id_n(1), "T", "", ",\"x\":" + deep)), "", "recursion limit"},
      {"huge number", R"({"schemaVersion":184467440737095516160000,"migrations":{},"documents":[]})", "",
       "invalid type"},
      {"invalid UTF-8", index_text(fields(id_n(1), "\xC3\x28")), "", "invalid string"},
      {"journal not JSON", ok_index, "{\"sourceSavedAt\"", "parse error"},
      {"journal wrong type", ok_index, R"({"sourceSavedAt":1,"document":{},"content":"c"})", "invalid type"},
      {"journal inconsistent", ok_index,
       R"({"sourceSavedAt":"s","content":"c","document":{"id":")" + id_n(7) +
           R"(","title":"T","fileName":"../../x.md","createdAt":"c","updatedAt":"u"}})",
       "journal de migration du brouillon incoh\u00E9rent"},
  };
  for (const Case& c : cases) {
    for (const auto& [name, operation] : all_operations()) {
      SCOPED_TRACE(std::string(c.what) + " / " + name);
      LibraryFixture lib;
      write_bytes(lib.index_path(), c.index);
      write_bytes(lib.document(id_n(1)), "content");
      if (!c.journal.empty()) write_bytes(lib.journal_path(), c.journal);

      auto status = operation(*lib.store);
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error().kind, Kind::InvalidIndex);
      const std::string text = format_library_error(status.error());
      // Searching backwards from position 0 can match only at the start, so this checks a prefix.
      EXPECT_EQ(text.rfind("Index de biblioth\u00E8que invalide : ", 0), 0u) << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
      EXPECT_EQ(read_file(lib.index_path()), c.index);
      if (!c.journal.empty()) {
        EXPECT_EQ(read_file(lib.journal_path()), c.journal);
      }
      // Holds for create, delete and migrate too: the load fails before they add or remove a
      // document file.
      EXPECT_EQ(names_in(lib.documents()), (std::vector<std::string>{id_n(1) + ".md"}));
      // The inconsistent journal names ../../x.md. Had that name been followed from the documents
      // folder, the file would have landed outside the library.
      EXPECT_FALSE(exists(lib.data.path() + "/x.md"));
    }
  }
}

TEST(LibraryStoreTest, AnOperationThatThrowsPoisonsTheLock) {
  FaultFileSystem fs(os::posix_file_system());
  LibraryFixture lib(fs);
  // The count is 1-based, so the very first change throws. The exception leaves before the call is
  // forwarded, which is why no library folder exists at the end of the test.
  fs.arm(FaultFileSystem::Mode::Throw, 1);
  auto first = lib.store->list();
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().kind, Kind::InvalidIndex);
  // Disarming also sets the change count back to zero. The zero expected after the loop thus shows
  // that the refused operations did not even try to change the disk.
  fs.arm(FaultFileSystem::Mode::None, 0);
  for (const auto& [name, operation] : all_operations()) {
    SCOPED_TRACE(name);
    auto status = operation(*lib.store);
    ASSERT_FALSE(status.ok());
    const std::string text = format_library_error(status.error());
    EXPECT_EQ(text.rfind("Index de biblioth\u00E8que invalide : verrou de stockage indisponible : ", 0), 0u) << text;
  }
  EXPECT_EQ(fs.changes(), 0);
  EXPECT_FALSE(exists(lib.root()));
}

TEST(LibraryStoreTest, UnreadableDocumentContent) {
  LibraryFixture lib;
  ASSERT_LIBRARY_OK(lib.store->create("Doc", "text", std::nullopt));
  // E9 opens a three-byte UTF-8 sequence, and the file ends there, so the bytes are not valid
  // text.
  write_bytes(lib.document(id_n(1)), "caf\xE9");
  for (auto result : {lib.store->read(id_n(1)), lib.store->open(id_n(1))}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, Kind::IoStep);
    const std::string text = format_library_error(result.error());
    EXPECT_EQ(text.rfind("lecture du document (" + lib.document(id_n(1)) + "): ", 0), 0u) << text;
  }
  // The document became active when it was created, so loading the active document reads the same
  // bytes and fails at the same step.
  auto active = lib.store->load_active();
  ASSERT_FALSE(active.ok());
  EXPECT_EQ(active.error().first, "lecture du document");
}

}  // namespace
}  // namespace talvo::test_support
