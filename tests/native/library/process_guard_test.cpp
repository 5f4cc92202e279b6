/*
 * Checks what a library store does when the lock file talvo.lock in its data folder is held by
 * another store or cannot be taken at all. A test builds one or two stores through Copy, on a real
 * temporary folder and the POSIX file system, then runs lists of reads and changes through them.
 * The listed operations are all brought to LibraryStatus, so one loop can check the refusal text
 * of each. Snapshots of the folder's bytes before and after show that nothing was written, and the
 * problems collected in Copy::told show how often the lock's trouble was reported.
 */
#include "library/process_guard.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "library_fixture.hpp"

namespace talvo::test_support {
namespace {

// Every file under `folder` with its bytes.
std::map<std::string, std::string> files_under(const std::string& folder) {
  // Keyed by path, so two snapshots compare equal whatever order the folder is walked in. A link
  // to a regular file is followed and appears with its target's bytes; empty folders do not
  // appear.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[entry.path().string()] = read_file(entry.path().string());
  return files;
}

// Drops the value and keeps the outcome, which lets operations with different result types share
// the one signature in Operation.
template <class R>
LibraryStatus status_of(R result) {
  if (result) return Unit{};
  return fail(std::move(result.error()));
}

using Operation = std::pair<const char*, std::function<LibraryStatus()>>;

// Every operation that changes the library, on the document `id`.
std::vector<Operation> changes_to(LibraryRepository& store, const std::string& id) {
  // The lambdas hold the store by reference and the id by copy, so the list must not outlive the
  // store.
  return {
      {"create", [&store] { return status_of(store.create("Autre", "x", std::nullopt)); }},
      {"save", [&store, id] { return status_of(store.save(id, "y")); }},
      {"rename", [&store, id] { return status_of(store.rename(id, "Titre")); }},
      {"delete", [&store, id] { return store.delete_document(id); }},
      {"migrate",
       [&store] {
         return status_of(store.migrate_recovery_draft({"Brouillon", "z", "2026-03-05T09:07:02.000Z", std::nullopt}));
       }},
  };
}

// Every operation that only reads it.
std::vector<Operation> reads_of(LibraryRepository& store, const std::string& id) {
  return {
      {"list", [&store] { return status_of(store.list()); }},
      {"load_active", [&store] { return status_of(store.load_active()); }},
      {"open", [&store, id] { return status_of(store.open(id)); }},
      {"read", [&store, id] { return status_of(store.read(id)); }},
      {"verify",
       [&store, id] { return status_of(store.verify_recovery_draft_migration(id, "2026-03-05T09:07:02.000Z")); }},
  };
}

// A store on `data_folder` as another running copy of the program makes it: with a lock of
// its own on the same file, keeping what it was told about the lock.
struct Copy {
  std::unique_ptr<LibraryRepository> store;
  std::vector<os::LockProblem> told;

