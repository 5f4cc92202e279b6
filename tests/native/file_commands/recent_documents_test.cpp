/*
 * Checks the list of recently opened documents through its public calls and through the bytes it
 * leaves on disk. A typical test makes real documents in a temporary folder, writes or omits a
 * list file, loads it, changes the list, then compares the entries in memory with the file. The
 * two can differ on purpose: some paths stay in memory without being written, and a list that
 * lacks the lock changes in memory only. Loading filters but does not write, while remembering,
 * removing and listing may rewrite the file.
 */
#include "file_commands/recent_documents.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"
#include "json/writer.hpp"
#include "os/process_lock.hpp"
#include "os/replace_file.hpp"

namespace talvo {
namespace {

using test_support::TempFolder;

class RecentDocumentsTest : public ::testing::Test {
 protected:
  // Creates `count` documents d0.md … and answers their paths.
  std::vector<std::string> make_documents(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      paths.push_back(folder_ / ("d" + std::to_string(i) + ".md"));
      test_support::write_file(paths.back(), "x");
    }
    return paths;
  }
  std::string list_file() const { return folder_ / "data/os.orvane.talvo/recent-documents.txt"; }
  // Writes `text` as the list file and loads it. mkdir makes one level at a time, so the parent
  // comes first. Its result is ignored because a test may call this repeatedly, when both folders
  // already exist.
  std::unique_ptr<RecentDocuments> load_text(std::string_view text) {
    ::mkdir((folder_ / "data").c_str(), 0700);
    ::mkdir((folder_ / "data/os.orvane.talvo").c_str(), 0700);
    test_support::write_file(list_file(), text);
    return load_recent_documents(list_file(), os::posix_file_system());
  }
  // Puts the separator between paths and none after the last, which is also the form the list
  // writes, so tests can compare the result with the file directly.
  static std::string lines(const std::vector<std::string>& paths, std::string_view separator = "\n") {
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) text += (i ? std::string(separator) : "") + paths[i];
    return text;
  }

  TempFolder folder_;
};

TEST_F(RecentDocumentsTest, LoadKeepsTheFirstTenDistinctRegularFilesWithoutRewriting) {
  auto docs = make_documents(12);
  const std::string text = lines(docs);
  auto recent = load_text(text);
  // Of d0 to d11, d0 to d9 stay. The file still holds all twelve lines, since the limit is applied
  // in memory.
  EXPECT_EQ(recent->entries(), std::vector<std::string>(docs.begin(), docs.begin() + 10));
  EXPECT_EQ(test_support::read_file(list_file()), text);
}

TEST_F(RecentDocumentsTest, LoadDropsWhatIsNotAnExistingRegularFile) {
  auto docs = make_documents(3);
  ::mkdir((folder_ / "folder.md").c_str(), 0700);
  ::mkfifo((folder_ / "p.md").c_str(), 0600);
  // Line by line: blank, a folder, a missing file, d0 with a trailing space (a name that does not
  // exist), a FIFO, d1 ended by CRLF, d1 again spelled with a double slash, d0, d2. What remains
  // is d1, d0, d2, in file order.
  const std::string text = "\n" + folder_ / "folder.md" + "\n" + folder_ / "missing.md" + "\n" + docs[0] + " \n" +
                           folder_ / "p.md" + "\n" + docs[1] + "\r\n" + folder_.path() + "//d1.md\n" + docs[0] +
                           "\n" + docs[2] + "\n";
  auto recent = load_text(text);
  EXPECT_EQ(recent->entries(), (std::vector<std::string>{docs[1], docs[0], docs[2]}));
}

TEST_F(RecentDocumentsTest, LoadGivesNothingForAFileThatIsNotUtf8OrHasABom) {
  auto docs = make_documents(2);
  // One invalid byte discards the whole list, including the valid lines before it.
  EXPECT_TRUE(load_text(docs[0] + "\n" + docs[1] + "\n\xFF")->entries().empty());
  // The byte order mark counts as part of the first path, which then names no file. Only that line
  // is lost.
  EXPECT_EQ(load_text("\xEF\xBB\xBF" + docs[0] + "\n" + docs[1])->entries(), std::vector<std::string>{docs[1]});
  EXPECT_EQ(load_text(docs[0] + "\r")->entries(), std::vector<std::string>{});  // a final "\r" stays in the path
  EXPECT_TRUE(load_recent_documents(folder_ / "no/such/file.txt", os::posix_file_system())->entries().empty());
}

