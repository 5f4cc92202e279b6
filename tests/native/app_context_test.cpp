/*
 * Checks files of the source tree against what the program and its build expect: the stylesheet's
 * theme colours, the desktop entry, and the icons with their install list. The tests read them
 * through one helper, which gives an empty string for a file it cannot open. A search that expects
 * to find nothing therefore needs a check that there is text.
 */
#include "app_context.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace talvo {
namespace {

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(TALVO_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The background the host paints before the page draws must be the page's own.
TEST(AppContextTest, FirstBackgroundsAreTheStylesheetsThemeBackgrounds) {
  const std::string css = source_file("web/styles/main.css");
  ASSERT_FALSE(css.empty());
  const auto background_of = [&](const std::string& selector) {
    const std::size_t block = css.find(selector + " {");
    EXPECT_NE(block, std::string::npos) << selector;
    std::smatch m;
    // The match results point into this string, so it has a name and outlives them; the colour is
    // copied out on return.
    const std::string rest = css.substr(block, css.find('}', block) - block);
    EXPECT_TRUE(std::regex_search(rest, m, std::regex("--color-background-app:\\s*(#[0-9a-fA-F]{6})"))) << selector;
    return m.size() > 1 ? m[1].str() : std::string();
  };
  const WindowConfiguration window;
  EXPECT_EQ(window.dark_background, background_of(":root"));
  EXPECT_EQ(window.light_background, background_of(":root[data-theme=\"aube\"]"));
}

TEST(AppContextTest, TheDesktopEntryPromisesNoFileItCannotOpen) {
  const std::string entry = source_file("config/os.orvane.talvo.desktop");
  // An empty text would pass the searches below, so the header must be found first.
  ASSERT_NE(entry.find("[Desktop Entry]"), std::string::npos);
  // The program reads no argument, so it must not be offered for opening files.
  EXPECT_EQ(entry.find("\nMimeType="), std::string::npos);
  EXPECT_EQ(entry.find("%f"), std::string::npos);
  EXPECT_EQ(entry.find("%F"), std::string::npos);
}

TEST(AppContextTest, EveryIconSizeIsThereAndInstalled) {
  const std::string cmake = source_file("CMakeLists.txt");
  // The same sizes stand in the literal searched for after the loop, so a new size changes both.
  for (unsigned size : {16u, 24u, 32u, 48u, 64u, 128u, 256u}) {
    const std::string bytes = source_file("config/icons/icon-" + std::to_string(size) + ".png");
    auto image = decode_png({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    ASSERT_TRUE(image.ok()) << size;
    EXPECT_EQ(image->width, size);
    EXPECT_EQ(image->height, size);
  }
  EXPECT_NE(cmake.find("foreach(size 16 24 32 48 64 128 256)"), std::string::npos)
      << "the installed hicolor sizes";
}

}  // namespace
}  // namespace talvo
