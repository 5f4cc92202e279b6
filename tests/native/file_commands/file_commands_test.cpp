/*
 * Runs the open, save, save-as and rename commands on real files in a temporary folder, with
 * scripted dialogs in place of real ones. A path gains a right by being chosen in a dialog or
 * opened from the recent list; saving and renaming need that right, and each success answers a
 * version that the next save can pass back to detect outside changes. Authorised paths and recent
 * list are separate state: being listed allows reopening but not saving. Several tables check
 * which error wins when more than one applies, so the order of checks matters.
 */
#include "file_commands/file_commands.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "file_commands/fake_dialogs.hpp"
#include "file_commands/file_version.hpp"
#include "os/file_system.hpp"
#include "json/writer.hpp"
#include "file_commands/temp_folder.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

using test_support::exists;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;

class FileCommandsTest : public ::testing::Test {
 protected:
  // The data folder does not exist yet. Loading then gives an empty list and creates nothing; the
  // folder appears once a path is remembered.
  FileCommandsTest() : recent_(load_recent_documents(folder_ / "data/recent-documents.txt", os::posix_file_system())) {}

  // Queues the answer before the command runs, because the fake dialog takes the front of the
  // queue when asked and cancels when it is empty. Each call uses up the answer it adds.
  Result<std::optional<OpenedDocument>, CommandError> open_through_dialog(const std::string& path) {
    dialogs_.answers.push_back(path);
    return choose_document_to_open(dialogs_, "fr", authorized_, *recent_, os::posix_file_system());
  }
  Result<std::optional<SaveTarget>, CommandError> choose_save_path(const std::string& path) {
    dialogs_.answers.push_back(path);
    return choose_document_save_path(dialogs_, "Sans titre.md", "fr", authorized_, os::posix_file_system());
  }
  // Authorises nothing itself: a test has to open, choose or authorise the path first. The short
  // form leaves overwriting unconfirmed, so replacing a file needs either a matching version or
  // allow set to true.
  Result<SavedDocument, CommandError> save(const std::string& path, const std::string& content,
                                           std::optional<FileVersion> expected, bool allow = false) {
    return save_document({path, content, std::move(expected), allow}, authorized_, *recent_, os::posix_file_system());
  }
  Result<SavedDocument, CommandError> rename(const std::string& path, std::string_view name) {
    return rename_document(path, name, authorized_, *recent_, os::posix_file_system());
  }
  // The version of the file on disk now, as the commands compute it.
  static FileVersion version_of(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return file_version(info, read_file(path));
  }
  static void set_mtime(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  // folder_ must stay declared before recent_: members are built in this order, and the
  // constructor needs the folder's path to load the list.
  test_support::TempFolder folder_;
  test_support::FakeDialogs dialogs_;
  AuthorizedPaths authorized_;
  std::unique_ptr<RecentDocuments> recent_;
};

// Compares the code whole but the message only from its start, as some messages end with a reason
// that varies. An ASSERT in a helper ends only the helper, so the calling test goes on after a
// failure here.
template <class T>
void expect_error(const Result<T, CommandError>& result, std::string_view code, std::string_view message_start) {
  ASSERT_FALSE(result.ok()) << "expected " << code;
  EXPECT_EQ(result.error().code, code) << result.error().message;
  EXPECT_EQ(result.error().message.rfind(message_start, 0), 0u) << result.error().message;
}

// ---- dialogs ------------------------------------------------------------------------------

TEST_F(FileCommandsTest, DialogsSpeakEnglishOnlyForExactlyEn) {
  struct Case {
    const char* locale;
    const char* open_title;
    const char* filter;
    const char* save_title;
  };
  const Case cases[] = {
      {"en", "Open a document", "Markdown and text documents", "Save document as"},
      {"fr", "Ouvrir un document", "Documents Markdown et texte", "Enregistrer le document sous"},
      {"EN", "Ouvrir un document", "Documents Markdown et texte", "Enregistrer le document sous"},
      {"en-CA", "Ouvrir un document", "Documents Markdown et texte", "Enregistrer le document sous"},
      {"", "Ouvrir un document", "Documents Markdown et texte", "Enregistrer le document sous"},
  };
  for (const Case& c : cases) {
    const FileDialogRequest open = open_document_dialog(c.locale);
    EXPECT_EQ(open.title, c.open_title);
    ASSERT_EQ(open.filters.size(), 1u);
    EXPECT_EQ(open.filters[0].name, c.filter);
    EXPECT_EQ(open.filters[0].extensions, (std::vector<std::string>{"md", "txt"}));
    EXPECT_FALSE(open.suggested_name);
    const FileDialogRequest save = save_document_dialog(c.locale, " Mon roman .md");
    EXPECT_EQ(save.title, c.save_title);
    ASSERT_EQ(save.filters.size(), 2u);
    EXPECT_EQ(save.filters[0].name, "Markdown");
    EXPECT_EQ(save.filters[0].extensions, std::vector<std::string>{"md"});
    // The save filters keep the same names in both languages, so "Texte" is expected even for
    // "en". The suggested name below is passed on untouched, spaces included.
    EXPECT_EQ(save.filters[1].name, "Texte");
    EXPECT_EQ(save.filters[1].extensions, std::vector<std::string>{"txt"});
    EXPECT_EQ(save.suggested_name, " Mon roman .md");
  }
}

TEST_F(FileCommandsTest, CancelledDialogsAnswerNothingAndChangeNothing) {
  // No answer is queued, so the fake dialog cancels. A cancel is a success that holds an empty
  // optional, not an error, which is why ok() and the value are checked apart.
  const auto opened = choose_document_to_open(dialogs_, "fr", authorized_, *recent_, os::posix_file_system());
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(*opened);
  const auto target = choose_document_save_path(dialogs_, "a.md", "en", authorized_, os::posix_file_system());
  ASSERT_TRUE(target.ok());
  EXPECT_FALSE(*target);
  EXPECT_EQ(dialogs_.shown.size(), 2u);
  EXPECT_TRUE(dialogs_.shown[1].save);
  EXPECT_FALSE(dialogs_.shown[1].confirm_overwrite);  // the page asks its own question
  EXPECT_FALSE(exists(folder_ / "data"));
}

// ---- opening ------------------------------------------------------------------------------

TEST_F(FileCommandsTest, OpenReadsAuthorisesAndRemembers) {
  const std::string path = folder_ / "Roman.MD";
  write_file(path, "\xEF\xBB\xBF# Titre\r\nété");
  // The dialog answers with an extra "/./" so that the checks below show the canonical path is
  // what gets returned, authorised and remembered.
  const auto opened = open_through_dialog(folder_.path() + "/./Roman.MD");
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  ASSERT_TRUE(*opened);
  EXPECT_EQ((*opened)->path, path);
  EXPECT_EQ((*opened)->name, "Roman.MD");
  EXPECT_EQ((*opened)->content, "\xEF\xBB\xBF# Titre\r\nété");  // nothing converted, the BOM kept
  EXPECT_EQ((*opened)->version, version_of(path));
  EXPECT_TRUE(authorized_.is_path_authorized(path));
  EXPECT_EQ(recent_->entries(), std::vector<std::string>{path});
  EXPECT_EQ(read_file(folder_ / "data/recent-documents.txt"), path);
}

TEST_F(FileCommandsTest, OpenRefusals) {
  write_file(folder_ / "notes.markdown", "x");
  // The length is given because the text holds NUL bytes. 0xFF can never occur in UTF-8, so the
  // very first byte rules the file out.
  write_file(folder_ / "utf16.md", std::string("\xFF\xFE#\0 \0", 6));
  ::mkdir((folder_ / "dossier.md").c_str(), 0700);
  struct Case {
    std::string chosen;
    const char* code;
    const char* message_start;
    bool authorized_after;
  };
  // The last column shows where the right is granted: after the path resolves and its extension
  // passes, but before the file is read. A failed read or a wrong encoding therefore leaves the
  // path authorised, and the folder "dossier.md" gets that far because its name has a valid
  // ending.
  const Case cases[] = {
      {folder_ / "notes.markdown", "unsupported_type", "Talvo peut ouvrir", false},
      {folder_ / "missing.md", "read_error", "Impossible de lire le fichier choisi : ", true},
      {folder_ / "dossier.md", "read_error", "Impossible de lire le fichier choisi : ", true},
      {folder_ / "utf16.md", "encoding_error",
       "Ce fichier n’est pas encodé en UTF-8 et ne peut pas être ouvert sans conversion.", true},
      {folder_ / "nowhere/x.md", "path_error", "Impossible d’accéder au dossier choisi : ", false},
  };
  for (const Case& c : cases) {
    expect_error(open_through_dialog(c.chosen), c.code, c.message_start);
    EXPECT_EQ(authorized_.is_path_authorized(c.chosen), c.authorized_after) << c.chosen;
  }
  EXPECT_TRUE(recent_->entries().empty());
}

TEST_F(FileCommandsTest, AFifoNamedLikeADocumentIsRefusedAtOnce) {
  const std::string fifo = folder_ / "p.md";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, so the command runs on its own thread,
  // where a wait of more than five seconds shows up as a failure.
  auto opening = std::async(std::launch::async, [&] { return open_through_dialog(fifo); });
  ASSERT_EQ(opening.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "blocked on the FIFO";
  expect_error(opening.get(), "read_error", "Impossible de lire le fichier choisi : ");
  // Saving over it neither blocks nor writes.
  auto saving = std::async(std::launch::async, [&] { return save(fifo, "x", std::nullopt, true); });
  ASSERT_EQ(saving.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "blocked on the FIFO";
  // The failed opening had already authorised the path, which is why this save gets past
  // not_authorized. It stops at reading the existing file, even though overwriting is allowed and
  // no version is expected.
  expect_error(saving.get(), "read_error", "Impossible de vérifier le fichier existant : ");
}

TEST_F(FileCommandsTest, OpenRecentAcceptsOnlyListedPathsInAnySpelling) {
  const std::string path = folder_ / "a.md";
  write_file(path, "texte");
  write_file(folder_ / "b.md", "autre");
  ASSERT_EQ(::symlink(path.c_str(), (folder_ / "lien.md").c_str()), 0);
  ::mkdir((folder_ / "sub").c_str(), 0700);

  expect_error(open_recent_document(path, authorized_, *recent_, os::posix_file_system()), "not_authorized",
               "Ce document ne fait pas partie de l’historique récent de Talvo.");
  EXPECT_FALSE(authorized_.is_path_authorized(path));

  recent_->remember(path);
  recent_->remember(folder_ / "b.md");
  // Each spelling resolves to the listed path before the lookup. Remembering b.md at the end of
  // every round pushes a.md off the front, so the next round's check of the first entry shows that
  // opening moved it back.
  for (const std::string& spelling : {folder_ / "sub/../a.md", folder_ / "lien.md", folder_.path() + "//a.md"}) {
    const auto opened = open_recent_document(spelling, authorized_, *recent_, os::posix_file_system());
    ASSERT_TRUE(opened.ok()) << spelling << ": " << opened.error().message;
    EXPECT_EQ(opened->path, path);
    EXPECT_EQ(opened->content, "texte");
    EXPECT_EQ(recent_->entries().front(), path);
    recent_->remember(folder_ / "b.md");
  }
  EXPECT_TRUE(authorized_.is_path_authorized(path));
  // This path is neither listed nor on disk, yet the extension is what gets reported: that check
  // comes before the lookup in the list.
  expect_error(open_recent_document(folder_ / "a.txt.bak", authorized_, *recent_, os::posix_file_system()),
               "unsupported_type", "Talvo");
}

// ---- names that are not UTF-8 -------------------------------------------------------------

// The page holds paths as UTF-8 text: a name it cannot hold would come back as another
// path, so such a file is refused where it is chosen, before it is read or authorised.
TEST_F(FileCommandsTest, PathsThatAreNotUtf8AreRefusedWhereTheyAreChosen) {
  const std::string latin1 = folder_ / "caf\xE9.md";
  const std::string sibling = folder_ / "caf\xE8.md";  // the same text once made lossy
  write_file(latin1, "texte");
  write_file(sibling, "autre");
  ::mkdir((folder_ / "dossier\xFF").c_str(), 0700);
  write_file(folder_ / "dossier\xFF/notes.md", "notes");
  ASSERT_EQ(::symlink(latin1.c_str(), (folder_ / "lien.md").c_str()), 0);
  constexpr std::string_view kRefusal = "Le nom de ce fichier ou de l’un de ses dossiers n’est pas encodé en UTF-8";

  struct Case {
    const char* what;
    std::string chosen;
    std::string resolved;
    std::function<Result<bool, CommandError>(const std::string&)> choose;
  };
  // The commands answer different types, so each lambda cuts its result down to success or error
  // and one table can drive them all.
  const auto opened = [&](const std::string& path) -> Result<bool, CommandError> {
    auto document = open_through_dialog(path);
    if (!document) return fail(std::move(document.error()));
    return true;
  };
  const auto listed = [&](const std::string& path) -> Result<bool, CommandError> {
    recent_->remember(latin1);  // as a list written by an earlier version would hold it
    auto document = open_recent_document(path, authorized_, *recent_, os::posix_file_system());
    if (!document) return fail(std::move(document.error()));
    return true;
  };
  const auto save_as = [&](const std::string& path) -> Result<bool, CommandError> {
    auto target = choose_save_path(path);
    if (!target) return fail(std::move(target.error()));
    return true;
  };
  // In the link cases the chosen name is plain ASCII, and the refusal comes from the resolved
  // target. The folder case has a valid file name inside an invalid folder name, so the whole path
  // counts and not just its last part.
  const Case cases[] = {
      {"open", latin1, latin1, opened},
      {"open in a folder", folder_ / "dossier\xFF/notes.md", folder_ / "dossier\xFF/notes.md", opened},
      {"open through a link", folder_ / "lien.md", latin1, opened},
      {"open recent", latin1, latin1, listed},
      {"open recent through a link", folder_ / "lien.md", latin1, listed},
      {"save as over a file", sibling, sibling, save_as},
      {"save as a new file", folder_ / "neuf\xE9.txt", folder_ / "neuf\xE9.txt", save_as},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_error(c.choose(c.chosen), "path_encoding_error", kRefusal);
    EXPECT_FALSE(authorized_.is_path_authorized(c.resolved));
    EXPECT_FALSE(authorized_.is_path_authorized(text::to_utf8_lossy(c.resolved)));
  }
  // Nothing reached the page, so nothing it sends can be saved anywhere.
  expect_error(save(text::to_utf8_lossy(latin1), "page", std::nullopt, true), "not_authorized", "Ce chemin");
  EXPECT_EQ(read_file(latin1), "texte");
  EXPECT_EQ(read_file(sibling), "autre");
  EXPECT_EQ(names_in(folder_.path()),
            (std::vector<std::string>{"caf\xE8.md", "caf\xE9.md", "data", "dossier\xFF", "lien.md"}));
  // remember(latin1) ran in both "open recent" cases, yet the stored list ends up with no text in
  // it.
  EXPECT_EQ(read_file(folder_ / "data/recent-documents.txt"), "");
}

TEST_F(FileCommandsTest, NamesInAnyScriptRoundTrip) {
  ::mkdir((folder_ / "Écrits ✍").c_str(), 0700);
  const std::string doc = folder_ / "Écrits ✍/café 東京.md";
  write_file(doc, "texte");
  const auto opened = open_through_dialog(doc);
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ((*opened)->path, doc);
  EXPECT_EQ((*opened)->name, "café 東京.md");
  // Path and version go back exactly as answered, as the page would send them. An altered path
  // would not be authorised, and an altered version would count as an outside change.
  const auto saved = save((*opened)->path, "suite", (*opened)->version);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "suite");
  const auto renamed = rename(saved->path, "thé.md");
  ASSERT_TRUE(renamed.ok()) << renamed.error().message;
  EXPECT_EQ(renamed->path, folder_ / "Écrits ✍/thé.md");
  ASSERT_TRUE(open_recent_document(renamed->path, authorized_, *recent_, os::posix_file_system()).ok());
}

// ---- choosing a save path -----------------------------------------------------------------

TEST_F(FileCommandsTest, ChosenSavePathIsAuthorisedWhetherOrNotAFileIsThere) {
  write_file(folder_ / "old.md", "x");
  const auto existing = choose_save_path(folder_ / "old.md");
  ASSERT_TRUE(existing.ok());
  EXPECT_EQ(to_json(**existing), R"({"path":)" + json::quoted(folder_ / "old.md") + R"(,"name":"old.md","exists":true})");
  const auto fresh = choose_save_path(folder_ / "new.txt");
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE((*fresh)->exists);
  EXPECT_TRUE(authorized_.is_path_authorized(folder_ / "old.md"));
  EXPECT_TRUE(authorized_.is_path_authorized(folder_ / "new.txt"));
  EXPECT_FALSE(exists(folder_ / "new.txt"));
  // A name typed without a document extension is refused, and not authorised.
  expect_error(choose_save_path(folder_ / "Sans titre"), "unsupported_type", "Talvo");
  EXPECT_FALSE(authorized_.is_path_authorized(folder_ / "Sans titre"));
  EXPECT_EQ(dialogs_.shown.back().request.suggested_name, "Sans titre.md");
}

// ---- saving -------------------------------------------------------------------------------

TEST_F(FileCommandsTest, SaveChecksInOrder) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "disque");
  write_file(folder_ / "doc.markdown", "x");
  authorized_.authorize_path(folder_ / "doc.markdown");
  authorized_.authorize_path(folder_ / "nowhere/doc.md");
  struct Case {
    std::string path;
    bool authorize;
    std::optional<FileVersion> expected;
    bool allow;
    const char* code;
  };
  // Each row fails at a later check than the one before: resolving the path, extension, right,
  // existing file, version. The order of rows matters, since doc must still be unauthorised in the
  // third, and the fourth grants it a right that stays. With an expected version, as in the last
  // row, a mismatch gives external_change instead of already_exists; its size, 6, matches
  // "disque", but the time and fingerprint do not.
  const Case cases[] = {
      {folder_ / "nowhere/doc.md", true, std::nullopt, true, "path_error"},  // resolution comes first
      {folder_ / "doc.markdown", true, std::nullopt, true, "unsupported_type"},
      {doc, false, std::nullopt, true, "not_authorized"},
      {doc, true, std::nullopt, false, "already_exists"},
      {doc, true, FileVersion{1, 6, "x"}, false, "external_change"},
  };
  for (const Case& c : cases) {
    if (c.authorize) authorized_.authorize_path(c.path);
    const auto saved = save(c.path, "page", c.expected, c.allow);
    ASSERT_FALSE(saved.ok()) << c.code;
    EXPECT_EQ(saved.error().code, c.code);
    EXPECT_EQ(read_file(doc), "disque");
  }
  EXPECT_TRUE(recent_->entries().empty());
}

