/*
 * Checks how document files are named and how DocumentsFolder keeps its listing of them. The
 * listing is remembered between calls, so the tests count how often the disk is really asked and
 * compare the remembered names with those on the disk after each kind of change.
 */
#include "library/documents_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "library_fixture.hpp"
#include "os/forwarding_file_system.hpp"

namespace talvo::test_support {
namespace {

// Counts the listings asked of the disk.
class CountingFileSystem final : public ForwardingFileSystem {
 public:
  // Counts before forwarding, so a listing that fails is counted too.
  Result<std::vector<os::FolderEntry>, os::ListError> list_folder(const std::string& path) override {
    ++listings;
    return ForwardingFileSystem::list_folder(path);
  }
  int listings = 0;
};

// The listing must have succeeded, as it is dereferenced unchecked. Sorting removes any dependence
// on the order the disk gives.
std::vector<std::string> names_of(const DocumentsFolder::Listing& listing) {
  std::vector<std::string> names;
  for (const os::FolderEntry& entry : *listing) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DocumentsFolderTest, DocumentFileNamesAreTheIdAndTheSuffix) {
  EXPECT_EQ(document_file_name(id_n(1)), id_n(1) + ".md");
  struct Case {
    const char* file_name;
    bool of_the_id;
  };
  const std::string id = id_n(1);
  // The match is exact: letter case, a further suffix or a lone ".md" all make it false.
  const Case cases[] = {
      {"00000000-0000-4000-8000-000000000001.md", true},
      {"00000000-0000-4000-8000-000000000001.MD", false},
      {"00000000-0000-4000-8000-000000000001.md.deleted", false},
      {"00000000-0000-4000-8000-000000000002.md", false},
      {"00000000-0000-4000-8000-000000000001", false},
      {".md", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_document_file_name_of(c.file_name, id), c.of_the_id) << c.file_name;
}

// Whatever the change, the next listing is the folder as it is now, and it is read from the
// disk at most once between two changes.
TEST(DocumentsFolderTest, EveryChangeKeepsTheListingTrue) {
  struct Case {
    const char* name;
    std::function<void(DocumentsFolder&)> change;
    bool listed_again;  // a clean crash-safe write updates the listing instead
  };
  const Case cases[] = {
      {"write a new file", [](DocumentsFolder& f) { ASSERT_TRUE(f.write("b.md", "b").ok()); }, false},
      {"write over a file", [](DocumentsFolder& f) { ASSERT_TRUE(f.write("a.md", "a2").ok()); }, false},
      {"remove", [](DocumentsFolder& f) { ASSERT_TRUE(f.remove("a.md").ok()); }, true},
      {"rename", [](DocumentsFolder& f) { ASSERT_TRUE(f.rename_replacing("a.md", "a.md.deleted").ok()); }, true},
      {"repair a leftover", [](DocumentsFolder& f) { ASSERT_TRUE(f.repair("c.md").ok()); }, true},
      {"create the folder", [](DocumentsFolder& f) { ASSERT_TRUE(f.create().ok()); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder data;
    const std::string path = data.path() + "/documents";
    CountingFileSystem fs;
    DocumentsFolder folder(path, fs);
    ASSERT_TRUE(folder.create().ok());
    // These files bypass the folder object, so they must be written before its first listing,
    // which would not learn of them later.
    write_bytes(path + "/a.md", "a");
    write_bytes(path + "/c.md.tmp", "partial");
    ASSERT_TRUE(folder.listing().ok());
    ASSERT_TRUE(folder.listing().ok());
    EXPECT_EQ(fs.listings, 1);

    // An ASSERT that fails inside the change leaves only the lambda, so the checks below still
    // run.
    c.change(folder);
    const std::vector<std::string> after = names_of(folder.listing());
    EXPECT_EQ(after, names_in(path));
    // One listing came from the set-up; a change that drops the remembered one makes it two.
    // names_in is given only the path and adds nothing to the count.
    EXPECT_EQ(fs.listings, c.listed_again ? 2 : 1);
  }
}

}  // namespace
}  // namespace talvo::test_support
