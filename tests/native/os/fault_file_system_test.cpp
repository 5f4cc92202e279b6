/*
 * Drives a FaultFileSystem laid over another file system and checks what its callers see. The
 * first test sets a fault on reads, listings or locks, then counts which calls fail and which are
 * recorded. The second cuts the power after a file is created and looks at what reaches the disk
 * underneath. Both work on real files in a temporary folder.
 */
#include "os/fault_file_system.hpp"

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"

namespace talvo::test_support {
namespace {

using Look = FaultFileSystem::Look;
using Persistence = FaultFileSystem::Persistence;

// Whether the call of `look` on `file` (or its folder) went through.
bool looked(FaultFileSystem& fs, Look look, const std::string& file) {
  switch (look) {
    case Look::Read: return fs.read_file(file).ok();
    case Look::List: return fs.list_folder(file.substr(0, file.rfind('/'))).ok();
    case Look::Lock: return fs.try_lock_file(file).ok();
  }
  return false;
}

TEST(FaultFileSystemTest, ALookFaultCountsDownToOneFailureOrToEveryOneAfter) {
  TempFolder folder;
  const std::string file = folder / "a.md";
  write_file(file, "a");
  for (const Look look : {Look::Read, Look::List, Look::Lock}) {
    for (const Persistence persistence : {Persistence::Transient, Persistence::Persistent}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(look) << " " << static_cast<int>(persistence));
      FaultFileSystem fs(os::posix_file_system());
      fs.fail_with(os::os_error(EACCES));
      // The count includes the failing call: with 2, the first call passes and the second fails.
      // Transient then gives true, false, true, true, and Persistent gives true, false, false,
      // false.
      fs.fail_look(look, 2, persistence);
      std::vector<bool> went;
      for (int call = 0; call < 4; ++call) went.push_back(looked(fs, look, file));
      const bool later = persistence == Persistence::Transient;
      EXPECT_EQ(went, (std::vector<bool>{true, false, later, later}));
      // Failed calls are counted too, and looks stay out of the count of changes.
      EXPECT_EQ(fs.looks(look), 4);
      EXPECT_EQ(fs.changes(), 0);
      // After a persistent fault the next call would still fail, so its success shows that heal()
      // lifted it.
      fs.heal(look);
      EXPECT_TRUE(looked(fs, look, file));
      // Only the chosen kind fails.
      for (const Look other : {Look::Read, Look::List, Look::Lock}) {
        fs.fail_look(look, 1, Persistence::Persistent);
        EXPECT_EQ(looked(fs, other, file), other != look);
      }
    }
  }
  FaultFileSystem fs(os::posix_file_system());
  fs.fail_look(Look::Read, 1);
  EXPECT_FALSE(fs.holds_exactly(file, "a").ok()) << "a comparison reads the file";
}

// The power cut undoes its changes on the disk the fault file system was handed.
TEST(FaultFileSystemTest, APowerCutUndoesThroughTheDiskItWraps) {
  struct Removals final : ForwardingFileSystem {
    using ForwardingFileSystem::ForwardingFileSystem;
    Status<os::OsError> remove_file(const std::string& path) override {
      // Recorded before forwarding, so the list holds the path even when the removal fails.
      removed.push_back(path);
      return ForwardingFileSystem::remove_file(path);
    }
    std::vector<std::string> removed;
  } disk(os::posix_file_system());
  TempFolder folder;
  FaultFileSystem fs(disk);
  auto file = fs.create_new_file(folder / "neuf.md", 0600);
  ASSERT_TRUE(file.ok());
  // Neither the file nor its folder has been synced, so crash() has a creation to undo.
  ASSERT_TRUE((*file)->close().ok());
  fs.crash();
  EXPECT_EQ(disk.removed, std::vector<std::string>{folder / "neuf.md"});
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvo::test_support
