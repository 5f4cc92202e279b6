#include "os/replace_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "file_commands/temp_folder.hpp"
#include "os/fault_file_system.hpp"

namespace talvo {
namespace {

using test_support::FaultFileSystem;
using test_support::names_in;
using test_support::read_file;
using test_support::status_of;
using test_support::write_file;

using Change = FaultFileSystem::Change;

ino_t inode_of(const std::string& path) { return status_of(path).st_ino; }

TEST(ReplaceFileTest, TheTemporaryFileIsAHiddenNameBesideTheTarget) {
  EXPECT_EQ(os::temporary_path_for("/home/a/Roman.md"), "/home/a/.Roman.md.talvo-save");
  EXPECT_EQ(os::temporary_path_for("/x"), "/.x.talvo-save");
}

TEST(ReplaceFileTest, ReplacesWithTheOldModeAndLeavesNothingBeside) {
  test_support::TempFolder folder;
  const std::string target = folder / "doc.md";
  write_file(target, "ancien");
  ::chmod(target.c_str(), 0604);
  const ino_t before = inode_of(target);
  const struct stat like = status_of(target);
  write_file(os::temporary_path_for(target), "reste d’une sauvegarde tuée");

  auto replaced = os::replace_file(os::posix_file_system(), target, "nouveau", {.like = &like});
  ASSERT_TRUE(replaced.ok()) << replaced.error().error.text;
  EXPECT_EQ(read_file(target), "nouveau");
  EXPECT_EQ(status_of(target).st_mode & 07777, 0604u);
  EXPECT_NE(inode_of(target), before);  // a new file took the name
  EXPECT_EQ(replaced->st_ino, inode_of(target));
  EXPECT_EQ(replaced->st_size, 7);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc.md"});
}

TEST(ReplaceFileTest, ANameThatMustBeFreeIsNeverTaken) {
  test_support::TempFolder folder;
  write_file(folder / "file.md", "à quelqu’un");
  ASSERT_EQ(::symlink((folder / "nowhere.md").c_str(), (folder / "link.md").c_str()), 0);
  for (const char* name : {"file.md", "link.md"}) {
    auto created = os::replace_file(os::posix_file_system(), folder / name, "x", {.may_replace = false});
    ASSERT_FALSE(created.ok()) << name;
    EXPECT_EQ(created.error().step, os::ReplaceStep::Rename);
    EXPECT_EQ(created.error().error.number, EEXIST);
  }
  EXPECT_EQ(read_file(folder / "file.md"), "à quelqu’un");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"file.md", "link.md"}));

  auto created = os::replace_file(os::posix_file_system(), folder / "new.md", "neuf", {.may_replace = false});
  ASSERT_TRUE(created.ok());
  EXPECT_EQ(read_file(folder / "new.md"), "neuf");
}

TEST(ReplaceFileTest, AFailureAtAnyStepLeavesTheTargetAsItWas) {
  struct Case {
    Change change;
    os::ReplaceStep step;
  };
  const Case cases[] = {
      {Change::CreateFile, os::ReplaceStep::Create}, {Change::TakeOwnerAndMode, os::ReplaceStep::Create},
      {Change::Append, os::ReplaceStep::Write},      {Change::Sync, os::ReplaceStep::Flush},
      {Change::Close, os::ReplaceStep::Close},       {Change::Rename, os::ReplaceStep::Rename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.change));
    test_support::TempFolder folder;
    const std::string target = folder / "doc.md";
    write_file(target, "ancien");
    const struct stat like = status_of(target);
    FaultFileSystem fs;
    fs.fail_with(os::os_error(ENOSPC));
    fs.arm_path(FaultFileSystem::Mode::Fail, ".doc.md.talvo-save", c.change);
    auto replaced = os::replace_file(fs, target, std::string(100000, 'n'), {.like = &like});
    ASSERT_FALSE(replaced.ok());
    EXPECT_EQ(replaced.error().step, c.step);
    EXPECT_EQ(replaced.error().error.number, ENOSPC);
    EXPECT_EQ(read_file(target), "ancien");
    EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc.md"});
  }
}

TEST(ReplaceFileTest, AReplacementWithoutFlushesNeverAsksForOne) {
  test_support::TempFolder folder;
  FaultFileSystem fs;
  fs.arm_path(FaultFileSystem::Mode::Fail, ".doc.md.talvo-save", Change::Sync);
  ASSERT_TRUE(os::replace_file(fs, folder / "doc.md", "copie", {.flush = false}).ok());
  EXPECT_EQ(read_file(folder / "doc.md"), "copie");
}

// A crash before the rename loses only the new bytes: the old ones were never touched.
TEST(ReplaceFileTest, ACrashBeforeTheRenameKeepsTheOldBytes) {
  test_support::TempFolder folder;
  const std::string target = folder / "doc.md";
  write_file(target, "ancien");
  FaultFileSystem fs;
  for (const Change change : {Change::Sync, Change::Rename}) {
    fs.arm_path(FaultFileSystem::Mode::Crash, ".doc.md.talvo-save", change);
    EXPECT_FALSE(os::replace_file(fs, target, "nouveau", {}).ok());
    EXPECT_EQ(read_file(target), "ancien");
  }
}

TEST(PosixFileSystemTest, OpeningForWritingRefusesWhatIsNoRegularFileAtOnce) {
  test_support::TempFolder folder;
  const std::string fifo = folder / "p.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((folder / "dossier.pdf").c_str(), 0700);
  for (const std::string& path : {fifo, folder / "dossier.pdf", std::string("/dev/null")}) {
    auto opening = std::async(std::launch::async, [&] {
      return os::posix_file_system().open_for_writing(path, {.create = true, .follow_link = true}).ok();
    });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked on " << path;
    EXPECT_FALSE(opening.get()) << path;
  }
}

}  // namespace
}  // namespace talvo