TEST_F(RecentDocumentsTest, RememberMovesToTheFrontAndKeepsTen) {
  auto docs = make_documents(11);
  auto recent = load_text(lines({docs[4], docs[3], docs[2], docs[1], docs[0]}));
  recent->remember(docs[0]);
  EXPECT_EQ(recent->entries(), (std::vector<std::string>{docs[0], docs[4], docs[3], docs[2], docs[1]}));
  // After d0 to d4, this brings d1 to d4 forward again and adds d5 to d10. The eleventh distinct
  // path pushes out d0.
  for (int i = 1; i <= 10; ++i) recent->remember(docs[static_cast<std::size_t>(i)]);
  const auto entries = recent->entries();
  ASSERT_EQ(entries.size(), 10u);
  EXPECT_EQ(entries.front(), docs[10]);
  EXPECT_EQ(entries.back(), docs[1]);  // docs[0], the oldest, was dropped
  EXPECT_EQ(test_support::read_file(list_file()), lines(entries));
  // An equal path in another spelling replaces the entry.
  recent->remember(folder_.path() + "/./d5.md");
  // Still ten, because the path matches d5 by its components. The entry takes the new spelling as
  // given, not a normalised one.
  EXPECT_EQ(recent->entries().size(), 10u);
  EXPECT_EQ(recent->entries()[0], folder_.path() + "/./d5.md");
}

TEST_F(RecentDocumentsTest, RemoveWritesOnlyWhenSomethingWasRemoved) {
  auto docs = make_documents(2);
  // CRLF separators reveal a rewrite, which would join the paths with "\n" alone.
  auto recent = load_text(lines(docs, "\r\n"));
  EXPECT_FALSE(recent->remove(folder_ / "other.md"));
  EXPECT_EQ(test_support::read_file(list_file()), lines(docs, "\r\n"));  // untouched
  EXPECT_TRUE(recent->remove(folder_.path() + "//d0.md"));
  EXPECT_EQ(recent->entries(), std::vector<std::string>{docs[1]});
  EXPECT_EQ(test_support::read_file(list_file()), docs[1]);
}

TEST_F(RecentDocumentsTest, ContainsComparesByComponents) {
  auto docs = make_documents(1);
  auto recent = load_text(docs[0]);
  // The "." component and the trailing slash are ignored, but letter case counts, as the next
  // check shows.
  EXPECT_TRUE(recent->contains(folder_.path() + "/./d0.md/"));
  EXPECT_FALSE(recent->contains(folder_ / "D0.md"));
}

