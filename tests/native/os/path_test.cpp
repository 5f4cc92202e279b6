/*
 * Checks the path functions with tables of cases, on text alone and without touching the disk. Two
 * views of a path are covered: one cuts at the last slash byte by byte, the other works on
 * components and ignores repeated slashes. The remaining tests cover joining, exact suffixes and
 * extensions. Many rows sit on the borders where the two views, or an absent and an empty result,
 * differ.
 */
#include "os/path.hpp"

#include <gtest/gtest.h>

namespace talvo::os {
namespace {

// The cut takes away a single slash, so "/a//x" leaves "/a/". A file directly under the root keeps
// "/" as its parent, which tells it apart from a bare name, whose parent is nullopt. Bytes that
// are not valid UTF-8 pass through unchanged.
TEST(PathTest, FileNameAndParentFolder) {
  struct Case {
    const char* path;
    const char* name;
    std::optional<std::string> parent;
  };
  const Case cases[] = {
      {"/home/u/notes.md", "notes.md", "/home/u"},
      {"/notes.md", "notes.md", "/"},
      {"notes.md", "notes.md", std::nullopt},  // no slash
      {"a/b", "b", "a"},
      {"/home/u/", "", "/home/u"},  // a trailing slash ends an empty name
      {"/", "", "/"},
      {"", "", std::nullopt},
      {"//x", "x", "/"},
      {"/a//x", "x", "/a/"},
      {"/home/u/.hidden", ".hidden", "/home/u"},
      {"/d/..", "..", "/d"},
      {"dossier\\x.md", "dossier\\x.md", std::nullopt},  // a backslash is an ordinary byte
      {"/d/caf\xC3\xA9/\xFF.md", "\xFF.md", "/d/caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_name(c.path), c.name) << c.path;
    EXPECT_EQ(text_before_last_slash(c.path), c.parent) << c.path;
  }
}

// Empty components and inner "." components drop out, so "/home//u/./a.md" compares as home, u,
// a.md under the root. Nothing is resolved: ".." stays, and a relative path never equals an
// absolute one.
TEST(PathTest, EqualityIsByComponents) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"/home/u/a.md", "/home/u/a.md", true},
      {"/home//u/./a.md", "/home/u/a.md", true},
      {"/home/u/a.md/", "/home/u/a.md", true},
      {"/home/u/../u/a.md", "/home/u/a.md", false},  // ".." is a name like any other
      {"/home/U/a.md", "/home/u/a.md", false},
      {"/home/u/a.MD", "/home/u/a.md", false},
      {"home/u/a.md", "/home/u/a.md", false},
      {"./a.md", "a.md", false},  // a leading "." is kept
      {"a/./b.md", "a/b.md", true},
      {"/home/u\\a.md", "/home/u/a.md", false},  // a backslash is an ordinary character
      {"/", "//", true},
      {"", ".", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(paths_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    // Keys must agree with paths_equal in both directions, or a lookup by key would merge
    // different paths or miss equal ones.
    EXPECT_EQ(path_key(c.a) == path_key(c.b), c.equal) << c.a << " vs " << c.b;
  }
}

// By components, unlike the plain text before the last '/': a trailing '/' or "." ends no
// name, so the folder of "a/b/" is "a".
TEST(PathTest, FolderIsThePathWithoutItsLastComponent) {
  struct Case {
    const char* path;
    // An empty folder and nullopt differ: "a.md" has one component and leaves "", while "/" and ""
    // have no component to take away.
    std::optional<std::string> folder;
  };
  const Case cases[] = {
      {"/home/u/a.md", "/home/u"}, {"a/b/", "a"},      {"/home//u/./a.md", "/home/u"}, {"/a.md", "/"},
      {"a.md", ""},                {"/", std::nullopt}, {"", std::nullopt},            {"/d/..", "/d"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_without_last_component(c.path), c.folder) << c.path;
}

// The slash is added only after a folder that is not empty and does not already end in one. An
// empty folder thus keeps the name relative instead of moving it to the root, and an empty name
// still gets its slash, as in "d/".
TEST(PathTest, JoinPutsOneSlashBetween) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"/home/u", "a.md", "/home/u/a.md"},
      {"/", "a.md", "/a.md"},
      {"/home/u/", "a.md", "/home/u/a.md"},
      {"", "a.md", "a.md"},
      {"d", "", "d/"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.joined) << c.folder << " + " << c.name;
}

// Exact bytes: unlike an extension, a suffix has no letter case and may be the whole name.
TEST(PathTest, WithoutSuffixCutsOnlyAnExactEnding) {
  // A name shorter than the suffix gives nullopt, as "md" does for ".md". An empty suffix matches
  // and leaves the whole name.
  struct Case {
    const char* name;
    const char* suffix;
    std::optional<std::string_view> rest;
  };
  const Case cases[] = {
      {"a.md.deleted", ".deleted", "a.md"}, {".deleted", ".deleted", ""},    {"a.md", ".MD", std::nullopt},
      {"a.md.tmp.bak", ".tmp", std::nullopt}, {"md", ".md", std::nullopt}, {"x", "", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(without_suffix(c.name, c.suffix), c.rest) << c.name << " - " << c.suffix;
}

// No extension and an empty one are different results: "notes" gives nullopt, "notes." gives "".
// In ".." the last dot is not the leading one, so the extension is empty and the stem is ".".
TEST(PathTest, ExtensionIsAfterTheLastDotThatDoesNotLeadTheName) {
  struct Case {
    const char* name;
    std::optional<std::string_view> extension;
    const char* stem;
  };
  const Case cases[] = {
      {"notes.md", "md", "notes"},
      {"notes.tar.md", "md", "notes.tar"},
      {"NOTES.MD", "MD", "NOTES"},
      {"notes", std::nullopt, "notes"},
      {".md", std::nullopt, ".md"},  // a leading dot does not count
      {".md.md", "md", ".md"},
      {"notes.", "", "notes"},
      {"..", "", "."},
      {".", std::nullopt, "."},
      {"", std::nullopt, ""},
      {"r.p\xC3", "p\xC3", "r"},
      {" deux .md", "md", " deux "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file_extension(c.name), c.extension) << c.name;
    // Where there is an extension, stem, dot and extension put together give the name back;
    // otherwise the stem is the whole name.
    EXPECT_EQ(file_stem(c.name), c.stem) << c.name;
  }
}

// The extension is passed without its dot and must match in full, so "mdx" is not "md". An empty
// one matches "notes." but would not match a name without a dot.
TEST(PathTest, HasExtensionIgnoresAsciiCaseOnly) {
  struct Case {
    const char* name;
    const char* extension;
    bool has;
  };
  const Case cases[] = {
      {"notes.md", "md", true},       {"notes.Md", "md", true},      {"NOTES.MD", "md", true},
      {".md", "md", false},           {"x.md.bak", "md", false},     {"notes.mdx", "md", false},
      {"notes", "md", false},         {"notes.", "", true},          {"notes.m", "md", false},
      {"a.m\xC3\xA9", "m\xC3\x89", false},  // non-ASCII letters are not folded
      {"folder.md", "MD", true},
  };
  for (const Case& c : cases) EXPECT_EQ(has_extension(c.name, c.extension), c.has) << c.name << " " << c.extension;
}

}  // namespace
}  // namespace talvo::os
