/*
 * Tests two helpers of the GTK platform layer: the file-dialog pattern that ignores case, and the
 * lookup of the user's data folder. GTK is initialised once before the tests, which need a
 * display. The folder test changes process-wide environment variables and puts them back at its
 * end.
 */
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>

#include "platform/gtk/file_dialogs.hpp"
#include "platform/gtk/folders.hpp"

namespace talvo::gtk {
namespace {

class GtkEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "platform tests need a display"; }
};
// Registration happens while globals are initialised, before the tests run. GoogleTest takes
// ownership of the environment and deletes it.
const auto* const kGtk = ::testing::AddGlobalTestEnvironment(new GtkEnvironment);

bool filter_matches(const std::string& pattern, const char* name) {
  GtkFileFilter* filter = gtk_file_filter_new();
  // A new filter has a floating reference; sinking it makes this function the owner, so the unref
  // below frees it.
  g_object_ref_sink(filter);
  gtk_file_filter_add_pattern(filter, pattern.c_str());
  GtkFileFilterInfo info{};
  // This tells GTK which fields of info are filled in; a pattern rule is matched against the
  // display name.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  const bool matched = gtk_file_filter_filter(filter, &info);
  g_object_unref(filter);
  return matched;
}

TEST(GtkFileFilterTest, DocumentExtensionsMatchInAnyCase) {
  struct Case {
    const char* extension;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"md", "notes.md", true},   {"md", "NOTES.MD", true},  {"md", "Notes.Md", true},
      {"txt", "a.TxT", true},     {"md", "notes.mdx", false}, {"md", "notes.txt", false},
      {"pdf", "export.PDF", true}, {"docx", "a.docx", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filter_matches(case_insensitive_pattern(c.extension), c.name), c.matches) << c.name;
}

TEST(XdgFolderTest, UsesAbsoluteVariablesElseTheHomeDefault) {
  struct Case {
    const char* variable;
    const char* home;
    std::optional<std::string> expected;
  };
  // A relative XDG_DATA_HOME counts as unset, as does an empty one. The default needs an absolute
  // HOME, whose trailing slash must not be doubled; without one there is no folder.
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data"},
      {"relative", "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u/", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},
      {nullptr, "relative", std::nullopt},
      {nullptr, nullptr, std::nullopt},
  };
  const char* saved_data = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  // The values are copied because setenv and unsetenv may invalidate what getenv returned.
  // Afterwards the old pointers serve only to tell whether each variable was set.
  const std::string keep_data = saved_data ? saved_data : "", keep_home = saved_home ? saved_home : "";
  for (const Case& c : cases) {
    c.variable ? setenv("XDG_DATA_HOME", c.variable, 1) : unsetenv("XDG_DATA_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(data_home(), c.expected) << (c.variable ? c.variable : "(unset)") << " " << (c.home ? c.home : "");
  }
  // A variable that was unset is removed again rather than left empty, so later tests see the
  // environment as it was.
  saved_data ? setenv("XDG_DATA_HOME", keep_data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
  saved_home ? setenv("HOME", keep_home.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
}  // namespace talvo::gtk
