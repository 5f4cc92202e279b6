#include "os/file_system.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"
#include "os/forwarding_file_system.hpp"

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

}  // namespace
}  // namespace talvo