TEST_F(FileCommandsTest, SaveIsRefusedForPathsOnlyInTheRecentList) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "v1");
  recent_->remember(doc);
  // The version is right and the path is listed, so the missing right alone stops this save.
  // Opening from the list then grants it, and the same call goes through.
  expect_error(save(doc, "v2", version_of(doc)), "not_authorized",
               "Ce chemin n’a pas été choisi explicitement dans Talvo.");
  ASSERT_TRUE(open_recent_document(doc, authorized_, *recent_, os::posix_file_system()).ok());
  ASSERT_TRUE(save(doc, "v2", version_of(doc)).ok());
  EXPECT_EQ(read_file(doc), "v2");
}

TEST_F(FileCommandsTest, SaveOverAnExistingFileNeedsConfirmation) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "ancien");
  // The right to the path is given here, so the refusal that follows concerns only the overwrite:
  // with no expected version, a file already there stops the save until allow is true.
  ASSERT_TRUE(choose_save_path(doc).ok());
  expect_error(save(doc, "nouveau", std::nullopt), "already_exists",
               "Un fichier existe déjà à cet emplacement. Confirmez son remplacement.");
  EXPECT_EQ(read_file(doc), "ancien");
  const auto saved = save(doc, "nouveau", std::nullopt, true);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(read_file(doc), "nouveau");
}

