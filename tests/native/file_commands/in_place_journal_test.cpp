// A save into a folder that takes no new file writes the document in place, with a journal
// in the program's own folder: a kill or a power cut at any step leaves, once the next open
// or start has finished the journal, the old bytes or the new ones; a journal that is
// damaged, or that names a file changed since, touches nothing of the user's.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "file_commands/file_commands.hpp"
#include "file_commands/in_place_journal.hpp"
#include "file_commands/temp_folder.hpp"
#include "folder_only_app.hpp"
#include "os/fault_file_system.hpp"
#include "setup.hpp"

namespace talvo {
namespace {

using test_support::FaultFileSystem;
using test_support::names_in;
using test_support::read_file;
using test_support::write_file;
using Mode = FaultFileSystem::Mode;
using Change = FaultFileSystem::Change;

// The documents' folder takes no temporary file, as one the user may not write (which
// would refuse the document a new file too, but not this test's root).
class RefusingFolder final : public test_support::ForwardingFileSystem {
 public:
  explicit RefusingFolder(std::string folder) : prefix_(std::move(folder) + "/") {}

  Result<std::unique_ptr<os::WritableFile>, os::OsError> create_locked_file(const std::string& path,
                                                                            mode_t mode) override {
    if (path.starts_with(prefix_) && path.find('/', prefix_.size()) == std::string::npos)
      return fail(os::os_error(EACCES));
    return ForwardingFileSystem::create_locked_file(path, mode);
  }

 private:
  std::string prefix_;
};

// Another program keeps every file locked.
class LockedEverywhere final : public test_support::ForwardingFileSystem {
 public:
  Result<std::unique_ptr<os::FileLock>, os::OsError> try_lock_file(const std::string&) override {
    return fail(os::os_error(EWOULDBLOCK));
  }
};

// Pages of old text, so that a tear shows block by block.
std::string text(char letter, std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += std::string("ligne ") + letter + " du document, encore une.\n";
  bytes.resize(size);
  return bytes;
}

class InPlaceJournalTest : public ::testing::Test {
 public:
  InPlaceJournalTest() {
    std::filesystem::create_directories(docs());
    keep_in_place_journals_in(journals());
  }
  ~InPlaceJournalTest() override { keep_in_place_journals_in(std::nullopt); }

  std::string docs() const { return root_ / "docs"; }
  std::string doc() const { return docs() + "/doc.md"; }
  std::string journals() const { return root_ / "data/in-place-saves"; }
  std::vector<std::string> journal_names() const { return names_in(journals()); }

 protected:

  Result<SavedDocument, CommandError> save(os::FileSystem& fs, const std::string& path, const std::string& content) {
    AuthorizedPaths authorized;
    authorized.authorize_path(path);
    RecentDocuments recent(root_ / "data/recent-documents.txt", {}, fs);
    return save_document({path, content, std::nullopt, true}, authorized, recent, fs);
  }

  // A save killed while it writes the document, which it has emptied: the journal stays.
  void kill_a_save_inside_the_write(const std::string& old_bytes, const std::string& new_bytes) {
    write_file(doc(), old_bytes);
    RefusingFolder refusing(docs());
    FaultFileSystem fs(refusing);
    fs.arm_path(Mode::Kill, "/doc.md", Change::Append);
    ASSERT_FALSE(save(fs, doc(), new_bytes).ok());
    ASSERT_EQ(read_file(doc()), "");
    ASSERT_EQ(journal_names().size(), 1u);
  }

