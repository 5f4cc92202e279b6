/*
 * Checks the replacement of a file through a temporary one beside it: the bytes go to a freshly
 * named file, which is flushed, closed and then renamed over the target. Wrapped file systems
 * record the names created, refuse them, or fail and crash at a chosen step, while the real one
 * supplies modes, inodes and links. The last tests cover the POSIX layer itself: a locked file
 * resists removal while its writer exists, and opening for writing refuses anything but a regular
 * file.
 */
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
using test_support::kLongestName;
using test_support::ForwardingFileSystem;
using test_support::names_in;
using test_support::read_file;
using test_support::status_of;
using test_support::write_file;

using Change = FaultFileSystem::Change;

// The inode tells a new file under the old name from the old file rewritten in place.
ino_t inode_of(const std::string& path) { return status_of(path).st_ino; }

// Records the temporary files a replacement creates.
struct CreationWatch final : ForwardingFileSystem {
  std::vector<std::string> created;
  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_locked_file(const std::string& path,
                                                                            mode_t mode) override {
    // The path is noted before the call, so an attempt that fails is counted too.
    created.push_back(path);
    return ForwardingFileSystem::create_locked_file(path, mode);
  }
};

// The temporary name must not be built from the target's: a target already at the longest name
// allowed would leave no room for a suffix.
TEST(ReplaceFileTest, TheTemporaryFileIsAShortHiddenNameBesideTheTargetWhateverItsLength) {
  test_support::TempFolder folder;
  for (const std::string& name : {std::string("doc.md"), kLongestName}) {
    SCOPED_TRACE(name.size());
    CreationWatch fs;
    // Two replacements of one target, so that their temporary names can be compared.
    for (const char* bytes : {"un", "deux"})
      ASSERT_TRUE(os::replace_file(fs, folder / name, bytes, {}).ok());
    ASSERT_EQ(fs.created.size(), 2u);
    EXPECT_NE(fs.created[0], fs.created[1]);  // each replacement draws its own
    for (const std::string& temporary : fs.created) {
      ASSERT_TRUE(temporary.starts_with(folder.path() + "/"));
      const std::string temporary_name = temporary.substr(folder.path().size() + 1);
      EXPECT_TRUE(os::is_temporary_name(temporary_name)) << temporary_name;
      // One dot, 12 drawn characters and the 11 of ".talvo-save" make 24, for the short target and
      // the longest alike.
      EXPECT_EQ(temporary_name.size(), 24u) << temporary_name;
    }
    EXPECT_EQ(read_file(folder / name), "deux");
  }
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"doc.md", kLongestName}));
}

// The match has to be exact: a user's own file that merely ends in ".talvo-save" must not be taken
// for a temporary.
TEST(ReplaceFileTest, TemporaryNamesAreExactlyTheGeneratedForm) {
  for (const char* name : {".k3jd2a0qz1xw.talvo-save", ".abcdefghijkl.talvo-save", ".000000000000.talvo-save"})
    EXPECT_TRUE(os::is_temporary_name(name)) << name;
  // Near misses of the form: 11 or 13 characters instead of 12, capitals, a dash, something after
  // the ending. "k3jd2a0qz1xww.talvo-save" is also 24 long but lacks the leading dot, so length
  // alone does not decide.
  for (const char* name :
       {".notes.talvo-save", ".a.talvo-save", ".texte.md.talvo-save", ".Roman.md.talvo-save", ".en-cours.talvo-save",
        ".k3jd9a0qz1xw.talvo-save",  // a digit never drawn
        ".K3JD2A0QZ1XW.talvo-save", ".k3jd2a0qz1x.talvo-save", ".k3jd2a0qz1xww.talvo-save", ".k3jd2a0qz1x-.talvo-save",
        "k3jd2a0qz1xww.talvo-save", ".k3jd2a0qz1xw.talvo-save.bak", ".k3jd2a0qz1xw.talvo-sav", ".talvo-save",
        "Roman.md"})
    EXPECT_FALSE(os::is_temporary_name(name)) << name;
}