TEST_F(FileCommandsTest, ExternalChangeGuard) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "abcdef");
  set_mtime(doc, 1700000000, 0);
  const auto opened = open_through_dialog(doc);
  ASSERT_TRUE(opened.ok());
  const FileVersion seen = (*opened)->version;

  struct Change {
    const char* what;
    std::string content;
    time_t seconds;
    long nanoseconds;
  };
  // Each row leaves parts of the version alone. In the first, size and time both match, so only
  // the fingerprint of the bytes gives the change away; in the third, 1000000 ns adds one
  // millisecond and nothing else differs.
  const Change changes[] = {
      {"same size and time, other content", "ABCDEF", 1700000000, 0},
      {"same content, other time", "abcdef", 1700000001, 0},
      {"one millisecond later", "abcdef", 1700000000, 1000000},
      {"other size", "abcdefg", 1700000000, 0},
  };
  for (const Change& c : changes) {
    // Writing sets the modification time to now, so set_mtime has to come after it.
    write_file(doc, c.content);
    set_mtime(doc, c.seconds, c.nanoseconds);
    expect_error(save(doc, "page", seen), "external_change",
                 "Le fichier a été modifié ailleurs depuis son ouverture. Confirmez avant de l’écraser.");
    EXPECT_EQ(read_file(doc), c.content) << c.what;
  }
  // Within the same millisecond the file counts as unchanged.
  write_file(doc, "abcdef");
  // 999999 ns is cut down, not rounded, to whole milliseconds, so the version still reads
  // 1700000000000 and matches seen.
  set_mtime(doc, 1700000000, 999999);
  ASSERT_TRUE(save(doc, "page 1", seen).ok());

  write_file(doc, "changé ailleurs");
  // seen is out of date twice over by now, after the save above and the outside write; allow set
  // to true lets the save go ahead all the same.
  const auto forced = save(doc, "page 2", seen, true);
  ASSERT_TRUE(forced.ok());
  EXPECT_EQ(read_file(doc), "page 2");
}

