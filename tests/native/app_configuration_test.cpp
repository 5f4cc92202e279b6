/*
 * Reads the page's stylesheet from the source tree and checks that the two backgrounds of a
 * default WindowConfiguration equal the colours set by its dark and light theme rules.
 */
#include "app_configuration.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace talvo {
namespace {

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(TALVO_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives an empty string, which the caller has to check for.
  return text.str();
}

// The background the host paints before the page draws must be the page's own.
TEST(AppConfigurationTest, FirstBackgroundsAreTheStylesheetsThemeBackgrounds) {
  const std::string css = source_file("web/styles/main.css");
  ASSERT_FALSE(css.empty());
  const auto background_of = [&](const std::string& selector) {
    // The space and brace keep ":root" from matching the longer `:root[data-theme="aube"]` rule.
    const std::size_t block = css.find(selector + " {");
    EXPECT_NE(block, std::string::npos) << selector;
    std::smatch m;
    const std::string rest = css.substr(block, css.find('}', block) - block);
    EXPECT_TRUE(std::regex_search(rest, m, std::regex("--color-background-app:\\s*(#[0-9a-fA-F]{6})"))) << selector;
    return m.size() > 1 ? m[1].str() : std::string();
  };
  const WindowConfiguration window;
  EXPECT_EQ(window.dark_background, background_of(":root"));
  EXPECT_EQ(window.light_background, background_of(":root[data-theme=\"aube\"]"));
}

}  // namespace
}  // namespace talvo
