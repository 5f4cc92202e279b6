// index.json as the store knows it: parsed only for bytes it does not know, records lent
// read-only or taken out to be changed, and the write that runs in the background.
#include "library/index_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "library/records_json.hpp"
#include "library_fixture.hpp"
#include "os/fault_file_system.hpp"

namespace talvo::test_support {
namespace {

// Counts whole reads of a file, the reads a parse needs; a comparison with known bytes is
// the real one, which reads no file whole.
struct ReadCount final : ForwardingFileSystem {
  int reads = 0;
  Result<bool, os::OsError> holds_exactly(const std::string& path, std::string_view bytes) override {
    return os::posix_file_system().holds_exactly(path, bytes);
  }
  Result<os::FileContent, os::OsError> read_file(const std::string& path) override {
    ++reads;
    return ForwardingFileSystem::read_file(path);
  }
};

LibraryIndex two_documents() {
  LibraryIndex index;
  for (const int n : {1, 2})
    index.documents.push_back(LibraryDocument{.id = id_n(n),
                                              .title = "T" + std::to_string(n),
                                              .file_name = id_n(n) + ".md",
                                              .created_at = "2026-03-01T10:00:00.000Z",
                                              .updated_at = "2026-03-01T10:00:00.000Z"});
  return index;
}

void open_second(LibraryIndex& index) {
  index.documents[1].last_opened_at = "2026-03-02T10:00:00.000Z";
  index.active_document_id = index.documents[1].id;
}

struct IndexFileTest : ::testing::Test {
  TempFolder folder;
  std::string path = folder / "index.json";
};

TEST_F(IndexFileTest, BytesItKnowsAreNotParsedAgainAndOthersAre) {
  ReadCount fs;
  IndexFile file(path, fs);
  ASSERT_LIBRARY_OK(file.write(two_documents(), std::nullopt));
  EXPECT_EQ(read_file(path), library_index_file_text(two_documents()));

  IndexFile other(path, fs);  // another run of the program knows nothing yet
  auto first = other.read();
  ASSERT_LIBRARY_OK(first);
  EXPECT_EQ(**first, two_documents());
  EXPECT_EQ(fs.reads, 1);
  for (IndexFile* known : {&file, &other}) {
    auto again = known->read();
    ASSERT_LIBRARY_OK(again);
    EXPECT_EQ(*again, known->known());
  }
  EXPECT_EQ(fs.reads, 1);

  LibraryIndex changed = two_documents();
  changed.documents[0].title = "Autre";
  write_file(path, library_index_file_text(changed));
  auto reread = other.read();
  ASSERT_LIBRARY_OK(reread);
  EXPECT_EQ(**reread, changed);
  EXPECT_EQ(fs.reads, 2);
}

TEST_F(IndexFileTest, AnUnreadableIndexIsAnErrorAndALongTitleIsCutAsItIsRead) {
  IndexFile file(path, os::posix_file_system());
  EXPECT_EQ(file.read().error().kind, LibraryError::Kind::IoStep);  // no file
  write_file(path, "{");
  EXPECT_EQ(file.read().error().kind, LibraryError::Kind::InvalidIndex);
  EXPECT_EQ(file.known(), nullptr);

  LibraryIndex stored = two_documents();
  stored.documents[0].title = std::string(kMaxTitleCharacters + 5, 't');
  write_file(path, library_index_file_text(stored));
  auto read = file.read();
  ASSERT_LIBRARY_OK(read);
  EXPECT_EQ((*read)->documents[0].title, std::string(kMaxTitleCharacters - 1, 't') + "\u2026");
}

// An opening's change is made to the records themselves when no one else holds them, and
// to a copy when they were lent: what a holder was lent never changes.
TEST_F(IndexFileTest, TakenRecordsAreMovedUnlessLentAndThenCopied) {
  for (const bool lend : {false, true}) {
    SCOPED_TRACE(lend);
    IndexFile file(path, os::posix_file_system());
    ASSERT_LIBRARY_OK(file.write(two_documents(), "listing"));
    std::shared_ptr<const LibraryIndex> lent;
    if (lend) lent = file.share();
    const LibraryDocument* const records = file.known()->documents.data();

    file.write_in_background(file.take(), open_second);
    EXPECT_EQ(file.known(), nullptr);
    EXPECT_EQ(file.join(), std::nullopt);

    LibraryIndex opened = two_documents();
    open_second(opened);
    ASSERT_NE(file.known(), nullptr);
    EXPECT_EQ(*file.known(), opened);
    EXPECT_EQ(read_file(path), library_index_file_text(opened));
    EXPECT_EQ(file.known()->documents.data() == records, !lend);
    if (lend) {
      EXPECT_EQ(*lent, two_documents());
    }
    EXPECT_TRUE(file.known_valid_with("listing"));  // an opening keeps the records valid
  }
}

TEST_F(IndexFileTest, ValidityHoldsForTheListingItWasFoundWithUntilOtherBytesAreRead) {
  IndexFile file(path, os::posix_file_system());
  ASSERT_LIBRARY_OK(file.write(two_documents(), std::nullopt));
  EXPECT_FALSE(file.known_valid_with(std::nullopt));
  file.found_valid_with("a");
  EXPECT_TRUE(file.known_valid_with("a"));
  EXPECT_FALSE(file.known_valid_with("b"));
  EXPECT_FALSE(file.known_valid_with(std::nullopt));
  ASSERT_LIBRARY_OK(file.read());
  EXPECT_TRUE(file.known_valid_with("a"));

  LibraryIndex other = two_documents();
  other.documents.pop_back();
  write_file(path, library_index_file_text(other));
  ASSERT_LIBRARY_OK(file.read());
  EXPECT_FALSE(file.known_valid_with("a"));
}

TEST_F(IndexFileTest, AFailedWriteKeepsTheOldFileAndWhatIsKnown) {
  FaultFileSystem fs(os::posix_file_system());
  IndexFile file(path, fs);
  ASSERT_LIBRARY_OK(file.write(two_documents(), "a"));
  LibraryIndex other = two_documents();
  other.documents.pop_back();

  fs.arm_path(FaultFileSystem::Mode::Fail, "index.json.tmp", FaultFileSystem::Change::Sync);
  EXPECT_FALSE(file.write(other, "a").ok());
  EXPECT_EQ(*file.known(), two_documents());
  EXPECT_TRUE(file.known_valid_with("a"));

  // In the background the records were taken out: the file is read again.
  fs.arm_path(FaultFileSystem::Mode::Fail, "index.json.tmp", FaultFileSystem::Change::Sync);
  file.write_in_background(file.take(), open_second);
  EXPECT_EQ(file.join(), std::nullopt);
  EXPECT_EQ(file.known(), nullptr);
  EXPECT_EQ(read_file(path), library_index_file_text(two_documents()));
  EXPECT_EQ(names_in(folder.path()), std::vector<std::string>{"index.json"});
  auto read = file.read();
  ASSERT_LIBRARY_OK(read);
  EXPECT_EQ(**read, two_documents());
}

TEST_F(IndexFileTest, WhatThrowsInTheBackgroundIsAnsweredByTheJoin) {
  IndexFile file(path, os::posix_file_system());
  ASSERT_LIBRARY_OK(file.write(two_documents(), std::nullopt));
  file.write_in_background(file.take(), [](LibraryIndex&) { throw std::runtime_error("cassé"); });
  EXPECT_EQ(file.join(), std::optional<std::string>("cassé"));
  EXPECT_EQ(file.known(), nullptr);
  EXPECT_EQ(file.join(), std::nullopt);  // nothing runs any more
  EXPECT_EQ(read_file(path), library_index_file_text(two_documents()));
}

// Records that are not UTF-8 are written repaired: they are known until the next read,
// which parses the file.
TEST_F(IndexFileTest, RecordsTheWriterRepairedAreParsedFromTheFileAgain) {
  ReadCount fs;
  IndexFile file(path, fs);
  LibraryIndex broken = two_documents();
  broken.documents[0].title = "T\xFF";
  ASSERT_LIBRARY_OK(file.write(broken, std::nullopt));
  EXPECT_EQ(*file.known(), broken);
  auto read = file.read();
  ASSERT_LIBRARY_OK(read);
  EXPECT_EQ(fs.reads, 1);
  EXPECT_NE((*read)->documents[0].title, broken.documents[0].title);
}

}  // namespace
}  // namespace talvo::test_support