TEST_F(FileCommandsTest, SaveAnswersTheNewVersionAndKeepsTheMode) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "v1");
  ::chmod(doc.c_str(), 0640);
  const auto opened = open_through_dialog(doc);
  const auto saved = save(doc, "Élan — été 😀", (*opened)->version);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->path, doc);
  EXPECT_EQ(saved->name, "doc.md");
  EXPECT_EQ(saved->version, version_of(doc));
  // The text has 12 characters but 20 bytes: É and each é take 2, the dash 3 and the emoji 4.
  EXPECT_EQ(saved->version.size, std::string("Élan — été 😀").size());  // bytes, not characters
  EXPECT_EQ(saved->version.fingerprint, content_fingerprint("Élan — été 😀"));
  struct stat after {};
  ::stat(doc.c_str(), &after);
  EXPECT_EQ(after.st_mode & 0777, 0640u);
  EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"data", "doc.md"}));  // no temporary file left
  // The next save with the answered version goes through.
  EXPECT_TRUE(save(doc, "v3", saved->version).ok());
}

// Only root can give a file to another user.
TEST_F(FileCommandsTest, SaveKeepsAnotherUsersOwnershipAsRoot) {
  // GTEST_SKIP returns from the test at once, so the chown below is tried only by a process
  // running as root.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "v1");
  ASSERT_EQ(::chown(doc.c_str(), 1234, 5678), 0);
  const auto opened = open_through_dialog(doc);
  ASSERT_TRUE(save(doc, "v2", (*opened)->version).ok());
  struct stat after {};
  ::stat(doc.c_str(), &after);
  EXPECT_EQ(after.st_uid, 1234u);
  EXPECT_EQ(after.st_gid, 5678u);
}

