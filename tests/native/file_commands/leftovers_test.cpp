// A save or an export clears what killed ones left beside their file, and nothing else:
// not a file of another name, origin or folder, whatever it is named.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "document_export/export_file.hpp"
#include "file_commands/file_commands.hpp"
#include "file_commands/temp_folder.hpp"

namespace talvo {
namespace {

using test_support::exists;
using test_support::read_file;
using test_support::status_of;
using test_support::write_file;

constexpr const char* kMark = "user.talvo.temporary";

// A name of the form the program gives its temporary files.
std::string temporary_name(char c) { return "." + std::string(12, c) + ".talvo-save"; }

// What a save killed before its rename leaves: its temporary file, written, unlocked.
void leave_own_leftover(const std::string& path, std::string_view bytes) {
  auto file = os::posix_file_system().create_locked_file(path, 0600);
  ASSERT_TRUE(file.ok()) << file.error().text;
  ASSERT_TRUE((*file)->append(bytes));
  ASSERT_TRUE((*file)->close());
}

bool keeps_user_attributes(const std::string& folder) {
  const std::string probe = folder + "/probe";
  write_file(probe, "");
  const bool kept = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  ::unlink(probe.c_str());
  return kept;
}

// What stood at a path: its kind, inode, bytes or link target.
struct Found {
  mode_t kind;
  ino_t inode;
  std::string content;
  bool operator==(const Found&) const = default;
};

Found found_at(const std::string& path) {
  const struct stat info = status_of(path);
  std::string content;
  if (S_ISREG(info.st_mode)) content = read_file(path);
  if (S_ISLNK(info.st_mode)) {
    char target[4096] = {};
    content = std::string(target, static_cast<std::size_t>(std::max<ssize_t>(0, ::readlink(path.c_str(), target, sizeof target))));
  }
  return {info.st_mode & S_IFMT, info.st_ino, content};
}

// Another program writing two files, one of the temporary files' very form, and another
// instance of Talvo in the middle of a save, until told to go on.
class OtherWriter {
 public:
  OtherWriter(std::vector<std::string> written, std::string saving) {
    if (::pipe(ready_) != 0 || ::pipe(go_on_) != 0) ADD_FAILURE() << "pipe";
    child_ = ::fork();
    if (child_ != 0) return;
    std::vector<int> fds;
    for (const std::string& path : written) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0 || ::write(fd, "ligne 1\n", 8) != 8) ::_exit(1);
      fds.push_back(fd);
    }
    auto running = os::posix_file_system().create_locked_file(saving, 0600);
    if (!running || !(*running)->append("sauvegarde en cours") || !(*running)->close()) ::_exit(2);
    char byte = 0;
    if (::write(ready_[1], &byte, 1) != 1 || ::read(go_on_[0], &byte, 1) != 1) ::_exit(3);
    for (int fd : fds)
      if (::write(fd, "ligne 2\n", 8) != 8) ::_exit(4);
    ::_exit(0);  // the save ends unfinished, as a killed one does
  }
  ~OtherWriter() {
    for (int fd : {ready_[0], ready_[1], go_on_[0], go_on_[1]}) ::close(fd);
  }
  void wait_until_writing() {
    char byte = 0;
    ASSERT_EQ(::read(ready_[0], &byte, 1), 1);
  }
  void finish() {
    char byte = 0;
    ASSERT_EQ(::write(go_on_[1], &byte, 1), 1);
    int status = 0;
    ::waitpid(child_, &status, 0);
    EXPECT_EQ(status, 0);
  }

 private:
  int ready_[2] = {-1, -1};
  int go_on_[2] = {-1, -1};
  pid_t child_ = -1;
};

