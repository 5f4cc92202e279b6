// How a save writes: atomically wherever its folder takes a new file, in place where it
// does not, and never losing the user's bytes when the disk fails.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

#include "file_commands/document_file.hpp"
#include "file_commands/file_commands.hpp"
#include "file_commands/temp_folder.hpp"
#include "os/fault_file_system.hpp"
#include "os/no_flush_file_system.hpp"

namespace talvo {
namespace {

using test_support::FaultFileSystem;
using test_support::kLongestName;
using test_support::names_in;
using test_support::read_file;
using test_support::status_of;
using test_support::write_file;

using Change = FaultFileSystem::Change;

constexpr uid_t kNobody = 65534;

class SaveDocumentTest : public ::testing::Test {
 protected:
  SaveDocumentTest() : recent_(load_recent_documents(folder_ / "data/recent-documents.txt", fs_)) {}

  Result<SavedDocument, CommandError> save(const std::string& path, const std::string& content, bool allow = true) {
    authorized_.authorize_path(path);
    return save_document({path, content, std::nullopt, allow}, authorized_, *recent_, fs_);
  }
  std::string recent_file() { return read_file(folder_ / "data/recent-documents.txt"); }

  test_support::TempFolder folder_;
  FaultFileSystem fs_{os::posix_file_system()};
  AuthorizedPaths authorized_;
  std::unique_ptr<RecentDocuments> recent_;
};

struct FailingStep {
  Change change;
  const char* message;  // how the error begins
};

const FailingStep kFailingSteps[] = {
    {Change::CreateFile, "Impossible d’enregistrer le document : No space left on device"},
    {Change::Append, "L’écriture du document a échoué : No space left on device"},
    {Change::Sync, "Le document n’a pas pu être synchronisé sur le disque : No space left on device"},
    {Change::Close, "L’écriture du document a échoué : No space left on device"},
    {Change::Rename, "Impossible d’enregistrer le document : No space left on device"},
};

TEST_F(SaveDocumentTest, AFailingStepLeavesTheDocumentAsItWasAndNothingBeside) {
  const std::string doc = folder_ / "doc.md";
  const std::string linked = folder_ / "lié.md";  // with a second hard link
  const std::string other_link = folder_ / "autre-nom.md";
  const std::string longest = folder_ / kLongestName;
  const std::string fresh = folder_ / "neuf.md";
  for (const std::string& path : {doc, linked, longest}) ASSERT_TRUE(save(path, "ancien").ok());
  ASSERT_EQ(::link(linked.c_str(), other_link.c_str()), 0);
  const ino_t linked_inode = status_of(linked).st_ino;
  const std::string list = recent_file();
  const std::vector<std::string> names = names_in(folder_.path());
  fs_.fail_with(os::os_error(ENOSPC));  // a full disk
  for (const FailingStep& step : kFailingSteps) {
    SCOPED_TRACE(step.message);
    for (const std::string& path : {doc, linked, longest, fresh}) {
      fs_.arm_path(FaultFileSystem::Mode::Fail, ".talvo-save", step.change);
      const auto saved = save(path, std::string(200000, 'n'));
      ASSERT_FALSE(saved.ok()) << path;
      EXPECT_EQ(saved.error().code, "write_error");
      EXPECT_EQ(saved.error().message, step.message);
    }
    for (const std::string& path : {doc, linked, other_link, longest}) EXPECT_EQ(read_file(path), "ancien") << path;
    EXPECT_EQ(status_of(other_link).st_ino, linked_inode);
    EXPECT_EQ(names_in(folder_.path()), names);
    EXPECT_EQ(recent_file(), list);
  }
}

// A kill before the rename leaves the old bytes under every name, and the temporary file
// with the new ones beside them, hidden; the next save in that folder removes it.
TEST_F(SaveDocumentTest, ASaveKilledBeforeItsRenameLeavesTheOldBytesAndTheNextSaveClearsUp) {
  const std::string doc = folder_ / "doc.md";
  const std::string linked = folder_ / "lié.md";
  const std::string other_link = folder_ / "autre-nom.md";
  const std::string longest = folder_ / kLongestName;
  for (const std::string& path : {doc, linked, longest}) ASSERT_TRUE(save(path, "ancien").ok());
  ASSERT_EQ(::link(linked.c_str(), other_link.c_str()), 0);
  const std::vector<std::string> names = names_in(folder_.path());
  for (const std::string& path : {doc, linked, longest}) {
    SCOPED_TRACE(path.size());
    fs_.arm_path(FaultFileSystem::Mode::Kill, ".talvo-save", Change::Rename);
    EXPECT_FALSE(save(path, "nouveau").ok());
    EXPECT_EQ(read_file(path), "ancien");
    EXPECT_EQ(read_file(other_link), "ancien");
    EXPECT_EQ(names_in(folder_.path()).size(), names.size() + 1);  // the hidden temporary file
    fs_.arm(FaultFileSystem::Mode::None, 0);  // the next run of the program
    ASSERT_TRUE(save(path, "suite").ok());
    EXPECT_EQ(read_file(path), "suite");
    EXPECT_EQ(names_in(folder_.path()), names);
  }
  EXPECT_EQ(read_file(other_link), "ancien");
}

TEST_F(SaveDocumentTest, AFileThatAppearedBeforeTheNewOneTookTheNameIsKept) {
  const std::string doc = folder_ / "doc.md";
  // Another program writes the file while the save flushes its own.
  struct LateWriter final : test_support::ForwardingFileSystem {
    std::string doc;
    Status<os::OsError> rename_no_replace(const std::string& from, const std::string& to) override {
      write_file(doc, "arrivé entre-temps");
      return ForwardingFileSystem::rename_no_replace(from, to);
    }
  } late;
  late.doc = doc;
  authorized_.authorize_path(doc);
  const auto saved = save_document({doc, "page", std::nullopt, false}, authorized_, *recent_, late);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "already_exists");
  EXPECT_EQ(read_file(doc), "arrivé entre-temps");
  EXPECT_EQ(names_in(folder_.path()), std::vector<std::string>{"doc.md"});
}

// No way of keeping a file's other hard links leaves the old bytes or the new ones after a
// crash: the saved name gets a new file, and the other names keep the old one.
TEST_F(SaveDocumentTest, AFileWithSeveralLinksGetsANewFileAndTheOtherNamesKeepTheOldBytes) {
  const std::string doc = folder_ / "doc.md";
  const std::string other = folder_ / "autre-nom.md";
  write_file(doc, "ancien");
  ::chmod(doc.c_str(), 0604);
  ASSERT_EQ(::link(doc.c_str(), other.c_str()), 0);
  const ino_t inode = status_of(doc).st_ino;

  const auto saved = save(doc, "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "nouveau");
  EXPECT_EQ(read_file(other), "ancien");
  EXPECT_NE(status_of(doc).st_ino, inode);
  EXPECT_EQ(status_of(doc).st_mode & 07777, 0604u);
  EXPECT_EQ(status_of(other).st_ino, inode);
  EXPECT_EQ(status_of(other).st_nlink, 1u);
  EXPECT_EQ(saved->version.size, 7u);
  EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"autre-nom.md", "data", "doc.md"}));
}