  test_support::TempFolder root_;
};

TEST_F(InPlaceJournalTest, ASaveInPlaceKeepsNoJournalOnceDone) {
  write_file(doc(), "ancien");
  const ino_t inode = test_support::status_of(doc()).st_ino;
  RefusingFolder refusing(docs());
  const auto saved = save(refusing, doc(), "nouveau");
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  EXPECT_EQ(read_file(doc()), "nouveau");
  EXPECT_EQ(test_support::status_of(doc()).st_ino, inode);
  EXPECT_EQ(names_in(docs()), std::vector<std::string>{"doc.md"});
  EXPECT_TRUE(journal_names().empty());
  EXPECT_EQ(test_support::status_of(journals()).st_mode & 0777, 0700u);
}

// Every step of the save, failed as on a full disk, killed, or cut by a power cut; then the
// next start. Old text longer and shorter than the new one, and a file the save creates.
TEST_F(InPlaceJournalTest, EveryStepCutShortLeavesTheOldOrTheNewBytesOnceFinished) {
  struct Case {
    const char* what;
    std::optional<std::string> old_bytes;  // nothing: no file before the save
    std::string new_bytes;
  };
  const Case cases[] = {
      {"shorter new text", text('a', 14000), text('b', 7000)},
      {"longer new text", text('a', 7000), text('b', 14001)},
      {"a file the save creates", std::nullopt, text('b', 9000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto prepare = [&] {
      std::filesystem::remove_all(root_ / "data");
      std::filesystem::remove(doc());
      if (c.old_bytes) write_file(doc(), *c.old_bytes);
    };
    prepare();
    RefusingFolder refusing(docs());
    FaultFileSystem counting(refusing);
    ASSERT_TRUE(save(counting, doc(), c.new_bytes).ok());
    const int last = counting.changes();
    enum class Fault { Fail, FailThenPowerCut, Kill, Crash };
    for (const Fault fault : {Fault::Fail, Fault::FailThenPowerCut, Fault::Kill, Fault::Crash}) {
      // One crash more than there are changes: the power goes just after the answer.
      for (int k = 1; k <= last + (fault == Fault::Crash); ++k) {
        SCOPED_TRACE(::testing::Message() << "fault " << static_cast<int>(fault) << ", change " << k << "/" << last);
        prepare();
        FaultFileSystem fs(refusing);
        fs.fail_with(os::os_error(ENOSPC));
        const Mode mode = fault == Fault::Kill ? Mode::Kill : fault == Fault::Crash ? Mode::Crash : Mode::Fail;
        fs.arm(mode, k);
        const bool saved = save(fs, doc(), c.new_bytes).ok();
        // A failed folder flush is answered as done, since the change is made: with the
        // power cut later, the answer promises nothing.
        const bool promised = saved && fault != Fault::FailThenPowerCut;
        if (fault == Fault::FailThenPowerCut || fault == Fault::Crash) fs.crash();

        finish_in_place_saves(os::posix_file_system(), journals());  // the next start
        const bool is_new = test_support::exists(doc()) && read_file(doc()) == c.new_bytes;
        const bool is_old = c.old_bytes ? read_file(doc()) == *c.old_bytes : !test_support::exists(doc());
        EXPECT_TRUE(is_old || is_new) << read_file(doc()).size() << " bytes";
        if (promised) {
          EXPECT_TRUE(is_new) << "a save that answered success";
        }
        EXPECT_EQ(names_in(docs()), test_support::exists(doc()) ? std::vector<std::string>{"doc.md"}
                                                               : std::vector<std::string>{});
        for (const std::string& name : journal_names()) EXPECT_TRUE(name.starts_with(".")) << name;
      }
    }
  }
}

TEST_F(InPlaceJournalTest, AJournalThatCannotBeWrittenRefusesTheSaveAndLosesNothing) {
  write_file(doc(), "ancien");
  std::filesystem::create_directories(root_ / "data");
  write_file(journals(), "un fichier, pas un dossier");
  RefusingFolder refusing(docs());
  for (const std::string& path : {doc(), docs() + "/neuf.md"}) {  // a file there, and none
    const auto saved = save(refusing, path, "nouveau");
    ASSERT_FALSE(saved.ok()) << path;
    EXPECT_EQ(saved.error().code, "write_error");
    EXPECT_TRUE(saved.error().message.starts_with(
        "Impossible de mettre le nouveau contenu à l’abri avant d’écrire le document sur place : "))
        << saved.error().message;
  }
  EXPECT_EQ(read_file(doc()), "ancien");
  EXPECT_EQ(names_in(docs()), std::vector<std::string>{"doc.md"});
}

// What the next start finds, and does, after a save killed inside its write.
TEST_F(InPlaceJournalTest, EachJournalIsFinishedOrLeftAsItsDocumentAllows) {
  const std::string old_bytes = text('a', 3 * 4096 + 100);
  const std::string new_bytes = text('b', 2 * 4096 + 7);
  // A power cut may leave pages of the old text, of the new, or of zeros, no longer than
  // the longer text.
  std::string mixed = old_bytes;
  mixed.replace(0, 4096, new_bytes.substr(0, 4096));
  mixed.replace(4096, 4096, std::string(4096, '\0'));
  struct Case {
    const char* what;
    std::function<void(const InPlaceJournalTest&)> then;
    JournalOutcome outcome;
    std::optional<std::string> document;  // nothing: the new bytes
    bool journal_stays = false;
    bool locked = false;
  };
  const std::string changed_since = "réécrit ailleurs depuis";
  const Case cases[] = {
      {"torn by the kill", [](const InPlaceJournalTest&) {}, JournalOutcome::Finished, std::nullopt},
      {"not yet touched",
       [&](const InPlaceJournalTest& t) { write_file(t.doc(), old_bytes); },
       JournalOutcome::Finished,
       std::nullopt},
      {"already whole", [&](const InPlaceJournalTest& t) { write_file(t.doc(), new_bytes); },
       JournalOutcome::Finished, std::nullopt},
      {"a mix of old, new and zero pages", [&](const InPlaceJournalTest& t) { write_file(t.doc(), mixed); },
       JournalOutcome::Finished, std::nullopt},
      {"the new text cut mid-page", [&](const InPlaceJournalTest& t) { write_file(t.doc(), new_bytes.substr(0, 5000)); },
       JournalOutcome::Finished, std::nullopt},
      {"journal cut short",
       [](const InPlaceJournalTest& t) {
         const std::string path = t.journals() + "/" + t.journal_names()[0];
         std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
       },
       JournalOutcome::Discarded, ""},
      {"journal with one byte changed",
       [](const InPlaceJournalTest& t) {
         const std::string path = t.journals() + "/" + t.journal_names()[0];
         std::string bytes = read_file(path);
         bytes[bytes.size() / 2] ^= 1;
         write_file(path, bytes);
       },
       JournalOutcome::Discarded, ""},
      {"changed since in place", [&](const InPlaceJournalTest& t) { write_file(t.doc(), changed_since); },
       JournalOutcome::LeftAlone, changed_since},
      {"a few bytes of the old text changed since",
       [&](const InPlaceJournalTest& t) { write_file(t.doc(), std::string(old_bytes).replace(600, 3, "XYZ")); },
       JournalOutcome::LeftAlone, std::string(old_bytes).replace(600, 3, "XYZ")},
      {"longer than either text",
       [&](const InPlaceJournalTest& t) { write_file(t.doc(), old_bytes + "x"); },
       JournalOutcome::LeftAlone, old_bytes + "x"},
      {"another file under its name",
       [&](const InPlaceJournalTest& t) {
         write_file(t.docs() + "/autre", old_bytes);  // made while the first stands: another inode
         std::filesystem::rename(t.docs() + "/autre", t.doc());
       },
       JournalOutcome::LeftAlone, old_bytes},
      {"document missing", [](const InPlaceJournalTest& t) { ::unlink(t.doc().c_str()); }, JournalOutcome::Pending,
       std::nullopt, true},
      {"document locked by another program", [](const InPlaceJournalTest&) {}, JournalOutcome::Pending, "", true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(root_ / "data");
    kill_a_save_inside_the_write(old_bytes, new_bytes);
    c.then(*this);
    LockedEverywhere locked;
    os::FileSystem& fs = c.locked ? static_cast<os::FileSystem&>(locked) : os::posix_file_system();
    const JournalReport report = finish_in_place_save(fs, journals(), doc());
    EXPECT_EQ(report.outcome, c.outcome);
    if (c.what == std::string_view("document missing")) {
      EXPECT_FALSE(test_support::exists(doc()));
    } else {
      EXPECT_EQ(read_file(doc()), c.document.value_or(new_bytes));
    }
    EXPECT_EQ(journal_names().size(), c.journal_stays ? 1u : 0u);
  }
}

// The next open of the document finishes its journal first, or says why it cannot.
TEST_F(InPlaceJournalTest, OpeningADocumentFinishesItsInterruptedSave) {
  const std::string new_bytes = text('b', 10000);
  kill_a_save_inside_the_write(text('a', 20000), new_bytes);
  AuthorizedPaths authorized;
  RecentDocuments recent(root_ / "data/recent-documents.txt", {doc()}, os::posix_file_system());

  LockedEverywhere locked;
  const auto refused = open_recent_document(doc(), authorized, recent, locked);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, "read_error");
  EXPECT_TRUE(refused.error().message.starts_with("Un enregistrement interrompu de ce document n’a pas pu être achevé : "))
      << refused.error().message;
  EXPECT_EQ(journal_names().size(), 1u);

  const auto opened = open_recent_document(doc(), authorized, recent, os::posix_file_system());
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened->content, new_bytes);
  EXPECT_TRUE(journal_names().empty());
}

TEST_F(InPlaceJournalTest, TheProgramsStartFinishesTheJournalsOfItsDataFolder) {
  test_support::TempFolder home;
  keep_in_place_journals_in(home / "os.orvane.talvo/in-place-saves");
  const std::string new_bytes = text('b', 5000);
  write_file(doc(), text('a', 6000));
  RefusingFolder refusing(docs());
  FaultFileSystem fs(refusing);
  fs.arm_path(Mode::Kill, "/doc.md", Change::Append);
  ASSERT_FALSE(save(fs, doc(), new_bytes).ok());
  keep_in_place_journals_in(std::nullopt);

  test_support::FolderOnlyApp app(home.path());
  ASSERT_TRUE(setup_application(app, os::posix_file_system()).ok());
  EXPECT_EQ(read_file(doc()), new_bytes);
  EXPECT_TRUE(names_in(home / "os.orvane.talvo/in-place-saves").empty());
  EXPECT_EQ(in_place_journal_folder(), home / "os.orvane.talvo/in-place-saves");
}

// A start finishes every journal, and lets anything else in the folder be.
TEST_F(InPlaceJournalTest, AStartFinishesEveryJournal) {
  const std::string new_bytes = text('b', 5000);
  kill_a_save_inside_the_write(text('a', 6000), new_bytes);
  write_file(journals() + "/notes.txt", "pas un journal");
  write_file(journals() + "/0123456789abcdef.journal", "endommagé");
  finish_in_place_saves(os::posix_file_system(), journals());
  EXPECT_EQ(read_file(doc()), new_bytes);
  EXPECT_EQ(journal_names(), std::vector<std::string>{"notes.txt"});
  // A start without any journal folder creates nothing.
  std::filesystem::remove_all(root_ / "data");
  finish_in_place_saves(os::posix_file_system(), journals());
  EXPECT_FALSE(test_support::exists(root_ / "data"));
}

}  // namespace
}  // namespace talvo
