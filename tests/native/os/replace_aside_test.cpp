// The crash-safe replacement under names its caller gives, with a backup of the target,
// and the repair of one an interruption left.
#include "os/replace_file.hpp"

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"
#include "os/fault_file_system.hpp"

namespace talvo {
namespace {

using test_support::FaultFileSystem;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;
using Change = FaultFileSystem::Change;

// Replaces `doc` in `folder` through "doc.new" with "doc.old" as its backup.
Result<os::Replaced, os::ReplaceError> replace_with_backup(os::FileSystem& fs, const test_support::TempFolder& folder,
                                                           std::string_view bytes) {
  // All three names lie in the same folder, so each move is a plain rename within one file system
  // and never a copy.
  return os::replace_file(fs, folder / "doc", bytes,
                          {.mode = 0600, .aside = os::AsideNames{folder / "doc.new", folder / "doc.old"}});
}

// Must be given the same three names as replace_with_backup, since the names are all that tells
// the repair which file is the temporary and which the backup.
Status<os::RepairError> repair(os::FileSystem& fs, const test_support::TempFolder& folder) {
  return os::repair_interrupted_replace(fs, folder / "doc", {folder / "doc.new", folder / "doc.old"});
}

// Pins the order of the renames. With an old target they are doc to doc.old, then doc.new to doc;
// without one, only the second. The backup is gone at the end, which backup_left reports as false.
TEST(SafeReplaceTest, TheTargetStandsAsideUnderTheBackupNameUntilTheNewFileHasItsName) {
  // Notes each rename before passing it on to the real one, so the list shows the order of
  // attempts.
  struct Watch final : test_support::ForwardingFileSystem {
    std::vector<std::pair<std::string, std::string>> renames;
    Status<os::OsError> rename_replacing(const std::string& from, const std::string& to) override {
      renames.emplace_back(from, to);
      return ForwardingFileSystem::rename_replacing(from, to);
    }
  };
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing);
    test_support::TempFolder folder;
    if (existing) write_file(folder / "doc", "ancien");
    Watch fs;
    auto replaced = replace_with_backup(fs, folder, "nouveau");
    ASSERT_TRUE(replaced.ok());
    EXPECT_FALSE(replaced->backup_left);
    EXPECT_EQ(read_file(folder / "doc"), "nouveau");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc"});
    std::vector<std::pair<std::string, std::string>> expected;
    if (existing) expected.emplace_back(folder / "doc", folder / "doc.old");  // nothing to set aside else
    expected.emplace_back(folder / "doc.new", folder / "doc");
    EXPECT_EQ(fs.renames, expected);
  }
}

// A failure at any step leaves the old target and nothing beside it; a crash at any step
// leaves what the repair turns into the old target or the new one, and nothing beside.
TEST(SafeReplaceTest, AnyStepFailedOrCrashedEndsWithTheOldOrTheNewBytesAlone) {
  // Each pair is a kind of change and the ending of the path it must hit. Rename stands twice
  // because a replacement renames twice: "doc" catches the old target on its way to doc.old,
  // ".new" catches the temporary on its way to doc.
  const std::pair<Change, const char*> steps[] = {
      {Change::Append, ".new"}, {Change::Sync, ".new"},      {Change::Rename, "doc"},
      {Change::Rename, ".new"}, {Change::SyncFolder, ""},    {Change::Remove, ".old"},
  };
  for (const auto mode : {FaultFileSystem::Mode::Fail, FaultFileSystem::Mode::Crash}) {
    for (const auto& [change, suffix] : steps) {
      SCOPED_TRACE(::testing::Message() << (mode == FaultFileSystem::Mode::Fail ? "fail " : "crash ")
                                        << static_cast<int>(change) << " of *" << suffix);
      test_support::TempFolder folder;
      write_file(folder / "doc", "ancien");
      FaultFileSystem fs(os::posix_file_system());
      fs.arm_path(mode, suffix, change);
      auto replaced = replace_with_backup(fs, folder, "nouveau");
      // These two steps come after doc.new has become doc. The new bytes already have their name,
      // so the replacement reports success even when one of them fails.
      const bool in_place = change == Change::SyncFolder || change == Change::Remove;
      EXPECT_EQ(replaced.ok(), in_place);
      // Only a plain failure is checked before the repair. A crash may leave doc.new or doc.old
      // behind, and a failed Remove leaves the backup in place.
      if (mode == FaultFileSystem::Mode::Fail && !in_place) {
        EXPECT_EQ(read_file(folder / "doc"), "ancien");
        EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc"});
      }
      // The repair uses the real file system, as a program started afresh would, and not the one
      // armed to fail.
      ASSERT_TRUE(repair(os::posix_file_system(), folder).ok());
      EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc"});
      const std::string now = read_file(folder / "doc");
      EXPECT_TRUE(now == "ancien" || now == "nouveau") << now;
      // Short of the second rename the new bytes must not surface. If that rename crashes, doc is
      // absent with doc.new and doc.old beside it, and the repair has to bring "ancien" back from
      // doc.old.
      if (!in_place) {
        EXPECT_EQ(now, "ancien");
      }
    }
  }
}

