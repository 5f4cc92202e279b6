/*
 * Checks a lock file that one ProcessLock at a time can hold, on real files in a temporary folder.
 * Two locks on one path compete inside a single process: the second is refused while the first
 * lives and succeeds after the first is destroyed. The other tests look at what the first hold
 * leaves on disk, at the flags of its descriptor, and at the error given when the folder cannot be
 * made.
 */
#include "os/process_lock.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include "file_commands/temp_folder.hpp"

namespace talvo::os {
namespace {

using test_support::TempFolder;

// The descriptor of this process that is open on `path`, or -1.
int descriptor_open_on(const std::string& path) {
  // /proc/self/fd has one symlink per open descriptor: the link's name is the number and its
  // target the path. A link that cannot be read gives an empty path and is passed over.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (std::filesystem::read_symlink(entry.path(), ignored) == path) return std::stoi(entry.path().filename());
  }
  return -1;
}

// Each ProcessLock opens the file anew, so two of them on one path stand for two processes.
TEST(ProcessLockTest, OneHolderAtATimeUntilItGoes) {
  TempFolder folder;
  const std::string path = folder / "data/talvo.lock";
  auto first = std::make_unique<ProcessLock>(path, os::posix_file_system());
  ProcessLock second(path, os::posix_file_system());

  ASSERT_TRUE(first->hold().ok());
  EXPECT_TRUE(first->hold().ok()) << "held already";
  const auto refused = second.hold();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().problem, LockProblem::HeldElsewhere);
  EXPECT_EQ(refused.error().error.number, EWOULDBLOCK);
  EXPECT_FALSE(second.hold().ok()) << "still held elsewhere";

  first.reset();
  EXPECT_TRUE(second.hold().ok()) << "free once its holder has gone";
}

TEST(ProcessLockTest, MakesItsPrivateFileAndFolderAndKeepsTheDescriptorFromChildren) {
  TempFolder folder;
  const std::string path = folder / "new/data/talvo.lock";
  ProcessLock lock(path, os::posix_file_system());
  EXPECT_FALSE(test_support::exists(folder / "new")) << "nothing before the first hold";
  ASSERT_TRUE(lock.hold().ok());

  EXPECT_EQ(std::filesystem::status(folder / "new/data").permissions(), std::filesystem::perms::owner_all);
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // A child that inherited it (a launched link handler) would keep the lock after exit.
  const int fd = descriptor_open_on(path);
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
}

TEST(ProcessLockTest, AFolderThatCannotBeMadeIsTheSystemsError) {
  TempFolder folder;
  test_support::write_file(folder / "file", "x");
  // "file" is a regular file, so it cannot serve as the lock's folder. The ENOTDIR must come back
  // as Other, not as a lock held elsewhere.
  ProcessLock lock(folder / "file/talvo.lock", os::posix_file_system());
  const auto failed = lock.hold();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().problem, LockProblem::Other);
  EXPECT_EQ(failed.error().error.number, ENOTDIR);
}

}  // namespace
}  // namespace talvo::os