  explicit Copy(const std::string& data_folder, os::LockFileOpener open = nullptr)
      : store(new_library_repository(data_folder, std::make_unique<ScriptedIds>(std::vector<std::string>{}, 50),
                                     std::make_unique<SteppingClock>(), os::posix_file_system())) {
    // The callback keeps the address of this Copy, which therefore has to stay where it was built.
    // Copy holds no reference of its own to the lock, so the lock lives only as long as the guard
    // given to the store.
    store->admit_only_when(admit_while_holding(
        std::make_shared<os::ProcessLock>(data_folder + "/talvo.lock", os::posix_file_system(), open),
        [this](const os::LockError& error) { told.push_back(error.problem); }));
  }
};

// Both copies live in one process, so this relies on two ProcessLock objects for the same path
// excluding each other even there.
TEST(LibraryProcessGuardTest, AnotherCopysStoreIsRefusedAndTouchesNothingUntilTheHolderGoes) {
  TempFolder data;
  auto first = std::make_unique<Copy>(data.path());
  auto created = first->store->create("Notes", "texte", std::nullopt);
  ASSERT_LIBRARY_OK(created);
  const std::string id = created->id;
  // What the first copy's writes in flight look like to the second: every one of them is
  // something the second's repairs would remove or restore.
  const std::string root = data / "library";
  write_bytes(root + "/index.json.tmp", "{\"schemaVersion\":1");
  write_bytes(root + "/recovery-draft-v1-migration.json.tmp", "{");
  write_bytes(root + "/documents/" + id + ".md.tmp", "texte plus long");
  write_bytes(root + "/documents/" + id + ".md.bak", "texte");
  write_bytes(root + "/documents/" + id_n(9) + ".md.deleted", "supprimé");
  // Taken before the second copy exists, so anything its construction or its refused calls wrote
  // would show.
  const auto before = files_under(data.path());

  Copy second(data.path());
  const std::string refusal = "verrouillage de la biblioth\u00E8que (" + data.path() +
                              "/talvo.lock): la biblioth\u00E8que est d\u00E9j\u00E0 utilis\u00E9e par un autre "
                              "Talvo ouvert";
  LibraryRepository& store = *second.store;
  // Reads are refused here too, unlike under a lock that nobody can take: the holder may be
  // halfway through a write.
  std::vector<Operation> operations = reads_of(store, id);
  for (Operation& change : changes_to(store, id)) operations.push_back(std::move(change));
  for (const auto& [name, operation] : operations) {
    const LibraryStatus refused = operation();
    ASSERT_FALSE(refused.ok()) << name;
    EXPECT_EQ(format_library_error(refused.error()), refusal) << name;
    EXPECT_EQ(files_under(data.path()), before) << name << " touched the library";
  }
  // Five reads and five changes were refused, yet the callback ran a single time.
  EXPECT_EQ(second.told, std::vector{os::LockProblem::HeldElsewhere}) << "told once, at the first refusal";

  // Destroying the first copy frees the lock. The same second store then succeeds without being
  // rebuilt, so an earlier refusal must not be remembered for good.
  first.reset();
  auto listed = store.list();
  ASSERT_LIBRARY_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, id);
  EXPECT_FALSE(exists(root + "/index.json.tmp")) << "repairs run once the library is this copy's";
}

// A lock that nobody can take, as users leave them behind. Some cases cannot be made for
// real by every user (permission bits do not stop root; only root gives a file away): the
// open then fails through the lock's opener as the system's would, beside the real file.
struct OddLock {
  const char* name;
  // Makes the lock of the data folder `data` odd; answers why this user cannot, if so.
  std::optional<std::string> (*arrange)(const std::string& data);
  os::LockFileOpener open;  // null: the system's
  os::LockProblem problem;
};

constexpr uid_t kNobody = 65534;

std::optional<std::string> only_without_root() {
  if (::geteuid() == 0) return "permission bits do not stop root; the refused open is faked in another case";
  return std::nullopt;
}

// EACCES alone does not settle the problem: three cases use this opener and expect OtherOwner,
// NoPermission or ReadOnlyFolder, depending on what lies on disk.
int refused_access(const char*, int, mode_t) {
  errno = EACCES;
  return -1;
}

int read_only_file_system(const char*, int, mode_t) {
  errno = EROFS;
  return -1;
}

// Root skips ModeNone and ReadOnlyDataFolder, other users skip OwnedByAnotherUser, so six or seven
// of the eight cases run.
const OddLock kOddLocks[] = {
    {"SymbolicLink",
     [](const std::string& data) -> std::optional<std::string> {
       // The target exists, so it is the link itself that has to be refused, not a dangling path.
       write_file(data + "/ailleurs", "x");
       std::filesystem::create_symlink(data + "/ailleurs", data + "/talvo.lock");
       return std::nullopt;
     },
     nullptr, os::LockProblem::Link},
    {"Folder",
     [](const std::string& data) -> std::optional<std::string> {
       std::filesystem::create_directory(data + "/talvo.lock");
       return std::nullopt;
     },
     nullptr, os::LockProblem::Folder},
    {"OwnedByAnotherUser",
     [](const std::string& data) -> std::optional<std::string> {
       if (::geteuid() != 0) return "only root can give the lock file to another user";
       write_file(data + "/talvo.lock", "");
       if (::chown((data + "/talvo.lock").c_str(), kNobody, kNobody) != 0) return "chown failed";
       return std::nullopt;
     },
     refused_access, os::LockProblem::OtherOwner},
    {"ModeNone",
     [](const std::string& data) {
       write_file(data + "/talvo.lock", "");
       ::chmod((data + "/talvo.lock").c_str(), 0);
       return only_without_root();
     },
     nullptr, os::LockProblem::NoPermission},
    {"ModeNoneRefusedAsTheSystemWould",
     [](const std::string& data) -> std::optional<std::string> {
       write_file(data + "/talvo.lock", "");
       ::chmod((data + "/talvo.lock").c_str(), 0);
       return std::nullopt;
     },
     refused_access, os::LockProblem::NoPermission},
    {"ReadOnlyDataFolder",
     [](const std::string& data) {
       ::chmod(data.c_str(), 0555);
       // Only the data folder loses its write bit. The library folder below keeps its own mode, so
       // a stray write there could still succeed and would show in the comparison.
       return only_without_root();
     },
     nullptr, os::LockProblem::ReadOnlyFolder},
    {"ReadOnlyDataFolderRefusedAsTheSystemWould",
     [](const std::string&) -> std::optional<std::string> { return std::nullopt; }, refused_access,
     os::LockProblem::ReadOnlyFolder},
    {"ReadOnlyFileSystem", [](const std::string&) -> std::optional<std::string> { return std::nullopt; },
     read_only_file_system, os::LockProblem::ReadOnlyFolder},
};

class OddLockTest : public ::testing::TestWithParam<OddLock> {
 protected:
  // Lets the temporary folder go whatever the case made read-only.
  void TearDown() override { ::chmod(data_.path().c_str(), 0755); }
  TempFolder data_;
};

TEST_P(OddLockTest, TheLibraryStaysReadableAndChangesAreRefusedSayingWhy) {
  const OddLock& odd = GetParam();
  std::string id;
  {
    // A scope of its own ends this copy, and its hold on the lock, before the odd one is arranged.
    Copy before(data_.path());
    auto created = before.store->create("Notes", "texte", std::nullopt);
    ASSERT_LIBRARY_OK(created);
    id = created->id;
  }
  // Frees the name: create_symlink and create_directory fail when a file already has it.
  std::filesystem::remove(data_ / "talvo.lock");
  // A write in flight that any repair would remove: reading repairs nothing.
  write_bytes(data_ / "library/index.json.tmp", "{");
  // TearDown runs after a skip as well, so the folder's mode is restored on this path too.
  if (const auto why_not = odd.arrange(data_.path())) GTEST_SKIP() << *why_not;
  const auto before = files_under(data_.path());

  Copy copy(data_.path(), odd.open);
  LibraryRepository& store = *copy.store;
  auto listed = store.list();
  ASSERT_LIBRARY_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].id, id);
  auto opened = store.open(id);
  ASSERT_LIBRARY_OK(opened);
  EXPECT_EQ(opened->content, "texte");
  EXPECT_FALSE(opened->document.last_opened_at) << "an opening records nothing";
  auto active = store.load_active();
  ASSERT_LIBRARY_OK(active);
  ASSERT_TRUE(active->has_value());
  EXPECT_EQ((*active)->document.id, id);
  ASSERT_LIBRARY_OK(store.read(id));
  ASSERT_LIBRARY_OK(store.list_in_order());

  const std::string refusal_start = "verrouillage de la biblioth\u00E8que (" + data_ / "talvo.lock" + "): ";
  for (const auto& [name, change] : changes_to(store, id)) {
    const LibraryStatus refused = change();
    ASSERT_FALSE(refused.ok()) << name;
    const std::string text = format_library_error(refused.error());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the cause that follows the prefix is left open.
    EXPECT_EQ(text.rfind(refusal_start, 0), 0u) << name << ": " << text;
    EXPECT_NE(text.find("la biblioth\u00E8que reste lisible mais ne peut pas \u00EAtre modifi\u00E9e : "),
              std::string::npos)
        << name << ": " << text;
  }
  EXPECT_EQ(files_under(data_.path()), before) << "nothing touched";
  EXPECT_EQ(copy.told, std::vector{odd.problem}) << "told once why";
}