TEST_F(FileCommandsTest, SaveCreatesAMissingFileEvenWithAnExpectedVersion) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "v1");
  const auto opened = open_through_dialog(doc);
  ::unlink(doc.c_str());
  // With the file gone there is nothing to overwrite or compare, so the expected version does not
  // block the save.
  const auto saved = save(doc, "recréé", (*opened)->version);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "recréé");
  EXPECT_EQ(recent_->entries().front(), doc);
}

TEST_F(FileCommandsTest, SaveNeverFollowsADanglingLink) {
  const std::string link = folder_ / "lien.md";
  ASSERT_EQ(::symlink((folder_ / "cible.md").c_str(), link.c_str()), 0);
  // The link leads nowhere, so choosing it counts as a new path and passes. The save then finds
  // the name taken and refuses, even with allow set to true; writing through the link would create
  // cible.md.
  ASSERT_TRUE(choose_save_path(link).ok());
  expect_error(save(link, "x", std::nullopt, true), "already_exists", "Un fichier existe déjà à cet emplacement.");
  EXPECT_FALSE(exists(folder_ / "cible.md"));
}

// Makes writes beyond `limit` bytes fail (EFBIG) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    // By default SIGXFSZ ends the process. Once it is ignored, the write call returns an error
    // instead, which the command can report.
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lower = old_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    lower.rlim_cur = limit;
    ::setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  sighandler_t old_handler_;
};