TEST_F(SaveDocumentTest, AFolderThatTakesNoNewFileGetsTheDocumentWrittenInPlace) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "ancien");
  const ino_t inode = status_of(doc).st_ino;
  fs_.fail_with(os::os_error(EACCES));
  fs_.arm_path(FaultFileSystem::Mode::Fail, ".talvo-save", Change::CreateFile);
  const auto saved = save(doc, "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "nouveau");
  EXPECT_EQ(status_of(doc).st_ino, inode);
}

// The temporary file's name is short whatever the document's, so the longest name is
// replaced as any other.
TEST_F(SaveDocumentTest, TheLongestNameIsReplacedAtomicallyToo) {
  const std::string doc = folder_ / kLongestName;
  write_file(doc, "ancien");
  const ino_t inode = status_of(doc).st_ino;
  const auto saved = save(doc, "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "nouveau");
  EXPECT_NE(status_of(doc).st_ino, inode);
  EXPECT_EQ(names_in(folder_.path()), (std::vector<std::string>{"data", kLongestName}));
}

// Only a path within a few bytes of the system's limit leaves no room for the temporary
// file's name beside it: such a save is refused and the document left as it was, rather
// than written in place where a kill would tear it.
TEST_F(SaveDocumentTest, APathWithNoRoomForATemporaryFileIsRefusedAndLeftAsItWas) {
  const std::string name = "a.md";
  const std::size_t length = PATH_MAX - 11;  // the document's path; its temporary file's is longer
  std::string folder = folder_.path();
  for (std::size_t left; (left = length - name.size() - 1 - folder.size()) > 0;) {
    folder += "/" + std::string(left <= 201 ? left - 1 : std::min<std::size_t>(200, left - 3), 'd');
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder.size();
  }
  const std::string doc = folder + "/" + name;
  ASSERT_EQ(doc.size(), length);
  write_file(doc, "ancien");
  const auto saved = save(doc, "nouveau");
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().code, "write_error");
  EXPECT_EQ(read_file(doc), "ancien");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{name});
}

