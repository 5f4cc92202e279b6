#include "os/file_system.hpp"
#include "os/file_lock.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "file_commands/temp_folder.hpp"
#include "os/forwarding_file_system.hpp"
#include "os/own_temporary.hpp"

namespace talvo {
namespace {

using test_support::TempFolder;
using test_support::write_file;

// The real comparison reads pieces of 64 KiB: texts around that size show a difference in
// any piece, and a file longer or shorter than the text.
TEST(FileSystemTest, HoldsExactlyComparesTheWholeFile) {
  const std::string big(200000, 'a');
  std::string late_difference = big;
  late_difference[150001] = 'b';
  struct Case {
    const char* name;
    std::string on_disk;
    std::string text;
    bool same;
  };
  const Case cases[] = {
      {"empty", "", "", true},
      {"small, same", "{\"a\":1}", "{\"a\":1}", true},
      {"small, one byte differs", "{\"a\":1}", "{\"a\":2}", false},
      {"large, same", big, big, true},
      {"large, differs in a later piece", late_difference, big, false},
      {"file longer by one byte", big + "a", big, false},
      {"file shorter by one byte", big.substr(1), big, false},
      {"file exactly one piece", std::string(1 << 16, 'c'), std::string(1 << 16, 'c'), true},
  };
  TempFolder folder;
  const std::string path = folder / "index.json";
  test_support::ForwardingFileSystem forwarding;  // the default, reading the file whole
  for (os::FileSystem* fs : {&os::posix_file_system(), static_cast<os::FileSystem*>(&forwarding)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      write_file(path, c.on_disk);
      auto same = fs->holds_exactly(path, c.text);
      ASSERT_TRUE(same.ok()) << same.error().text;
      EXPECT_EQ(*same, c.same);
    }
  }
}

TEST(FileSystemTest, HoldsExactlyFailsOnAnythingButARegularFile) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
  for (const char* name : {"missing", "fifo", ""}) {
    SCOPED_TRACE(name);
    const std::string path = *name ? folder / name : folder.path();
    EXPECT_FALSE(os::posix_file_system().holds_exactly(path, "").ok());
  }
}

// Whether a descriptor of this process other than `own` is open on the file `inode`.
bool opened_elsewhere(ino_t inode, int own) {
  DIR* fds = ::opendir("/proc/self/fd");
  bool found = false;
  while (const dirent* entry = fds ? ::readdir(fds) : nullptr) {
    struct stat info {};
    const int fd = std::atoi(entry->d_name);
    if (entry->d_name[0] != '.' && fd != own && fd != ::dirfd(fds) && ::fstat(fd, &info) == 0 &&
        info.st_ino == inode)
      found = true;
  }
  if (fds) ::closedir(fds);
  return found;
}

// A held lock stands for another instance's save: lock_file waits for it, and when that
// save has renamed a new file over the path meanwhile, locks the new file in its turn.
TEST(FileSystemTest, LockFileWaitsForTheHolderAndLocksTheFileThatThenHasTheName) {
  TempFolder folder;
  const std::string path = folder / "commun.md";
  write_file(path, "ancien");
  const int old_file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(old_file, LOCK_EX), 0);
  struct stat old_info {};
  ASSERT_EQ(::fstat(old_file, &old_info), 0);
  auto locking = std::async(std::launch::async, [&] {
    return os::lock_file(os::posix_file_system(), path, std::chrono::minutes(5));  // a slow machine's holder
  });
  while (!opened_elsewhere(old_info.st_ino, old_file)) std::this_thread::yield();  // it waits on the old file

  // The holder renames its new file over the path, holding that one too, as a save holds
  // its temporary file until it is done.
  write_file(folder / "neuf", "nouveau");
  const int new_file = ::open((folder / "neuf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(new_file, LOCK_EX), 0);
  ASSERT_EQ(::rename((folder / "neuf").c_str(), path.c_str()), 0);
  ::close(old_file);
  EXPECT_EQ(locking.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "not before the holder";
  ::close(new_file);
  auto lock = locking.get();
  ASSERT_TRUE(lock.ok()) << lock.error().text;

  const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "the new file is the one locked";
  lock->reset();
  EXPECT_EQ(::flock(probe, LOCK_EX | LOCK_NB), 0);
  ::close(probe);
}

// A save's lock tells a copy of the program, waiting for it, from another program's: the
// first is waited for past the patience given for the second, which is counted from the
// last sight of the first.
TEST(FileSystemTest, ALockHeldByASaveIsWaitedForAndOneHeldByAnotherProgramOnlyBriefly) {
  TempFolder folder;
  const std::string path = folder / "commun.md";
  write_file(path, "texte");
  os::FileSystem& fs = os::posix_file_system();
  {
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    auto tried = fs.try_lock_file(path);
    ASSERT_FALSE(tried.ok());
    EXPECT_EQ(tried.error().number, EWOULDBLOCK);
    auto waited = os::lock_file(fs, path, std::chrono::milliseconds(1));
    ASSERT_FALSE(waited.ok());
    EXPECT_EQ(waited.error().number, EWOULDBLOCK);
    ::close(other);
  }
  auto save = fs.try_lock_file(path);
  ASSERT_TRUE(save.ok()) << save.error().text;
  auto tried = fs.try_lock_file(path);
  ASSERT_FALSE(tried.ok());
  EXPECT_EQ(tried.error().number, EINPROGRESS);
  // Held past the patience, then for a moment by another, as a save's own new file is once
  // renamed into place.
  const auto patience = std::chrono::seconds(1);
  const auto start = std::chrono::steady_clock::now();
  auto locking = std::async(std::launch::async, [&] { return os::lock_file(fs, path, patience); });
  while (std::chrono::steady_clock::now() - start < patience + std::chrono::milliseconds(200))
    ASSERT_EQ(locking.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout) << "still waiting";
  write_file(folder / "neuf", "nouveau");
  const int renamed = ::open((folder / "neuf").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(renamed, LOCK_EX), 0);
  ASSERT_EQ(::rename((folder / "neuf").c_str(), path.c_str()), 0);
  save->reset();
  EXPECT_EQ(locking.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "not given up";
  ::close(renamed);
  auto lock = locking.get();
  EXPECT_TRUE(lock.ok()) << lock.error().text;
}

// The new file a save renames over the document stays locked until the save lets it go:
// another copy waiting for the document must see a save there too, not another program.
TEST(FileSystemTest, ASavesTemporaryIsLockedAsASave) {
  TempFolder folder;
  os::FileSystem& fs = os::posix_file_system();
  const std::string temporary = folder / os::draw_temporary_name();
  auto made = fs.create_locked_file(temporary, 0644);
  ASSERT_TRUE(made.ok()) << made.error().text;
  auto tried = fs.try_lock_file(temporary);
  ASSERT_FALSE(tried.ok());
  EXPECT_EQ(tried.error().number, EINPROGRESS);
}

TEST(FileSystemTest, LockFileRefusesAtOnceWhatIsNoRegularFile) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "fifo.md").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder / "dossier.md").c_str(), 0700), 0);
  const struct {
    const char* name;
    int number;
  } cases[] = {{"absent.md", ENOENT}, {"dossier.md", EISDIR}, {"fifo.md", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lock = os::posix_file_system().try_lock_file(folder / c.name);
    ASSERT_FALSE(lock.ok());
    EXPECT_EQ(lock.error().number, c.number);  // 0: no regular file
  }
}

}  // namespace
}  // namespace talvo
