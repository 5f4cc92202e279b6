/*
 * Runs write_export_file against a real temporary folder and checks what is left on disk
 * afterwards, not just the returned result. Successful writes must replace the content whole;
 * failing ones must name the stage, Create or Write, and leave both the destination and the folder
 * listing as they were. Failures come from three sources: destinations of the wrong kind, a
 * FaultFileSystem wrapped around the POSIX one, and a lowered process file-size limit. The listing
 * checks with names_in matter because they would reveal a leftover temporary file that reading the
 * destination cannot show.
 */
#include "document_export/export_file.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "file_commands/temp_folder.hpp"
#include "os/fault_file_system.hpp"

namespace talvo {
namespace {

using test_support::FaultFileSystem;
using test_support::names_in;
using test_support::TempFolder;
using Change = FaultFileSystem::Change;

// Binds a socket at `path`; the descriptor is left open for the test's life.
bool make_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The comparison is >= and not > so that at least one zero byte of the zero-initialised array
  // stays behind the copied path as its terminator.
  if (fd < 0 || path.size() >= sizeof address.sun_path) return false;
  path.copy(address.sun_path, path.size());
  // Binding is what creates the socket's entry in the folder; no listen is needed for that.
  return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Covers a FIFO, a directory, a socket, a link leading to the FIFO, and a character device. All
// must be refused at the Create stage, before any byte is sent.
TEST(ExportFileTest, OnlyARegularFileOrNothingMayStandAtTheDestination) {
  TempFolder folder;
  ASSERT_EQ(::mkfifo((folder / "pipe.pdf").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir((folder / "dossier.pdf").c_str(), 0700), 0);
  ASSERT_TRUE(make_socket(folder / "s.pdf"));
  // The link itself would be an acceptable name; it is refused for what it leads to, so the kind
  // must be judged on the target.
  ASSERT_EQ(::symlink((folder / "pipe.pdf").c_str(), (folder / "lien.pdf").c_str()), 0);
  // None of these may be opened: a FIFO without a reader would block the program for good,
  // and with one it would take the bytes.
  const int reader = ::open((folder / "pipe.pdf").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& path : {folder / "pipe.pdf", folder / "dossier.pdf", folder / "s.pdf", folder / "lien.pdf",
                                 std::string("/dev/null")}) {
    auto written = write_export_file(path, "%PDF-", os::posix_file_system());
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error().stage, ExportFileStage::Create) << path;
    EXPECT_FALSE(written.error().os.text.empty());
  }
  char byte = 0;
  // With no writer, read gives 0, and with a silent writer it gives -1 because of O_NONBLOCK. A
  // result of 1 would mean that some of "%PDF-" went into the pipe.
  EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing reached the FIFO";
  ::close(reader);
  struct stat info {};
  ASSERT_EQ(::lstat((folder / "pipe.pdf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  // The four names and no others: a refused destination is neither replaced nor accompanied by a
  // temporary file.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"dossier.pdf", "lien.pdf", "pipe.pdf", "s.pdf"}));
}

// The old content is 10000 bytes and the new one 7, so a write that did not replace the whole file
// would leave a visible tail of x.
TEST(ExportFileTest, ReplacesAFileWholeKeepingItsModeAndTheLinkThatNamesIt) {
  TempFolder folder;
  const std::string file = folder / "copie.pdf";
  test_support::write_file(file, std::string(10000, 'x'));
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // The target is relative, so it has to be resolved from the link's own folder and not from the
  // working directory.
  ASSERT_EQ(::symlink("copie.pdf", (folder / "lien.pdf").c_str()), 0);

  ASSERT_TRUE(write_export_file(folder / "lien.pdf", "nouveau", os::posix_file_system()));
  EXPECT_EQ(test_support::read_file(file), "nouveau");
  struct stat info {};
  // lstat looks at the link itself; stat would follow it and could not tell a kept link from one
  // overwritten by a regular file.
  ASSERT_EQ(::lstat((folder / "lien.pdf").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file-type bits and keeps the permission bits with setuid, setgid and
  // sticky, so the comparison is with plain 0640.
  EXPECT_EQ(info.st_mode & 07777, 0640u);

  // A destination that does not exist yet is created, and empty content is a valid export giving
  // an empty file, not an error.
  ASSERT_TRUE(write_export_file(folder / "neuf.pdf", "", os::posix_file_system()));
  EXPECT_EQ(test_support::read_file(folder / "neuf.pdf"), "");
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"copie.pdf", "lien.pdf", "neuf.pdf"}));
}

// Fails one step of the save at a time. Creating the temporary file counts as Create; appending,
// syncing, closing and renaming all count as Write.
TEST(ExportFileTest, EachFailureSaysAtWhichStageItCameAndLeavesTheDestinationAsItWas) {
  struct Case {
    Change change;
    ExportFileStage stage;
  };
  const Case cases[] = {
      {Change::CreateFile, ExportFileStage::Create},
      {Change::Append, ExportFileStage::Write},
      {Change::Sync, ExportFileStage::Write},
      {Change::Close, ExportFileStage::Write},
      {Change::Rename, ExportFileStage::Write},
  };
  TempFolder folder;
  const std::string path = folder / "copie.pdf";
  test_support::write_file(path, "ancien");
  FaultFileSystem fs(os::posix_file_system());
  fs.fail_with(os::os_error(ENOSPC));
  for (const Case& c : cases) {
    // Armed again on every turn for a different change. Nothing disarms the fault after the loop,
    // yet the writes there must succeed through the same fs, so a fault has to be used up by the
    // failure it causes.
    fs.arm_path(FaultFileSystem::Mode::Fail, ".talvo-save", c.change);
    auto written = write_export_file(path, "%PDF", fs);
    ASSERT_FALSE(written.ok()) << static_cast<int>(c.change);
    EXPECT_EQ(written.error().stage, c.stage);
    EXPECT_EQ(written.error().os.text, "No space left on device");
    EXPECT_EQ(test_support::read_file(path), "ancien");
    // Matters most for Rename, where the temporary file is already complete when the failure comes
    // and still has to be removed.
    EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"copie.pdf"}));
  }
  ASSERT_TRUE(write_export_file(path, "%PDF-1.7", fs).ok());
  ASSERT_TRUE(write_export_file(path, "%PDF", fs).ok());  // a shorter copy leaves nothing of the longer one
  EXPECT_EQ(test_support::read_file(path), "%PDF");
}

TEST(ExportFileTest, AFailedWriteLeavesTheDestinationAsItWasAndNoFileBehind) {
  TempFolder folder;
  const std::string file = folder / "copie.docx";
  test_support::write_file(file, "ancien");
  // A file-size limit makes the write fail part way, as a full disk would.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Only the soft limit is lowered. The hard limit stays as it was, which lets an unprivileged
  // process raise the soft one again afterwards.
  rlimit limit = old_limit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Of the 100000 bytes, no more than 4096 fit under the limit, so the failure comes after a
  // partial write. Both results are stored and checked once the limit is lifted, since the limit
  // would also apply to test output sent to a file.
  auto replaced = write_export_file(file, std::string(100000, 'n'), os::posix_file_system());
  auto created = write_export_file(folder / "neuf.docx", std::string(100000, 'n'), os::posix_file_system());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().stage, ExportFileStage::Write);
  ASSERT_FALSE(created);
  EXPECT_EQ(test_support::read_file(file), "ancien");
  // The absence of neuf.docx shows that a failed export to a new name does not leave a truncated
  // file there.
  EXPECT_EQ(names_in(folder.path()), (std::vector<std::string>{"copie.docx"}));
}

}  // namespace
}  // namespace talvo