INSTANTIATE_TEST_SUITE_P(Cases, OddLockTest, ::testing::ValuesIn(kOddLocks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LibraryProcessGuardTest, ADataFolderThatCannotBeMadeListsAnEmptyLibraryAndRefusesChanges) {
  TempFolder data;
  write_file(data / "file", "x");
  // The parent is a regular file, so the data folder cannot be created below it and the lock fails
  // with ENOTDIR.
  Copy copy(data / "file/data");
  auto listed = copy.store->list();
  ASSERT_LIBRARY_OK(listed);
  EXPECT_TRUE(listed->empty());
  const auto refused = copy.store->create("Notes", "x", std::nullopt);
  ASSERT_FALSE(refused.ok());
  // The system's part of the message comes from strerror, so the expected text follows the C
  // library in use.
  EXPECT_EQ(format_library_error(refused.error()),
            "verrouillage de la biblioth\u00E8que (" + data.path() + "/file/data/talvo.lock): " +
                std::strerror(ENOTDIR) +
                " ; la biblioth\u00E8que reste lisible mais ne peut pas \u00EAtre modifi\u00E9e : v\u00E9rifiez ce "
                "fichier et son dossier");
  EXPECT_EQ(copy.told, std::vector{os::LockProblem::Other});
}

}  // namespace
}  // namespace talvo::test_support
