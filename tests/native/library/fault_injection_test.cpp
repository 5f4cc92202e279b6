// Every disk change of every operation, failed or crashed in turn: a new store must then
// load, and each document must read one of the states the run passed through.
#include <gtest/gtest.h>

#include <map>

#include "os/fault_file_system.hpp"
#include "os/no_flush_file_system.hpp"
#include "library/records_json.hpp"
#include "library_fixture.hpp"

namespace talvo::test_support {
namespace {

struct DocumentState {
  std::string title;
  std::string content;
};
using LibraryState = std::map<std::string, DocumentState>;

constexpr const char* kDraftSavedAt = "2026-03-01T10:00:00.000Z";

RecoveryDraftMigrationRequest the_draft() { return {"Sans titre.md", "brouillon", kDraftSavedAt, std::nullopt}; }

struct LibraryScenario {
  const char* name;
  std::function<void(LibraryFixture&)> prepare;  // extra set-up after the two documents
  // Answers whether the page, told the draft is in, has let it go.
  std::function<bool(LibraryRepository&)> run;
  std::vector<LibraryState> states;  // the first before the run, the last after it
  bool moves_the_draft = false;
};

const std::string a = id_n(1), b = id_n(2), c = id_n(3), journal_id = id_n(7);
const LibraryState two = {{a, {"A", "a"}}, {b, {"B", "b"}}};

LibraryState with(LibraryState state, const std::string& id, DocumentState document) {
  state[id] = std::move(document);
  return state;
}

LibraryState without(LibraryState state, const std::string& id) {
  state.erase(id);
  return state;
}

void write_pending_journal(LibraryFixture& lib) {
  const RecoveryDraftMigrationJournal journal{kDraftSavedAt,
                                              LibraryDocument{.id = journal_id,
                                                              .title = "Sans titre.md",
                                                              .file_name = journal_id + ".md",
                                                              .created_at = "2026-03-01T10:00:01.000Z",
                                                              .updated_at = "2026-03-01T10:00:01.000Z"},
                                              "brouillon"};
  write_bytes(lib.journal_path(), migration_journal_file_text(journal));
}

// One operation, after which the draft, if any, is still the page's.
std::function<bool(LibraryRepository&)> only(std::function<void(LibraryRepository&)> operation) {
  return [operation](LibraryRepository& s) {
    operation(s);
    return false;
  };
}

std::vector<LibraryScenario> library_scenarios() {
  const auto nothing = [](LibraryFixture&) {};
  const auto journal_after = with(two, journal_id, {"Sans titre.md", "brouillon"});
  const auto migrated = with(two, c, {"Sans titre.md", "brouillon"});
  return {
      {"create", nothing, only([](auto& s) { (void)s.create("C", "c", std::nullopt); }), {two, with(two, c, {"C", "c"})}},
      {"save", nothing, only([](auto& s) { (void)s.save(a, "a2"); }), {two, with(two, a, {"A", "a2"})}},
      {"open", nothing,
       only([](auto& s) {
         (void)s.open(b);
         s.finish_background_write();
       }),
       {two, two}},
      {"rename", nothing, only([](auto& s) { (void)s.rename(a, "A2"); }), {two, with(two, a, {"A2", "a"})}},
      {"delete", nothing, only([](auto& s) { (void)s.delete_document(a); }), {two, without(two, a)}},
      {"migrate", nothing, only([](auto& s) { (void)s.migrate_recovery_draft(the_draft()); }), {two, migrated}, true},
      {"journal replay", write_pending_journal, only([](auto& s) { (void)s.list(); }), {journal_after, journal_after},
       true},
      // The start-up's migration, then the user's work on the moved draft. The page lets the
      // draft go once the move is verified; until then it sends it again at the next start.
      {"migrate, then edit the draft", nothing,
       [](auto& s) {
         auto moved = s.migrate_recovery_draft(the_draft());
         if (!moved || !s.verify_recovery_draft_migration(moved->document.id, kDraftSavedAt)) return false;
         (void)s.save(c, "brouillon 2");
         (void)s.rename(c, "Brouillon");
         (void)s.create("D", "d", std::nullopt);
         return true;
       },
       // A failed operation leaves the next ones to go on.
       {two, migrated, with(two, c, {"Sans titre.md", "brouillon 2"}), with(two, c, {"Brouillon", "brouillon"}),
        with(two, c, {"Brouillon", "brouillon 2"}), with(with(two, c, {"Brouillon", "brouillon 2"}), id_n(4), {"D", "d"})},
       true},
  };
}

std::vector<std::string> leftovers(const LibraryFixture& lib) {
  std::vector<std::string> found;
  for (const std::string& folder : {lib.root(), lib.documents()})
    for (const std::string& name : names_in(folder))
      if (name.ends_with(".tmp") || name.ends_with(".bak") || name.ends_with(".deleted") ||
          name == "recovery-draft-v1-migration.json")
        found.push_back(name);
  return found;
}

// The library after the faulted run, read by the next run of the program.
void check_next_run(LibraryFixture& lib, const LibraryScenario& scenario, bool draft_let_go, os::FileSystem& disk) {
  LibraryRepository& store = lib.reopen(disk, 50);
  auto listed = store.list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_EQ(leftovers(lib), std::vector<std::string>{});

  std::vector<std::string> ids;
  for (const LibraryDocument& d : *listed) ids.push_back(d.id);
  std::sort(ids.begin(), ids.end());
  const auto ids_of = [](const LibraryState& state) {
    std::vector<std::string> keys;
    for (const auto& [id, _] : state) keys.push_back(id);
    return keys;
  };
  EXPECT_TRUE(std::ranges::any_of(scenario.states, [&](const LibraryState& s) { return ids == ids_of(s); }))
      << ::testing::PrintToString(ids);

  const LibraryState& before = scenario.states.front();
  for (const LibraryDocument& d : *listed) {
    auto read = store.read(d.id);
    ASSERT_LIBRARY_OK(read);
    std::vector<DocumentState> allowed;
    for (const LibraryState& state : scenario.states)
      if (auto it = state.find(d.id); it != state.end()) allowed.push_back(it->second);
    const bool known = std::any_of(allowed.begin(), allowed.end(), [&](const DocumentState& s) {
      // A new file that the index missed is adopted under the recovered-draft title.
      return s.content == read->content &&
             (s.title == d.title || (!before.contains(d.id) && d.title == kRecoveredDraftTitle));
    });
    EXPECT_TRUE(known) << d.id << " " << d.title << ": " << read->content;
  }

  if (scenario.moves_the_draft && !draft_let_go) {
    auto retried = store.migrate_recovery_draft(the_draft());
    ASSERT_LIBRARY_OK(retried);
    auto after = store.list();
    ASSERT_LIBRARY_OK(after);
    int drafts = 0;
    for (const LibraryDocument& d : *after) drafts += store.read(d.id)->content == "brouillon";
    EXPECT_EQ(drafts, 1);
    EXPECT_TRUE(store.verify_recovery_draft_migration(retried->document.id, kDraftSavedAt).ok());
  }
}

TEST(LibraryFaultInjectionTest, EveryDiskChangeFailedOrCrashedInTurn) {
  NoFlushFileSystem disk;
  for (const LibraryScenario& scenario : library_scenarios()) {
    const auto prepared = [&](FaultFileSystem& fs) {
      auto lib = std::make_unique<LibraryFixture>(disk);
      EXPECT_TRUE(lib->store->create("A", "a", std::nullopt).ok());
      EXPECT_TRUE(lib->store->create("B", "b", std::nullopt).ok());
      scenario.prepare(*lib);
      lib->reopen(fs, 3);
      return lib;
    };
    FaultFileSystem counting(disk);
    auto clean = prepared(counting);
    counting.arm(FaultFileSystem::Mode::None, 0);
    const bool let_go = scenario.run(*clean->store);
    const int changes = counting.changes();
    ASSERT_GT(changes, 3) << scenario.name;
    check_next_run(*clean, scenario, let_go, disk);

    for (const auto mode : {FaultFileSystem::Mode::Fail, FaultFileSystem::Mode::Crash}) {
      for (int k = 1; k <= changes; ++k) {
        SCOPED_TRACE(::testing::Message()
                     << scenario.name << (mode == FaultFileSystem::Mode::Fail ? " fail " : " crash ") << k << "/"
                     << changes);
        FaultFileSystem fs(disk);
        auto lib = prepared(fs);
        fs.arm(mode, k);
        const bool draft_let_go = scenario.run(*lib->store);
        check_next_run(*lib, scenario, draft_let_go, disk);
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

// A crash loses what was written but not flushed: content reaches a final name only
// after its flush, so no document or index can come back empty.
TEST(LibraryFaultInjectionTest, UnflushedDataIsLostInACrash) {
  FaultFileSystem fs(os::posix_file_system());
  LibraryFixture lib(fs);
  ASSERT_LIBRARY_OK(lib.store->create("A", "a", std::nullopt));
  fs.arm_path(FaultFileSystem::Mode::Crash, id_n(1) + ".md.tmp");  // the first change of the new content
  (void)lib.store->save(id_n(1), "a2");
  auto read = lib.reopen().read(id_n(1));
  ASSERT_LIBRARY_OK(read);
  EXPECT_EQ(read->content, "a");
}

}  // namespace
}  // namespace talvo::test_support