TEST(LeftoversTest, OnlyTheProgramsOwnLeftoversGoAndEverythingElseStaysByteForByte) {
  test_support::TempFolder base;
  if (!keeps_user_attributes(base.path())) GTEST_SKIP() << "the file system keeps no user attributes";
  const std::string docs = base / "docs";
  const std::string elsewhere = base / "ailleurs";
  const std::string third = base / "troisieme";
  for (const std::string& folder : {docs, elsewhere, third, base / "data"}) ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  write_file(docs + "/texte.md", "texte");
  write_file(docs + "/perso.md", "à l’utilisateur");
  write_file(elsewhere + "/réel.md", "réel");
  write_file(third + "/vieux.docx", "PK vieux");
  ASSERT_EQ(::symlink((elsewhere + "/réel.md").c_str(), (docs + "/lien.md").c_str()), 0);
  ASSERT_EQ(::symlink((third + "/vieux.docx").c_str(), (docs + "/export.docx").c_str()), 0);

  std::vector<std::string> strangers;
  const auto plain = [&](const std::string& path) {
    write_file(path, "à quelqu’un d’autre : " + path);
    strangers.push_back(path);
  };
  // Other names of the form, and the exact form unmarked, in each folder a save sweeps.
  for (const char* name : {".notes.talvo-save", ".a.talvo-save", ".texte.md.talvo-save"}) plain(docs + "/" + name);
  plain(docs + "/" + temporary_name('a'));
  plain(elsewhere + "/.precieux.talvo-save");
  plain(elsewhere + "/" + temporary_name('a'));
  plain(third + "/.x.talvo-save");
  plain(third + "/" + temporary_name('a'));
  // Hard links: to a user's file, and a second name of a leftover of the program's.
  ASSERT_EQ(::link((docs + "/perso.md").c_str(), (docs + "/.lien.talvo-save").c_str()), 0);
  leave_own_leftover(docs + "/" + temporary_name('b'), "lié deux fois");
  ASSERT_EQ(::link((docs + "/" + temporary_name('b')).c_str(), (docs + "/" + temporary_name('c')).c_str()), 0);
  // The program's leftovers that are no longer where and what they were written as: moved
  // to another name, to another folder, and copied with their attribute.
  leave_own_leftover(docs + "/" + temporary_name('d'), "renommé");
  ASSERT_EQ(::rename((docs + "/" + temporary_name('d')).c_str(), (docs + "/" + temporary_name('e')).c_str()), 0);
  leave_own_leftover(docs + "/" + temporary_name('f'), "déplacé");
  ASSERT_EQ(::rename((docs + "/" + temporary_name('f')).c_str(), (elsewhere + "/" + temporary_name('f')).c_str()), 0);
  leave_own_leftover(docs + "/" + temporary_name('g'), "copié");
  {
    char mark[256] = {};
    const ssize_t n = ::getxattr((docs + "/" + temporary_name('g')).c_str(), kMark, mark, sizeof mark);
    ASSERT_GT(n, 0);
    const std::string copy = third + "/" + temporary_name('g');
    write_file(copy, "copié");
    ASSERT_EQ(::setxattr(copy.c_str(), kMark, mark, static_cast<std::size_t>(n), 0), 0);
  }
  // What no save removes at all: a link and a folder of the form.
  ASSERT_EQ(::symlink((docs + "/perso.md").c_str(), (docs + "/" + temporary_name('h')).c_str()), 0);
  ASSERT_EQ(::mkdir((docs + "/" + temporary_name('i')).c_str(), 0700), 0);
  for (const std::string& name : {std::string(".lien.talvo-save"), temporary_name('b'), temporary_name('c'),
                                  temporary_name('e'), temporary_name('h'), temporary_name('i'),
                                  std::string("perso.md")})
    strangers.push_back(docs + "/" + name);
  strangers.push_back(elsewhere + "/" + temporary_name('f'));
  strangers.push_back(third + "/" + temporary_name('g'));

  // The program's own leftovers, in each folder swept; the original of the copy is one.
  const std::vector<std::string> own = {docs + "/" + temporary_name('l'), elsewhere + "/" + temporary_name('m'),
                                        third + "/" + temporary_name('n'), docs + "/" + temporary_name('g')};
  for (std::size_t k = 0; k < 3; ++k) leave_own_leftover(own[k], "reste d’une sauvegarde tuée");

  // Files being written while the saves run.
  const std::vector<std::string> being_written = {docs + "/.en-cours.talvo-save", docs + "/.enc0urs00000.talvo-save"};
  const std::string running_save = docs + "/" + temporary_name('k');
  OtherWriter writer(being_written, running_save);
  writer.wait_until_writing();
  strangers.push_back(running_save);

  std::map<std::string, Found> before;
  for (const std::string& path : strangers) before[path] = found_at(path);

  AuthorizedPaths authorized;
  authorized.authorize_path(docs + "/texte.md");
  authorized.authorize_path(elsewhere + "/réel.md");  // as choosing the link in the dialog does
  RecentDocuments recent(base / "data/recent-documents.txt", {}, os::posix_file_system());
  const auto save = [&](const std::string& path) {
    const auto saved = save_document({path, "nouveau", std::nullopt, true}, authorized, recent, os::posix_file_system());
    ASSERT_TRUE(saved.ok()) << saved.error().message;
  };
  save(docs + "/texte.md");
  save(docs + "/lien.md");
  ASSERT_TRUE(write_export_file(docs + "/export.docx", "PK neuf", os::posix_file_system()));

  for (const std::string& path : own) EXPECT_FALSE(exists(path)) << path;
  for (const std::string& path : strangers) EXPECT_EQ(found_at(path), before[path]) << path;
  EXPECT_EQ(read_file(docs + "/texte.md"), "nouveau");
  EXPECT_EQ(read_file(elsewhere + "/réel.md"), "nouveau");
  EXPECT_EQ(read_file(third + "/vieux.docx"), "PK neuf");

  writer.finish();
  for (const std::string& path : being_written) EXPECT_EQ(read_file(path), "ligne 1\nligne 2\n") << path;
  // Its writer gone, the unfinished save's file is a leftover like any other.
  save(docs + "/texte.md");
  EXPECT_FALSE(exists(running_save));
  for (const std::string& path : strangers) {
    if (path == running_save) continue;
    EXPECT_EQ(found_at(path), before[path]) << path;
  }
}

