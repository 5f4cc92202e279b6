/*
 * Runs the program's set-up against a fake application whose data folder is a temporary one.
 * Set-up registers the library and the recent documents and sets the window's icon, but touches no
 * disk: the folder and its lock come with the first use of the library. Two fakes on one folder
 * play two running copies, and a folder in the lock file's place plays a lock that cannot be
 * taken. In both cases the tests follow what still works and which notice is shown.
 */
#include "setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "file_commands/recent_documents.hpp"
#include "file_commands/temp_folder.hpp"
#include "library/repository.hpp"
#include "rgba_image.hpp"
#include "state_registry.hpp"

namespace talvo {
namespace {

using test_support::TempFolder;

// Keeps the size of the last icon set. Both start at 0, so a window that was never given one shows
// it.
class IconWindow final : public WindowHandle {
 public:
  Status<std::string> set_icon(const RgbaImage& image) override {
    width = image.width;
    height = image.height;
    return Unit{};
  }
  std::uint32_t width = 0, height = 0;
};

// Application and folders in one object: folders() returns the object itself, so the data home
// given to the constructor is what set-up finds. No value stands for a system that cannot name
// one.
class FakeApp final : public AppHandle, public KnownFolders {
 public:
  explicit FakeApp(std::optional<std::string> data_home) : data_home_(std::move(data_home)) {}
  std::optional<std::string> data_home() const override { return data_home_; }
  const KnownFolders& folders() const override { return *this; }
  std::string_view identifier() const override { return "os.orvane.talvo"; }
  StateRegistry& states() override { return states_; }
  WindowHandle* window(std::string_view label) override { return label == "main" ? &window_ : nullptr; }
  // Notices are collected, not shown, so that a test can count them.
  void show_notice(const Notice& notice) override { notices.push_back(notice); }

  IconWindow window_;
  std::vector<Notice> notices;

 private:
  std::optional<std::string> data_home_;
  StateRegistry states_;
};

TEST(SetupTest, RegistersTheDataFolderStatesAndTheIconWritingNothing) {
  TempFolder home;
  FakeApp app(home.path());
  ASSERT_TRUE(setup_application(app, os::posix_file_system()).ok());
  ASSERT_NE(app.states().get<LibraryRepository>(), nullptr);
  ASSERT_NE(app.states().get<RecentDocuments>(), nullptr);
  EXPECT_EQ(app.window_.width, 256u);
  EXPECT_EQ(app.window_.height, 256u);
  // Set-up alone makes nothing; the first list() below creates the folder and the index.
  EXPECT_FALSE(test_support::exists(home / "os.orvane.talvo"));
  // The store keeps its library in the program's data folder.
  ASSERT_TRUE(app.states().get<LibraryRepository>()->list().ok());
  EXPECT_TRUE(test_support::exists(home / "os.orvane.talvo/library/index.json"));
}

TEST(SetupTest, AnUnresolvableDataFolderFailsBeforeAnyState) {
  // No data home at all: set-up has to fail before registering, or a half-prepared application
  // would hold one state without the other.
  FakeApp app(std::nullopt);
  const auto result = setup_application(app, os::posix_file_system());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("data folder"), std::string::npos);
  EXPECT_EQ(app.states().get<LibraryRepository>(), nullptr);
  EXPECT_EQ(app.states().get<RecentDocuments>(), nullptr);
}

// Each set-up stands for one running copy of the program: its locks are its own.
TEST(SetupTest, ASecondCopyOnTheDataFolderLeavesItToTheFirstAndSaysWhy) {
  TempFolder home;
  TempFolder documents;
  const std::string note = documents / "note.md";
  const std::string other = documents / "other.md";
  test_support::write_file(note, "x");
  test_support::write_file(other, "y");
  FakeApp first(home.path());
  FakeApp second(home.path());
  ASSERT_TRUE(setup_application(first, os::posix_file_system()).ok());
  ASSERT_TRUE(setup_application(second, os::posix_file_system()).ok());

  // This call makes the first copy the holder. Set-up alone takes no lock, so without it the
  // second copy could get the folder.
  ASSERT_TRUE(first.states().get<LibraryRepository>()->list().ok());
  first.states().get<RecentDocuments>()->remember(note);
  const std::string recent_file = home / "os.orvane.talvo/recent-documents.txt";
  ASSERT_EQ(test_support::read_file(recent_file), note);

  // Asked twice, to show that the refusal lasts and that the notice below is not repeated.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto refused = second.states().get<LibraryRepository>()->list();
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(format_library_error(refused.error()).find("un autre Talvo ouvert"), std::string::npos);
  }
  ASSERT_EQ(second.notices.size(), 1u) << "one notice, however many refusals";
  EXPECT_EQ(second.notices[0].fr.title, "Biblioth\u00E8que utilis\u00E9e ailleurs");
  EXPECT_EQ(second.notices[0].en.title, "Library in use elsewhere");
  EXPECT_TRUE(first.notices.empty());

  // The second copy's list lives in its memory only while the first holds the folder.
  RecentDocuments& recent = *second.states().get<RecentDocuments>();
  recent.remember(other);
  EXPECT_EQ(recent.entries(), std::vector<std::string>{other});
  EXPECT_EQ(recent.list().size(), 1u);
  // The file still has the first copy's entry alone, so the second one's remember() did not
  // overwrite it.
  EXPECT_EQ(test_support::read_file(recent_file), note);
}

// Unlike a lock held by another copy, which refuses even list(), a lock that cannot be taken at
// all still allows reading and refuses only changes.
TEST(SetupTest, ALockNobodyCanTakeLeavesTheLibraryReadableAndSaysWhyOnceInBothLanguages) {
  TempFolder home;
  const std::string lock = home / "os.orvane.talvo/talvo.lock";
  std::filesystem::create_directories(lock);  // a folder where the lock file should be
  FakeApp app(home.path());
  ASSERT_TRUE(setup_application(app, os::posix_file_system()).ok());
  LibraryRepository& library = *app.states().get<LibraryRepository>();

  for (int attempt = 0; attempt < 2; ++attempt) {
    ASSERT_TRUE(library.list().ok());
    EXPECT_FALSE(library.create("Notes", "x", std::nullopt).ok());
  }
  ASSERT_EQ(app.notices.size(), 1u) << "one notice, however many refusals";
  const Notice& notice = app.notices[0];
  EXPECT_EQ(notice.fr.title, "Biblioth\u00E8que en lecture seule");
  EXPECT_EQ(notice.en.title, "Library is read-only");
  // In each language the message must give both the cause, with the full path of the lock, and the
  // remedy.
  for (const auto& [text, words] : {std::pair{notice.fr.message, "ce chemin est un dossier (" + lock + ")"},
                                    std::pair{notice.fr.message, std::string("supprimez ou renommez ce dossier")},
                                    std::pair{notice.en.message, "this path is a folder (" + lock + ")"},
                                    std::pair{notice.en.message, std::string("remove or rename this folder")}})
    EXPECT_NE(text.find(words), std::string::npos) << text;
  // With the lock held, list() creates the library's index; here it succeeds without making even
  // the folder.
  EXPECT_FALSE(test_support::exists(home / "os.orvane.talvo/library")) << "reading made nothing";
}

}  // namespace
}  // namespace talvo
