/*
 * Runs check_windows_file_name over a table of names and expects a refusal to carry one fixed
 * French message, whatever the reason. A device name such as nul is refused in upper or lower
 * case, alone or before a single extension, while con.backup.md and com10.md pass.
 */
#include "file_commands/windows_file_name.hpp"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(WindowsFileNameTest, NameTable) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"notes.md", true},     {"com0.md", true},      {"lpt0.txt", true},     {"con.backup.md", true},
      {"Écrits d’été.md", true}, {"a\x7F.md", true},   {".con", true},         {"com10.md", true},
      {"concert.md", true},   {"con.md", false},      {"CON.md", false},      {"LPT9.txt", false},
      {"aux.MD", false},      {"nul", false},         {"Prn.txt", false},     {"com1.md", false},
      {"a:b.md", false},      {"a<b.md", false},      {"a>b.md", false},      {"a\"b.md", false},
      {"a/b.md", false},      {"a\\b.md", false},     {"a|b.md", false},      {"a?b.md", false},
      {"a*b.md", false},      {"a\tb.md", false},     {"a\nb.md", false},     {"notes.", false},
      {"notes.md ", false},   {"", false},            {".", false},           {"..", false},
  };
  for (const Case& c : cases) {
    const auto checked = check_windows_file_name(c.name);
    EXPECT_EQ(checked.ok(), c.accepted) << c.name;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error().message, "Ce nom de fichier n’est pas autorisé par Windows.") << c.name;
    }
  }
  // The length is given because a plain C string would end at the zero byte and only "a" would be
  // checked.
  EXPECT_FALSE(check_windows_file_name(std::string_view("a\0b.md", 6)).ok());
}

}  // namespace
}  // namespace talvo