TEST_F(SaveDocumentTest, SavingThroughALinkReplacesTheFileItNamesAndKeepsTheLink) {
  test_support::TempFolder elsewhere;
  const std::string target = elsewhere / "vrai.md";
  const std::string link = folder_ / "lien.md";
  write_file(target, "ancien");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  authorized_.authorize_path(target);  // as choosing the link in the dialog does
  const auto saved = save(link, "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(saved->path, target);
  EXPECT_TRUE(S_ISLNK(status_of(link).st_mode));
  char pointed[4096] = {};
  ASSERT_GT(::readlink(link.c_str(), pointed, sizeof pointed - 1), 0);
  EXPECT_EQ(std::string(pointed), target);
  EXPECT_EQ(read_file(link), "nouveau");
  EXPECT_EQ(names_in(elsewhere.path()), std::vector<std::string>{"vrai.md"});
}

TEST_F(SaveDocumentTest, TheRecentListIsReplacedWholeOrNotAtAll) {
  const std::string doc = folder_ / "doc.md";
  ASSERT_TRUE(save(doc, "texte").ok());
  const std::string list = recent_file();
  for (const Change change : {Change::Append, Change::Sync, Change::Rename}) {
    fs_.arm_path(FaultFileSystem::Mode::Fail, ".talvo-save", change);
    recent_->remember(folder_ / "autre.md");  // never fails
    EXPECT_EQ(recent_file(), list);
    EXPECT_EQ(names_in(folder_ / "data"), std::vector<std::string>{"recent-documents.txt"});
  }
  EXPECT_EQ(recent_->entries().front(), folder_ / "autre.md");  // the list in memory moved on
  recent_->remember(doc);
  EXPECT_EQ(recent_file(), doc + "\n" + folder_ / "autre.md");
}

// Root can write anywhere, so a refused folder would not refuse it: as root the folder is
// made for nobody, and the save runs as nobody; as any other user, as that user.
enum class Runner { Root, User };
void PrintTo(Runner runner, std::ostream* out) { *out << (runner == Runner::Root ? "root" : "user"); }

class SaveAsOrdinaryUserTest : public ::testing::TestWithParam<Runner> {
 protected:
  void SetUp() override {
    if ((::geteuid() == 0) != (GetParam() == Runner::Root)) GTEST_SKIP() << "for the other kind of user";
  }
};

INSTANTIATE_TEST_SUITE_P(, SaveAsOrdinaryUserTest, ::testing::Values(Runner::Root, Runner::User),
                         [](const auto& info) { return info.param == Runner::Root ? "AsRoot" : "AsUser"; });

// Runs `body` in a child process as a user without special rights; answers the child's
// exit code.
int as_ordinary_user(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// A folder the child can enter and read but not write, holding a file it may write.
std::string prepare_read_only_folder(const test_support::TempFolder& base, mode_t file_mode) {
  const bool root = ::geteuid() == 0;
  ::chmod(base.path().c_str(), 0755);
  const std::string folder = base / "lecture-seule";
  ::mkdir(folder.c_str(), 0755);
  write_file(folder + "/doc.md", "ancien");
  ::chmod((folder + "/doc.md").c_str(), file_mode);
  if (root && ::chown((folder + "/doc.md").c_str(), kNobody, kNobody) != 0) return "";
  ::chmod(folder.c_str(), 0555);
  return folder;
}

// What a save as the child answers, as an exit code: 0 saved, 1 refused with
// `expected_code`, 2 anything else.
int save_as_child(const std::string& doc, const std::string& content, const char* expected_code) {
  AuthorizedPaths authorized;
  authorized.authorize_path(doc);
  RecentDocuments recent("/nonexistent/recent-documents.txt", {}, os::posix_file_system());
  const auto saved = save_document({doc, content, std::nullopt, true}, authorized, recent, os::posix_file_system());
  if (saved) return 0;
  return saved.error().code == expected_code ? 1 : 2;
}

TEST_P(SaveAsOrdinaryUserTest, AFolderWithoutWriteRightsGetsTheDocumentWrittenInPlace) {
  test_support::TempFolder base;
  const std::string folder = prepare_read_only_folder(base, 0644);
  ASSERT_FALSE(folder.empty());
  const std::string doc = folder + "/doc.md";
  const ino_t inode = status_of(doc).st_ino;
  EXPECT_EQ(as_ordinary_user([&] { return save_as_child(doc, "nouveau", ""); }), 0);
  EXPECT_EQ(read_file(doc), "nouveau");
  EXPECT_EQ(status_of(doc).st_ino, inode);
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.md"});
  // A new file cannot be made there at all.
  EXPECT_EQ(as_ordinary_user([&] { return save_as_child(folder + "/neuf.md", "x", "write_error"); }), 1);
  ::chmod(folder.c_str(), 0755);
}

TEST_P(SaveAsOrdinaryUserTest, AFileWithoutWriteRightsIsRefusedEvenInAWritableFolder) {
  test_support::TempFolder base;
  const std::string folder = prepare_read_only_folder(base, 0444);
  ASSERT_FALSE(folder.empty());
  ::chmod(folder.c_str(), 0777);
  const std::string doc = folder + "/doc.md";
  EXPECT_EQ(as_ordinary_user([&] { return save_as_child(doc, "nouveau", "write_error"); }), 1);
  EXPECT_EQ(read_file(doc), "ancien");
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"doc.md"});
  ::chmod(folder.c_str(), 0755);
}