TEST_F(FileCommandsTest, AFailedWriteGivesTheFileItsBytesBack) {
  const std::string doc = folder_ / "doc.md";
  const std::string original(3000, 'o');
  write_file(doc, original);
  const auto opened = open_through_dialog(doc);
  {
    // The original 3000 bytes fit under 4096, so they can be put back while the limit still holds;
    // the new 10000 cannot be written whole. The inner scope lifts the limit before the file is
    // checked.
    FileSizeLimit limit(4096);
    expect_error(save(doc, std::string(10000, 'n'), (*opened)->version), "write_error",
                 "L’écriture du document a échoué : ");
  }
  EXPECT_EQ(read_file(doc), original);
  EXPECT_EQ(recent_->entries().size(), 1u);

  const std::string fresh = folder_ / "fresh.md";
  ASSERT_TRUE(choose_save_path(fresh).ok());
  {
    FileSizeLimit limit(4096);
    expect_error(save(fresh, std::string(10000, 'n'), std::nullopt), "write_error", "L’écriture du document a échoué");
  }
  EXPECT_FALSE(exists(fresh));  // it held nothing before this save
}

// ---- renaming -----------------------------------------------------------------------------

TEST_F(FileCommandsTest, RenameTrimsTheNameAndPassesTheRightToTheNewPath) {
  const std::string doc = folder_ / "notes.md";
  write_file(doc, std::string("\xFF not utf-8"));  // a rename does not require UTF-8
  // Choosing is used here instead of opening, which would refuse these bytes as not UTF-8.
  ASSERT_TRUE(choose_save_path(doc).ok());
  recent_->remember(doc);
  // U+00A0 and U+3000 are spaces outside ASCII, so trimming has to know Unicode; the space inside
  // "Mon roman" stays.
  const auto renamed = rename(doc, "\u00A0 Mon roman.MD \u3000\t");
  ASSERT_TRUE(renamed.ok()) << renamed.error().message;
  const std::string target = folder_ / "Mon roman.MD";
  EXPECT_EQ(renamed->path, target);
  EXPECT_EQ(renamed->name, "Mon roman.MD");
  EXPECT_EQ(renamed->version, version_of(target));
  EXPECT_FALSE(exists(doc));
  EXPECT_EQ(read_file(target), "\xFF not utf-8");
  EXPECT_TRUE(authorized_.is_path_authorized(target));
  EXPECT_TRUE(authorized_.is_path_authorized(doc));  // the old right stays
  EXPECT_EQ(recent_->entries(), (std::vector<std::string>{target, doc}));
  EXPECT_EQ(recent_->list().size(), 1u);  // the old entry goes at the next listing
  EXPECT_TRUE(save(target, "suite", renamed->version).ok());
}