TEST(ReplaceFileTest, ReplacesWithTheOldModeAndLeavesNothingBeside) {
  test_support::TempFolder folder;
  const std::string target = folder / "doc.md";
  write_file(target, "ancien");
  ::chmod(target.c_str(), 0604);
  // Both are read before the replacement, because afterwards the path leads to another file.
  const ino_t before = inode_of(target);
  const struct stat like = status_of(target);

  auto replaced = os::replace_file(os::posix_file_system(), target, "nouveau", {.like = &like});
  ASSERT_TRUE(replaced.ok()) << replaced.error().error.text;
  EXPECT_EQ(read_file(target), "nouveau");
  // 0604 is a mode that a usual creation mask would not produce, so it can only have come from
  // `like`.
  EXPECT_EQ(status_of(target).st_mode & 07777, 0604u);
  EXPECT_NE(inode_of(target), before);  // a new file took the name
  EXPECT_EQ(replaced->info.st_ino, inode_of(target));
  // "nouveau" is 7 bytes: the returned info describes the new file, not the one it replaced.
  EXPECT_EQ(replaced->info.st_size, 7);
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc.md"});
}

TEST(ReplaceFileTest, ANameThatMustBeFreeIsNeverTaken) {
  test_support::TempFolder folder;
  write_file(folder / "file.md", "à quelqu’un");
  // A dangling link: nowhere.md does not exist, yet the name link.md is taken. A test of existence
  // that follows links would call it free.
  ASSERT_EQ(::symlink((folder / "nowhere.md").c_str(), (folder / "link.md").c_str()), 0);
  for (const char* name : {"file.md", "link.md"}) {
    auto created = os::replace_file(os::posix_file_system(), folder / name, "x", {.may_replace = false});
    ASSERT_FALSE(created.ok()) << name;
    // The refusal comes at the rename, the last moment at which the name can be found taken, and
    // not from an earlier look that another program could outrun.
    EXPECT_EQ(created.error().step, os::ReplaceStep::Rename);
    EXPECT_EQ(created.error().error.number, EEXIST);
  }
  EXPECT_EQ(read_file(folder / "file.md"), "à quelqu’un");
  // The temporary was already written when the rename was refused, so this also shows that it was
  // cleared away.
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
  // Maps each change to the step the caller is told. Taking over owner and mode has no step of its
  // own and counts as Create.
  const Case cases[] = {
      {Change::CreateFile, os::ReplaceStep::Create}, {Change::TakeOwnerAndMode, os::ReplaceStep::Create},
      {Change::Append, os::ReplaceStep::Write},      {Change::Sync, os::ReplaceStep::Flush},
      {Change::Close, os::ReplaceStep::Close},       {Change::Rename, os::ReplaceStep::Rename},
  };
  for (const Case& c : cases) {
    for (const std::string& name : {std::string("doc.md"), kLongestName}) {
      SCOPED_TRACE(::testing::Message() << static_cast<int>(c.change) << ", a name of " << name.size() << " bytes");
      test_support::TempFolder folder;
      const std::string target = folder / name;
      write_file(target, "ancien");
      const struct stat like = status_of(target);
      FaultFileSystem fs(os::posix_file_system());
      // ENOSPC is set so that the number checked below is known to be the injected one, carried
      // through unchanged.
      fs.fail_with(os::os_error(ENOSPC));
      // The ending matches the temporary file and not the target, whose name is doc.md or the
      // longest one.
      fs.arm_path(FaultFileSystem::Mode::Fail, ".talvo-save", c.change);
      // `like` is passed so that TakeOwnerAndMode is reached.
      auto replaced = os::replace_file(fs, target, std::string(100000, 'n'), {.like = &like});
      ASSERT_FALSE(replaced.ok());
      EXPECT_EQ(replaced.error().step, c.step);
      EXPECT_EQ(replaced.error().error.number, ENOSPC);
      EXPECT_EQ(read_file(target), "ancien");
      EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{name});
    }
  }
}

// A flush of the temporary is armed to fail, so success here proves that none was asked for.
TEST(ReplaceFileTest, AReplacementWithoutFlushesNeverAsksForOne) {
  test_support::TempFolder folder;
  FaultFileSystem fs(os::posix_file_system());
  fs.arm_path(FaultFileSystem::Mode::Fail, ".talvo-save", Change::Sync);
  ASSERT_TRUE(os::replace_file(fs, folder / "doc.md", "copie", {.flush = false}).ok());
  EXPECT_EQ(read_file(folder / "doc.md"), "copie");
}

// A crash before the rename loses only the new bytes: the old ones were never touched.
TEST(ReplaceFileTest, ACrashBeforeTheRenameKeepsTheOldBytes) {
  test_support::TempFolder folder;
  const std::string target = folder / "doc.md";
  write_file(target, "ancien");
  FaultFileSystem fs(os::posix_file_system());
  for (const Change change : {Change::Sync, Change::Rename}) {
    // Armed anew on each pass, so the second crash strikes at the rename. The folder's names are
    // not checked, since a crash can leave its temporary behind.
    fs.arm_path(FaultFileSystem::Mode::Crash, ".talvo-save", change);
    EXPECT_FALSE(os::replace_file(fs, target, "nouveau", {}).ok());
    EXPECT_EQ(read_file(target), "ancien");
  }
}