// Another program that takes the document's lock and keeps it until it is told to go.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(go_) != 0) ADD_FAILURE() << "pipe";
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(go_[1]);
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      char byte = 0;
      if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], &byte, 1) != 1) ::_exit(1);
      (void)::read(go_[0], &byte, 1);  // until the test ends it
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(go_[0]);
    char byte = 0;
    locked_ = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool locked() const { return locked_; }
  void release() {
    if (child_ < 0) return;
    ::close(go_[1]);
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
  bool locked_ = false;
};

// A save never waits on another program: a lock that it keeps is refused with
// `file_in_use`, the file untouched, and the same save goes through once it lets go.
TEST_F(SaveDocumentTest, AFileAnotherProgramKeepsLockedIsRefusedAsInUseAndLeftAsItWas) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "ancien");
  const ino_t inode = status_of(doc).st_ino;
  const std::vector<std::string> names = names_in(folder_.path());
  LockHolder holder(doc);
  ASSERT_TRUE(holder.locked());
  for (const bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    const auto saved = save(doc, "nouveau", allow);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error(),
              make_command_error("file_in_use",
                                 "Un autre programme utilise ce fichier. Réessayez dans un instant ou enregistrez une "
                                 "copie avec « Enregistrer sous »."));
    EXPECT_EQ(read_file(doc), "ancien");
    EXPECT_EQ(status_of(doc).st_ino, inode);
    EXPECT_EQ(names_in(folder_.path()), names);
  }
  holder.release();
  const auto saved = save(doc, "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "nouveau");
}