TEST_F(RecentDocumentsTest, FirstListingCreatesThePrivateDataFolderAndAnEmptyFile) {
  // Loading alone creates nothing on disk; the first call to list() makes the folder and the file.
  auto recent = load_recent_documents(list_file(), os::posix_file_system());
  EXPECT_FALSE(test_support::exists(folder_ / "data"));
  EXPECT_EQ(to_json(recent->list()), "[]");
  EXPECT_EQ(test_support::read_file(list_file()), "");
  struct stat info {};
  ASSERT_EQ(::stat((folder_ / "data/os.orvane.talvo").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(RecentDocumentsTest, ListingDropsVanishedFilesAndAnswersRecords) {
  auto docs = make_documents(3);
  // Access and modification times are both 1 s + 500,000,000 ns, hence the 1500 milliseconds
  // expected below.
  const timespec times[2] = {{1, 500000000}, {1, 500000000}};
  ASSERT_EQ(::utimensat(AT_FDCWD, docs[1].c_str(), times, 0), 0);
  // Load before the unlink: otherwise loading would already drop d2, and list() would have nothing
  // to remove.
  auto recent = load_text(lines(docs));
  ::unlink(docs[2].c_str());
  // d0 keeps its real modification time, so the expected value is read from a second listing.
  EXPECT_EQ(to_json(recent->list()), "[{\"path\":" + json::quoted(docs[0]) +
                                         ",\"name\":\"d0.md\",\"modifiedMillis\":" +
                                         std::to_string(recent->list()[0].modified_millis) +
                                         "},{\"path\":" + json::quoted(docs[1]) +
                                         ",\"name\":\"d1.md\",\"modifiedMillis\":1500}]");
  EXPECT_EQ(test_support::read_file(list_file()), lines({docs[0], docs[1]}));
}

// Written lossily, such a path would name another file at the next start.
TEST_F(RecentDocumentsTest, PathsThatAreNotUnicodeAreNeitherListedNorWritten) {
  auto docs = make_documents(1);
  const std::string odd = folder_ / "\xFF.md";
  test_support::write_file(odd, "x");
  auto recent = load_recent_documents(list_file(), os::posix_file_system());
  recent->remember(docs[0]);
  recent->remember(odd);
  const auto listed = recent->list();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "d0.md");
  // The path that is not Unicode stays in memory, though it is missing from both the listing and
  // the file.
  EXPECT_EQ(recent->entries().size(), 2u);
  EXPECT_EQ(test_support::read_file(list_file()), docs[0]);
}

TEST_F(RecentDocumentsTest, PathsWithLineBreaksNeverReachTheFile) {
  auto docs = make_documents(1);
  // Written as it is, this path would read back as two lines, one ending in "a" and the other
  // "b.md".
  const std::string broken = folder_ / "a\nb.md";
  test_support::write_file(broken, "x");
  auto recent = load_recent_documents(list_file(), os::posix_file_system());
  recent->remember(docs[0]);
  recent->remember(broken);
  // No such file was created: remember() takes the path without checking that it exists.
  recent->remember(folder_ / "c\r.md");
  EXPECT_EQ(recent->entries().size(), 3u);  // kept for this run
  EXPECT_EQ(test_support::read_file(list_file()), docs[0]);
  EXPECT_EQ(load_recent_documents(list_file(), os::posix_file_system())->entries(), std::vector<std::string>{docs[0]});
}

// Two lists on one file, each with a lock of its own on one lock file, stand for two
// running copies of the program.
TEST_F(RecentDocumentsTest, OnlyTheCopyHoldingTheDataFolderRewritesTheFile) {
  auto docs = make_documents(3);
  const std::string lock_file = folder_ / "data/os.orvane.talvo/talvo.lock";
  auto first = load_recent_documents(list_file(), os::posix_file_system());
  // The list is the lock's only owner here, so destroying the list also lets go of the lock.
  first->write_only_while_holding(std::make_shared<os::ProcessLock>(lock_file, os::posix_file_system()));
  auto second = load_recent_documents(list_file(), os::posix_file_system());
  second->write_only_while_holding(std::make_shared<os::ProcessLock>(lock_file, os::posix_file_system()));

  first->remember(docs[0]);
  // The first copy's next rewrite, caught half-written: the second copy's rewrite would
  // remove it, and the first would then move the second's half-written file into place.
  const std::string in_flight = folder_ / "data/os.orvane.talvo/.recent-documents.txt.talvo-save";
  // The second path is cut after four characters, as an interrupted write would leave it.
  test_support::write_file(in_flight, docs[1] + "\n" + docs[0].substr(0, 4));

  // From here to the checks, each call on the second list would normally rewrite the file. Without
  // the lock they change only its memory, which started empty because no file existed when it was
  // loaded.
  second->remember(docs[2]);
  EXPECT_EQ(second->list().size(), 1u);
  EXPECT_TRUE(second->remove(docs[2]));
  second->remember(docs[1]);
  EXPECT_EQ(test_support::read_file(list_file()), docs[0]);
  EXPECT_TRUE(test_support::exists(in_flight));
  EXPECT_EQ(second->entries(), std::vector<std::string>{docs[1]}) << "kept in memory";

  first.reset();  // the first copy ends
  // The next change after the lock is free writes the second list's whole memory, including d1
  // remembered earlier. It replaces the first list's content, so d0 is no longer in the file.
  second->remember(docs[2]);
  EXPECT_EQ(test_support::read_file(list_file()), lines({docs[2], docs[1]}));
}

}  // namespace
}  // namespace talvo