// Runs the repair over the combinations of the three files. A target that exists wins, whatever
// stands beside it; otherwise the backup takes its name.
TEST(SafeReplaceTest, TheRepairKeepsAWholeTargetAndElseRestoresTheBackup) {
  struct Case {
    const char* target;  // nothing: absent
    const char* temporary;
    const char* backup;
    const char* after;  // the target once repaired
  };
  // The temporary is never promoted to target: with "partiel" alone the folder ends empty. With no
  // files at all the repair still succeeds, so a caller can run it without looking first.
  const Case cases[] = {
      {"cible", "partiel", "ancien", "cible"}, {"cible", "partiel", nullptr, "cible"},
      {"cible", nullptr, "ancien", "cible"},   {nullptr, "partiel", "ancien", "ancien"},
      {nullptr, nullptr, "ancien", "ancien"},  {nullptr, "partiel", nullptr, nullptr},
      {nullptr, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.target ? c.target : "-") << " " << (c.temporary ? c.temporary : "-")
                                      << " " << (c.backup ? c.backup : "-"));
    test_support::TempFolder folder;
    if (c.target) write_file(folder / "doc", c.target);
    if (c.temporary) write_file(folder / "doc.new", c.temporary);
    if (c.backup) write_file(folder / "doc.old", c.backup);
    ASSERT_TRUE(repair(os::posix_file_system(), folder).ok());
    if (c.after) {
      EXPECT_EQ(read_file(folder / "doc"), c.after);
      EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc"});
    } else {
      EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
    }
  }
}

// The step in the error depends on which files exist as well as on which one fails, so the cases
// vary both.
TEST(SafeReplaceTest, ARepairThatCannotRemoveOrRestoreSaysWhichStep) {
  struct Case {
    bool target;
    const char* failing;  // the path ending whose change fails
    os::RepairStep step;
  };
  // A failure on doc.old means RemoveStaleBackup when a target exists, for then the backup is
  // surplus, but RestoreBackup when the target is absent, for then it holds the bytes to bring
  // back.
  const Case cases[] = {
      {true, ".new", os::RepairStep::RemoveIncompleteTemporary},
      {true, ".old", os::RepairStep::RemoveStaleBackup},
      {false, ".old", os::RepairStep::RestoreBackup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    test_support::TempFolder folder;
    if (c.target) write_file(folder / "doc", "cible");
    write_file(folder / "doc.new", "partiel");
    write_file(folder / "doc.old", "ancien");
    FaultFileSystem fs(os::posix_file_system());
    fs.arm_path(FaultFileSystem::Mode::Fail, c.failing);
    auto repaired = repair(fs, folder);
    ASSERT_FALSE(repaired.ok());
    EXPECT_EQ(repaired.error().step, c.step);
  }
  // With neither target nor backup, the same failure to remove doc.new is named
  // RemoveLeftoverTemporary instead of RemoveIncompleteTemporary.
  test_support::TempFolder folder;
  write_file(folder / "doc.new", "partiel");
  FaultFileSystem fs(os::posix_file_system());
  fs.arm_path(FaultFileSystem::Mode::Fail, ".new");
  auto repaired = repair(fs, folder);
  ASSERT_FALSE(repaired.ok());
  EXPECT_EQ(repaired.error().step, os::RepairStep::RemoveLeftoverTemporary);
}

}  // namespace
}  // namespace talvo