TEST_F(FileCommandsTest, RenameChecksInOrder) {
  const std::string doc = folder_ / "notes.md";
  write_file(doc, "x");
  write_file(folder_ / "autre.md", "y");
  write_file(folder_ / "notes.markdown", "z");
  ASSERT_TRUE(choose_save_path(doc).ok());
  authorized_.authorize_path(folder_ / "notes.markdown");
  struct Case {
    std::string path;
    const char* name;
    const char* code;
    const char* message;
  };
  // Rows go from the earliest check to the latest. The third has a missing folder as well as a bad
  // ending, and the ending wins because it belongs to the name. In the sixth, "notes.txt" would
  // also change the extension, but the right is checked first. The last two need a free name:
  // "notes.md" is taken by the document itself, and " autre.md ", once trimmed, by its neighbour.
  const Case cases[] = {
      // The name is examined before the path.
      {folder_ / "nowhere/x.md", "con.md", "invalid_name", "Ce nom de fichier n’est pas autorisé par Windows."},
      {folder_ / "nowhere/x.md", "  ", "invalid_name", "Ce nom de fichier n’est pas autorisé par Windows."},
      {folder_ / "nowhere/x.md", "notes.rtf", "unsupported_type", "Talvo peut ouvrir"},
      {folder_ / "nowhere/x.md", "notes.md", "path_error", "Impossible d’accéder au dossier choisi : "},
      {folder_ / "notes.markdown", "notes.md", "unsupported_type", "Talvo peut ouvrir"},
      {folder_ / "unchosen.md", "notes.txt", "not_authorized", "Ce chemin n’a pas été choisi explicitement"},
      {doc, "notes.txt", "extension_change", "L’extension du document doit être conservée."},
      {doc, "notes.md", "already_exists", "Un fichier portant déjà ce nom existe dans ce dossier."},
      {doc, " autre.md ", "already_exists", "Un fichier portant déjà ce nom existe dans ce dossier."},
  };
  for (const Case& c : cases) expect_error(rename(c.path, c.name), c.code, c.message);
  EXPECT_EQ(read_file(doc), "x");
  EXPECT_EQ(read_file(folder_ / "autre.md"), "y");
  EXPECT_TRUE(recent_->entries().empty());
}