// A temporary name that is taken (a leftover of the same name, or a file a removal of
// leftovers got to first) is drawn again; a folder that answers so every time is given up.
TEST(ReplaceFileTest, ATakenTemporaryNameIsDrawnAgainAFewTimes) {
  // Refuses the first `refusals` creations with EEXIST, then lets the rest through, and counts
  // them all.
  struct Taken final : ForwardingFileSystem {
    int refusals;
    int calls = 0;
    explicit Taken(int refusals) : refusals(refusals) {}
    Result<std::unique_ptr<os::WritableFile>, os::OsError> create_locked_file(const std::string& path,
                                                                              mode_t mode) override {
      if (++calls <= refusals) return fail(os::os_error(EEXIST));
      return ForwardingFileSystem::create_locked_file(path, mode);
    }
  };
  test_support::TempFolder folder;
  const std::string target = folder / "doc.md";
  // Two refusals and a success on the third draw: the caller sees nothing of the retries.
  Taken twice(2);
  ASSERT_TRUE(os::replace_file(twice, target, "nouveau", {}).ok());
  EXPECT_EQ(read_file(target), "nouveau");
  // More refusals than the replacement will sit through. It must stop in under 20 calls and hand
  // back the last EEXIST as a failure of Create.
  Taken always(1000);
  auto replaced = os::replace_file(always, target, "jamais", {});
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.error().step, os::ReplaceStep::Create);
  EXPECT_EQ(replaced.error().error.number, EEXIST);
  EXPECT_LT(always.calls, 20);
  EXPECT_EQ(read_file(target), "nouveau");
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"doc.md"});
}

// The lock lasts as long as the writer object, not just until close(). That covers the time
// between closing the temporary and renaming it, when a removal of leftovers could otherwise
// delete it.
TEST(PosixFileSystemTest, ALockedFileIsNotRemovedUntilItsWriterIsGoneEvenAfterClosing) {
  test_support::TempFolder folder;
  const std::string path = folder / ".a.talvo-save";
  os::FileSystem& fs = os::posix_file_system();
  auto file = fs.create_locked_file(path, 0600);
  ASSERT_TRUE(file.ok()) << file.error().text;
  EXPECT_EQ(fs.create_locked_file(path, 0600).error().number, EEXIST);
  ASSERT_TRUE((*file)->append("x"));
  ASSERT_TRUE((*file)->close());
  auto removed = fs.remove_unlocked_file(path);
  ASSERT_FALSE(removed.ok());
  EXPECT_EQ(removed.error().number, EWOULDBLOCK);
  EXPECT_TRUE(test_support::exists(path));
  // `file` is a Result around a unique_ptr; this resets the pointer, which destroys the writer and
  // lets the lock go.
  file->reset();
  EXPECT_TRUE(fs.remove_unlocked_file(path).ok());
  EXPECT_FALSE(test_support::exists(path));
  // Only regular files are removed this way.
  ::mkdir((folder / "dossier").c_str(), 0700);
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  write_file(folder / "vrai", "v");
  ASSERT_EQ(::symlink((folder / "vrai").c_str(), (folder / "lien").c_str()), 0);
  for (const char* name : {"dossier", "fifo", "lien", "absent"}) {
    EXPECT_FALSE(fs.remove_unlocked_file(folder / name).ok()) << name;
  }
  // "vrai" is still here along with its link: the removal neither followed the link nor took it
  // away.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"dossier", "fifo", "lien", "vrai"}));
}

TEST(PosixFileSystemTest, OpeningForWritingRefusesWhatIsNoRegularFileAtOnce) {
  test_support::TempFolder folder;
  const std::string fifo = folder / "p.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::mkdir((folder / "dossier.pdf").c_str(), 0700);
  for (const std::string& path : {fifo, folder / "dossier.pdf", std::string("/dev/null")}) {
    // Opening a FIFO for writing normally waits for a reader, and none ever comes here. The open
    // runs on another thread so that a wait shows as a timeout and not as a stuck test.
    auto opening = std::async(std::launch::async, [&] {
      return os::posix_file_system().open_for_writing(path).ok();
    });
    ASSERT_EQ(opening.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "blocked on " << path;
    EXPECT_FALSE(opening.get()) << path;
  }
}

}  // namespace
}  // namespace talvo