// The mark names the file system as well as the folder and the file: a leftover copied with
// its attribute onto another file system, where the same inode numbers may recur, is never
// taken for the program's own. The mark is written here by hand, once naming this file
// system (so the form is the program's) and once another.
TEST(LeftoversTest, AMarkNamingAnotherFileSystemIsNoneOfTheProgramsOwn) {
  test_support::TempFolder folder;
  if (!keeps_user_attributes(folder.path())) GTEST_SKIP() << "the file system keeps no user attributes";
  const std::string doc = folder / "texte.md";
  AuthorizedPaths authorized;
  authorized.authorize_path(doc);
  RecentDocuments recent(folder / "data/recent-documents.txt", {}, os::posix_file_system());
  const struct {
    dev_t device_shift;
    bool removed;
  } cases[] = {{0, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device_shift);
    const std::string name = temporary_name('x');
    const std::string leftover = folder / name;
    write_file(leftover, "copié d’ailleurs");
    const struct stat file = status_of(leftover);
    const std::string mark = name + "/" + std::to_string(file.st_dev + c.device_shift) + "/" +
                             std::to_string(status_of(folder.path()).st_ino) + "/" + std::to_string(file.st_ino);
    ASSERT_EQ(::setxattr(leftover.c_str(), kMark, mark.data(), mark.size(), 0), 0);
    const Found before = found_at(leftover);
    const auto saved = save_document({doc, "nouveau", std::nullopt, true}, authorized, recent, os::posix_file_system());
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    EXPECT_EQ(exists(leftover), !c.removed);
    if (c.removed) continue;
    EXPECT_EQ(found_at(leftover), before);
    char kept[256] = {};
    const ssize_t n = ::getxattr(leftover.c_str(), kMark, kept, sizeof kept);
    EXPECT_EQ(std::string(kept, static_cast<std::size_t>(std::max<ssize_t>(0, n))), mark);
  }
}

// A saved file is no temporary file any more: it keeps no mark of one.
TEST(LeftoversTest, ASavedDocumentCarriesNoMark) {
  test_support::TempFolder folder;
  const std::string doc = folder / "texte.md";
  AuthorizedPaths authorized;
  authorized.authorize_path(doc);
  RecentDocuments recent(folder / "recent-documents.txt", {}, os::posix_file_system());
  for (bool exists_before : {false, true}) {
    SCOPED_TRACE(exists_before);
    ASSERT_TRUE(save_document({doc, "texte", std::nullopt, true}, authorized, recent, os::posix_file_system()).ok());
    char mark[256];
    EXPECT_LT(::getxattr(doc.c_str(), kMark, mark, sizeof mark), 0);
    EXPECT_LT(::getxattr((folder / "recent-documents.txt").c_str(), kMark, mark, sizeof mark), 0);
  }
}

}  // namespace
}  // namespace talvo