TEST_F(FileCommandsTest, RenameAcceptsAnotherLetterCaseOfTheExtension) {
  const std::string doc = folder_ / "notes.md";
  write_file(doc, "x");
  ASSERT_TRUE(choose_save_path(doc).ok());
  // The endings are compared without regard to case, so .md and .MD count as the same, and the new
  // path keeps the spelling that was typed.
  const auto renamed = rename(doc, "notes2.MD");
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed->path, folder_ / "notes2.MD");
}

TEST_F(FileCommandsTest, RenameNeverReplacesADanglingLinkOrAFile) {
  const std::string doc = folder_ / "notes.md";
  write_file(doc, "x");
  ASSERT_TRUE(choose_save_path(doc).ok());
  // A check that follows links would find nothing at lien.md and take the name for free; the link
  // itself has to count as something there.
  ASSERT_EQ(::symlink((folder_ / "nowhere.md").c_str(), (folder_ / "lien.md").c_str()), 0);
  expect_error(rename(doc, "lien.md"), "already_exists", "Un fichier portant déjà ce nom existe");
  EXPECT_TRUE(exists(doc));

  // The rename itself refuses a file that appeared after the check.
  write_file(folder_ / "late.md", "late");
  // Called directly, since the command's own check would stop at late.md first. A plain POSIX
  // rename would silently replace that file, so EEXIST is what keeps both contents.
  const auto moved = os::posix_file_system().rename_no_replace(doc, folder_ / "late.md");
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error().number, EEXIST);
  EXPECT_EQ(read_file(folder_ / "late.md"), "late");
  EXPECT_EQ(read_file(doc), "x");
}

}  // namespace
}  // namespace talvo
