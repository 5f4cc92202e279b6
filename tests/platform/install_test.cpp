// What `cmake --install` puts on a desktop: the program, its desktop entry, its AppStream
// metainfo and its icon at every hicolor size, installed into a fresh prefix.
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "png_decoding.hpp"

namespace talvo {
namespace {

namespace fs = std::filesystem;

// This names the desktop entry, metainfo and icon files, and is also the value the entry's Icon
// key must have.
constexpr const char* kIdentifier = "os.orvane.talvo";
constexpr unsigned kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// A file that cannot be opened gives an empty string, so a missing file shows up in the caller's
// checks on the content.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of `key` in the desktop entry's text ("" when it has none).
std::string entry_value(const std::string& entry, const std::string& key) {
  // The leading newline ties the key to the start of a line, so Icon is not found inside a longer
  // key. A key on the very first line is not found either, but that line holds the group header.
  const std::string line_start = "\n" + key + "=";
  const std::size_t at = entry.find(line_start);
  if (at == std::string::npos) return {};
  const std::size_t start = at + line_start.size();
  // In "[Desktop Entry]\nIcon=a\n" the match is at 15 and is 6 long, so the value starts at 21 and
  // ends before the newline at 22. With no closing newline the count becomes huge and substr stops
  // at the end of the text.
  return entry.substr(start, entry.find('\n', start) - start);
}

class InstallTest : public ::testing::Test {
 protected:
  // The install runs once for the whole suite and the tests only read its result. Nothing is
  // asserted here: the outcome and output are kept for SetUp to report.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "talvo-install-XXXXXX").string();
    // mkdtemp creates the folder and writes its name over the X characters in place, hence the
    // writable string.
    prefix_ = new fs::path(::mkdtemp(pattern.data()));
    const std::string prefix = prefix_->string();
    const char* argv[] = {TALVO_CMAKE_COMMAND, "--install", TALVO_BINARY_DIR, "--prefix", prefix.c_str(), nullptr};
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // Success takes both a process that started and an exit status of zero. The status is looked
    // at only after a successful start, so at most one of the two calls sets the error.
    installed_ = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out,
                              &err, &status, &error) &&
                 g_spawn_check_wait_status(status, &error);
    // Any of the three may be null, and building a string from null is undefined, so each falls
    // back to an empty text.
    log_ = new std::string(std::string(out ? out : "") + (err ? err : "") + (error ? error->message : ""));
    g_free(out);
    g_free(err);
    if (error) g_error_free(error);
  }
  static void TearDownTestSuite() {
    // With an error code, remove_all reports a failed clean-up there instead of throwing out of
    // the teardown.
    std::error_code ignored;
    fs::remove_all(*prefix_, ignored);
    delete prefix_;
    delete log_;
  }
  // A fatal failure in SetUp skips the test body, so after a failed install each test shows the
  // log instead of misleading missing files.
  void SetUp() override { ASSERT_TRUE(installed_) << *log_; }

  static fs::path installed(const std::string& relative) { return *prefix_ / relative; }

  // These are static because the suite-wide set-up runs without a fixture object, while each test
  // gets a new one.
  static fs::path* prefix_;
  static std::string* log_;
  static bool installed_;
};

fs::path* InstallTest::prefix_ = nullptr;
std::string* InstallTest::log_ = nullptr;
bool InstallTest::installed_ = false;

TEST_F(InstallTest, InstallsTheProgramItsEntryItsMetainfoAndEveryIconSizeAndNothingElse) {
  std::set<std::string> expected = {"bin/talvo_desk", std::string("share/applications/") + kIdentifier + ".desktop",
                                    std::string("share/metainfo/") + kIdentifier + ".metainfo.xml"};
  for (unsigned size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    expected.insert("share/icons/hicolor/" + folder + "/apps/" + kIdentifier + ".png");
  }
  std::set<std::string> files;
  // Paths are taken relative to the prefix to match the expected names. Directories are skipped,
  // so a stray empty folder would go unnoticed, but an extra or missing file makes the sets
  // differ.
  for (const auto& entry : fs::recursive_directory_iterator(*prefix_))
    if (!entry.is_directory()) files.insert(fs::relative(entry.path(), *prefix_).string());
  EXPECT_EQ(files, expected);
  EXPECT_EQ(::access(installed("bin/talvo_desk").c_str(), X_OK), 0);
}

TEST_F(InstallTest, EachIconIsASquareOfItsFoldersSize) {
  for (unsigned size : kIconSizes) {
    const std::string folder = std::to_string(size) + "x" + std::to_string(size);
    const std::string bytes = file_text(installed("share/icons/hicolor/" + folder + "/apps/" + kIdentifier + ".png"));
    // The decoder is given a view of the bytes, which stay alive in the string above for the whole
    // call.
    auto image = decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(image.ok()) << size << ": " << image.error();
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
  }
}

TEST_F(InstallTest, TheDesktopEntryStartsTheInstalledProgramWithItsIconAndOpensNoFile) {
  const std::string entry = file_text(installed(std::string("share/applications/") + kIdentifier + ".desktop"));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // also ensures that a newline precedes the first key, as entry_value needs.
  ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
  // Exec must be a bare program name, since the whole value is appended to bin/. A missing key
  // leaves the bin folder itself, which is not a regular file.
  EXPECT_TRUE(fs::is_regular_file(installed("bin/" + entry_value(entry, "Exec")))) << entry_value(entry, "Exec");
  EXPECT_EQ(entry_value(entry, "Icon"), kIdentifier);
  // The program reads no argument, so it must not be offered for opening files.
  EXPECT_EQ(entry.find("\nMimeType="), std::string::npos);
  EXPECT_EQ(entry.find("%f"), std::string::npos);
  EXPECT_EQ(entry.find("%F"), std::string::npos);
  const std::string metainfo = file_text(installed(std::string("share/metainfo/") + kIdentifier + ".metainfo.xml"));
  // The metainfo refers to the desktop entry by file name, so both must change together if the
  // identifier does.
  EXPECT_NE(metainfo.find(std::string("<launchable type=\"desktop-id\">") + kIdentifier + ".desktop</launchable>"),
            std::string::npos);
}

}  // namespace
}  // namespace talvo
