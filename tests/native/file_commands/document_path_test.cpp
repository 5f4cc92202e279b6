/*
 * Checks the path rules behind the file commands: which endings make a document, what name is
 * shown for a path, and how any spelling of a path becomes one canonical path. Resolution runs on
 * a real temporary folder through the POSIX file system, first for files that exist, then for
 * names not yet on disk, then for input that has to fail.
 */
#include "file_commands/document_path.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "file_commands/temp_folder.hpp"

namespace talvo {
namespace {

using test_support::TempFolder;

TEST(DocumentPathTest, ExtensionRule) {
  struct Case {
    const char* path;
    bool accepted;
  };
  // The letters after the last dot of the last component decide, in either case, and something
  // must stand before that dot: "/d/.md" is refused, while "/d/.md.md" passes with ".md" as its
  // stem.
  const Case cases[] = {
      {"/d/notes.md", true},       {"/d/NOTES.MD", true},         {"/d/a.Txt", true},
      {"/d/.md.md", true},         {"/d/a.b.txt", true},          {"/d/notes.markdown", false},
      {"/d/notes.md.bak", false},  {"/d/notes", false},           {"/d/.md", false},
      {"/d/notes.", false},        {"/d/..", false},              {"/d/notes.md/..", false},
      {"/", false},                {"", false},                   {"/d/notes.m\xC3\xA9", false},
      {"/d/notes.\xFFmd", false},  {"/d/notes.md ", false},       {"/d.md/notes", false},
  };
  for (const Case& c : cases) {
    const auto checked = check_document_extension(c.path);
    EXPECT_EQ(checked.ok(), c.accepted) << c.path;
    if (!checked.ok()) {
      EXPECT_EQ(checked.error(), make_command_error("unsupported_type",
                                                    "Talvo peut ouvrir et enregistrer uniquement des fichiers .md ou .txt."));
    }
  }
}

TEST(DocumentPathTest, DisplayNameIsTheFileNameWhenItIsUnicode) {
  EXPECT_EQ(document_display_name("/d/Mon roman.md"), "Mon roman.md");
  EXPECT_EQ(document_display_name("/d/\xFF.md"), "Document");
  EXPECT_EQ(document_display_name("/"), "Document");
}

TEST(DocumentPathTest, ExistingPathsResolveToTheirCanonicalForm) {
  TempFolder folder;
  ::mkdir((folder / "sub").c_str(), 0700);
  test_support::write_file(folder / "sub/a.md", "x");
  ASSERT_EQ(::symlink((folder / "sub/a.md").c_str(), (folder / "link.md").c_str()), 0);
  // All four spellings name one file and must give the same text, or comparing paths as strings
  // would treat them as different documents.
  for (const std::string& given : {folder / "sub/a.md", folder / "sub/../sub/./a.md", folder / "link.md",
                                   folder.path() + "//sub//a.md"}) {
    const auto resolved = resolve_document_path(given, os::posix_file_system());
    ASSERT_TRUE(resolved.ok()) << given;
    EXPECT_EQ(*resolved, folder / "sub/a.md") << given;
  }
}

TEST(DocumentPathTest, NewPathsAreTheCanonicalFolderAndTheName) {
  TempFolder folder;
  ::mkdir((folder / "sub").c_str(), 0700);
  // A missing file cannot be resolved whole, so its folder is resolved and the last component
  // added back: "sub/../new.md" gives the folder itself plus "new.md".
  EXPECT_EQ(*resolve_document_path(folder / "sub/../new.md", os::posix_file_system()), folder / "new.md");
  EXPECT_EQ(*resolve_document_path(folder / "sub/new.md/", os::posix_file_system()), folder / "sub/new.md");
  // A dangling link is a new path: its name is kept, never followed.
  ASSERT_EQ(::symlink((folder / "nowhere.md").c_str(), (folder / "dangling.md").c_str()), 0);
  EXPECT_EQ(*resolve_document_path(folder / "dangling.md", os::posix_file_system()), folder / "dangling.md");
}

TEST(DocumentPathTest, UnresolvablePathsArePathErrors) {
  TempFolder folder;
  struct Case {
    std::string path;
    std::string message_start;
  };
  // The explicit length 11 keeps the NUL inside the last path, which a plain literal would cut to
  // "/tmp/a".
  const Case cases[] = {
      {"", "Le dossier de destination est introuvable."},
      {folder / "missing/new.md", "Impossible d’accéder au dossier choisi : "},
      {folder / "missing/..", "Le nom du fichier de destination est invalide."},
      {"relative-new.md", "Impossible d’accéder au dossier choisi : "},
      {std::string("/tmp/a\0b.md", 11), "Impossible de résoudre ce chemin : "},
  };
  for (const Case& c : cases) {
    const auto resolved = resolve_document_path(c.path, os::posix_file_system());
    ASSERT_FALSE(resolved.ok()) << c.path;
    EXPECT_EQ(resolved.error().code, "path_error");
    // rfind from position 0 tests for a prefix, as a reason that varies may follow the colon.
    EXPECT_EQ(resolved.error().message.rfind(c.message_start, 0), 0u) << resolved.error().message;
  }
}

}  // namespace
}  // namespace talvo