// An access control list as the system keeps it in system.posix_acl_access: the owner
// may read and write, the user `reader` and the group may read, others nothing.
std::string access_list(uid_t reader) {
  std::string list;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(2, 4);  // the format's version
  const struct {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  } entries[] = {{0x01, 6, 0xFFFFFFFF}, {0x02, 4, reader}, {0x04, 4, 0xFFFFFFFF}, {0x10, 4, 0xFFFFFFFF},
                 {0x20, 0, 0xFFFFFFFF}};
  for (const auto& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return list;
}

std::optional<std::string> attribute_of(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// A save keeps what the document carried: its mode, its extended attributes (tags that
// file managers keep there) and its access control list, but never the program's mark.
TEST_F(SaveDocumentTest, ASaveKeepsTheDocumentsAttributesAndAccessListButNoMark) {
  const std::string doc = folder_ / "doc.md";
  write_file(doc, "ancien");
  const std::string comment = "Relu par Anne, à envoyer lundi";
  if (::setxattr(doc.c_str(), "user.xdg.comment", comment.data(), comment.size(), 0) != 0)
    GTEST_SKIP() << "the file system keeps no user attributes: " << std::strerror(errno);
  ASSERT_EQ(::setxattr(doc.c_str(), "user.xdg.tags", "roman,brouillon", 15, 0), 0);
  // A mark left on the document (as by a save whose removal of it failed) is not copied.
  ASSERT_EQ(::setxattr(doc.c_str(), "user.talvo.temporary", "doc.md/1/2/3", 12, 0), 0);
  const std::string list = access_list(kNobody);
  const bool keeps_lists = ::setxattr(doc.c_str(), "system.posix_acl_access", list.data(), list.size(), 0) == 0;
  const mode_t mode = status_of(doc).st_mode & 07777;
  const ino_t inode = status_of(doc).st_ino;

  const auto saved = save(doc, "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc), "nouveau");
  EXPECT_NE(status_of(doc).st_ino, inode);  // a new file, carrying what the old one did
  EXPECT_EQ(attribute_of(doc, "user.xdg.comment"), comment);
  EXPECT_EQ(attribute_of(doc, "user.xdg.tags"), "roman,brouillon");
  EXPECT_EQ(attribute_of(doc, "user.talvo.temporary"), std::nullopt);
  EXPECT_EQ(status_of(doc).st_mode & 07777, mode);
  if (!keeps_lists) GTEST_SKIP() << "the file system keeps no access control lists";
  EXPECT_EQ(attribute_of(doc, "system.posix_acl_access"), list);
}

// What the saving user may not read or set (trusted. and security. attributes, for anyone
// but root) is left out of the new file; the save goes through, keeping the rest.
TEST_P(SaveAsOrdinaryUserTest, AttributesTheUserMayNotCopyAreLeftOutAndTheSaveGoesThrough) {
  test_support::TempFolder base;
  const std::string folder = prepare_read_only_folder(base, 0644);
  ASSERT_FALSE(folder.empty());
  ::chmod(folder.c_str(), 0777);
  const std::string doc = folder + "/doc.md";
  const std::string kept = "gardé", reserved = "réservé";
  if (::setxattr(doc.c_str(), "user.xdg.comment", kept.data(), kept.size(), 0) != 0)
    GTEST_SKIP() << "the file system keeps no user attributes";
  const bool root = ::geteuid() == 0;
  const char* reserved_names[] = {"trusted.talvo-essai", "security.talvo-essai"};
  if (root) {
    for (const char* name : reserved_names)
      ASSERT_EQ(::setxattr(doc.c_str(), name, reserved.data(), reserved.size(), 0), 0) << name;
  }
  EXPECT_EQ(as_ordinary_user([&] { return save_as_child(doc, "nouveau", ""); }), 0);
  EXPECT_EQ(read_file(doc), "nouveau");
  EXPECT_EQ(attribute_of(doc, "user.xdg.comment"), kept);
  if (root) {
    for (const char* name : reserved_names) EXPECT_EQ(attribute_of(doc, name), std::nullopt) << name;
  }
  ::chmod(folder.c_str(), 0755);
}

// Another instance of the program, in a process of its own: at each round it opens the
// document, and once told, saves its own text over it from the version it opened.
class Instance {
 public:
  static constexpr char kSaved = '0', kExternalChange = '1', kOther = '2';

  Instance(const std::string& doc, const std::string& recent_file, std::string text) {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) ADD_FAILURE() << "pipe";
    child_ = ::fork();
    if (child_ == 0) {
      ::close(to[1]);
      ::close(from[0]);
      serve(to[0], from[1], doc, recent_file, std::move(text));
    }
    ::close(to[0]);
    ::close(from[1]);
    to_ = to[1];
    from_ = from[0];
  }
  ~Instance() {
    ::close(to_);  // the instance ends
    ::close(from_);
    ::waitpid(child_, nullptr, 0);
  }
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  bool open() { return tell('o') && answer() == 'o'; }
  bool save() { return tell('s'); }
  char answer() {
    char byte = 0;
    return ::read(from_, &byte, 1) == 1 ? byte : '?';
  }

  // The text an instance saves at `round`, marked so that it differs from the round before.
  static void mark(std::string& text, int round) { text[0] = static_cast<char>('A' + round % 26); }

 private:
  bool tell(char command) { return ::write(to_, &command, 1) == 1; }

  [[noreturn]] static void serve(int in, int out, const std::string& doc, const std::string& recent_file,
                                 std::string text) {
    test_support::NoFlushFileSystem fs;  // the disk's speed is not what is tested
    AuthorizedPaths authorized;
    authorized.authorize_path(doc);
    RecentDocuments recent(recent_file, {}, fs);
    SaveDocumentRequest request{doc, std::move(text), std::nullopt, false};
    char command = 0;
    for (int round = 0; ::read(in, &command, 1) == 1; ++round) {
      auto opened = read_document_file(doc, fs);
      char reply = opened ? 'o' : '?';
      if (::write(out, &reply, 1) != 1 || !opened || ::read(in, &command, 1) != 1) break;
      mark(request.content, round);
      request.expected_version = opened->version;
      const auto saved = save_document(request, authorized, recent, fs);
      reply = saved ? kSaved : saved.error().code == "external_change" ? kExternalChange : kOther;
      if (::write(out, &reply, 1) != 1) break;
    }
    ::_exit(0);
  }

  pid_t child_ = -1;
  int to_ = -1;
  int from_ = -1;
};

// Two instances open one file, and save it from the version both opened at the same
// moment, one told a little before the other: one saves, and the other, whichever it is,
// is told that the file changed, never both told it was saved.
TEST(TwoInstancesTest, OfTwoSavesFromOneVersionOneSucceedsAndTheOtherGetsExternalChange) {
  constexpr int kRounds = 100;
  constexpr std::size_t kSize = 4u << 20;
  test_support::TempFolder folder;
  test_support::TempFolder data;
  const std::string doc = folder / "commun.md";
  write_file(doc, std::string(kSize, 'o'));
  // One size: only the content tells the texts apart.
  std::string texts[2] = {std::string(kSize, 'a'), std::string(kSize, 'b')};
  Instance instances[2] = {{doc, data / "recent-a.txt", texts[0]}, {doc, data / "recent-b.txt", texts[1]}};
  int wins[2] = {0, 0};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    for (Instance& instance : instances) ASSERT_TRUE(instance.open());
    const int first = round % 2;  // both orders
    for (int k : {first, 1 - first}) ASSERT_TRUE(instances[k].save());
    const char outcome[2] = {instances[0].answer(), instances[1].answer()};
    ASSERT_TRUE((outcome[0] == Instance::kSaved && outcome[1] == Instance::kExternalChange) ||
                (outcome[0] == Instance::kExternalChange && outcome[1] == Instance::kSaved))
        << "outcomes " << outcome[0] << " and " << outcome[1] << " (0 saved, 1 external_change)";
    const int winner = outcome[0] == Instance::kSaved ? 0 : 1;
    ++wins[winner];
    Instance::mark(texts[winner], round);
    const auto held = os::posix_file_system().holds_exactly(doc, texts[winner]);
    ASSERT_TRUE(held && *held) << "the file holds the text of the save that succeeded";
  }
  std::printf("first instance saved %d times, second %d times\n", wins[0], wins[1]);
  EXPECT_EQ(test_support::names_in(folder.path()), std::vector<std::string>{"commun.md"});
}

}  // namespace
}  // namespace talvo
