/*
 * Pins the values a file version is built from: fixed fingerprints for known bytes, milliseconds
 * computed from a real file's timestamps, and a size read from file status while the fingerprint
 * comes from the content passed in.
 */
#include "file_commands/file_version.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"

namespace talvo {
namespace {

using test_support::TempFolder;

TEST(FileVersionTest, FingerprintIsSipHashOfLengthThenContent) {
  struct Case {
    std::string content;
    const char* fingerprint;
  };
  // Lengths sit around the 8-byte block: 0, 3, 7, 8 and 16 bytes, then multi-byte text.
  const Case cases[] = {
      {"", "bd60acb658c79e45"},
      {"abc", "4aa3e4b34416e6c9"},
      {"abcdefgh", "c1a21d009ceb0ef5"},  // exactly one block after the length
      {"1234567", "9d551ee2b62a3dfa"},
      {"123456789abcdefg", "d17da36890deedd0"},
      {"é", "443eb94c5500f875"},
      {"Élan — tête\n", "fcd9f21c070aed44"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_fingerprint(c.content), c.fingerprint) << c.content;
}

TEST(FileVersionTest, ModifiedMillisTruncatesAndIsZeroBefore1970) {
  struct Case {
    time_t seconds;
    long nanoseconds;
    std::uint64_t millis;
  };
  // Division drops the remainder: 123999999 ns gives 123 ms, not 124. Negative seconds give 0,
  // since the result is unsigned.
  const Case cases[] = {
      {1, 500000000, 1500},
      {0, 999999, 0},
      {1700000000, 123999999, 1700000000123},
      {-1, 0, 0},
      {-86400 * 365, 500000000, 0},
  };
  TempFolder folder;
  const std::string file = folder / "a.md";
  test_support::write_file(file, "x");
  for (const Case& c : cases) {
    // utimensat takes access time first, modification time second; both are set alike.
    const timespec times[2] = {{c.seconds, c.nanoseconds}, {c.seconds, c.nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    EXPECT_EQ(modified_millis(test_support::status_of(file)), c.millis) << c.seconds << "." << c.nanoseconds;
  }
}

TEST(FileVersionTest, SizeComesFromTheMetadataNotTheContentGiven) {
  TempFolder folder;
  const std::string file = folder / "a.md";
  test_support::write_file(file, "é😀");  // 6 bytes, 2 characters
  // Empty content against a 6-byte file separates the two sources: the fingerprint must equal the
  // empty string's above.
  const FileVersion version = file_version(test_support::status_of(file), "");
  EXPECT_EQ(version.size, 6u);
  EXPECT_EQ(version.fingerprint, "bd60acb658c79e45");
}

}  // namespace
}  // namespace talvo
