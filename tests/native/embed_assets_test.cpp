// The build tool refuses pages the program could not serve safely.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

namespace fs = std::filesystem;

// Runs the real tool as a separate process on a small site built under the temporary directory. A
// test writes its files with write(), then calls run() and checks the exit status, the error text
// and, on success, the generated out.cpp.
class EmbedToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel out of each other's folders.
    root_ = fs::temp_directory_path() / ("talvo-embed-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run may have left under the same name, as process ids are reused.
    fs::remove_all(root_);
    fs::create_directories(root_ / "dist" / "assets");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Parent folders are not created here; `name` must lie in dist or in dist/assets. The stream is
  // a temporary, so the file is flushed and closed before the tool can be started.
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "dist" / name, std::ios::binary) << text;
  }

  // Runs the tool; returns its exit status and what it printed.
  std::pair<int, std::string> run() {
    const std::string cmd = std::string(TALVO_EMBED_TOOL) + " assets " + (root_ / "dist").string() + " " +
                            (root_ / "out.cpp").string() + " 2>" + (root_ / "err.txt").string();
    const int status = std::system(cmd.c_str());
    std::ifstream err(root_ / "err.txt");
    std::string text((std::istreambuf_iterator<char>(err)), {});
    // std::system returns a wait status, not the exit code, so the code has to be extracted before
    // it is compared with 0 or 1.
    return {WEXITSTATUS(status), text};
  }

  fs::path root_;
};

// The page refers to a script, a stylesheet and an icon that all exist. The external address in
// the anchor is a link to follow, not a file to embed, and must not cause a refusal.
TEST_F(EmbedToolTest, AcceptsOnePageWithOneModuleScript) {
  write("index.html",
        "<!doctype html><html><head><script type=\"module\" crossorigin src=\"/assets/app.js\"></script>"
        "<link rel=\"stylesheet\" href=\"/assets/app.css\"><link rel=\"icon\" href=\"/icon.svg\"></head>"
        "<body><main id=\"app\"></main><a href=\"https://example.org/\">x</a></body></html>");
  write("assets/app.js", "console.log(1)");
  write("assets/app.css", "body{}");
  write("icon.svg", "<svg/>");
  const auto [status, err] = run();
  EXPECT_EQ(status, 0) << err;
  std::ifstream out(root_ / "out.cpp");
  const std::string text((std::istreambuf_iterator<char>(out)), {});
  EXPECT_NE(text.find("\"/assets/app.js\""), std::string::npos);
  // The SHA-256 of "console.log(1)" in base64, as computed apart.
  EXPECT_NE(text.find("\"sha256-CihokcEcBW4atb/CW/XWsvWwbTjqwQlE9nj9ii5ww5M=\""), std::string::npos);
}

TEST_F(EmbedToolTest, RefusesPagesItCannotServe) {
  // Each entry maps a case name to the page and the text expected in the error output. An empty
  // page means that no index.html is written.
  const std::map<std::string, std::pair<std::string, std::string>> cases = {
      {"no index", {"", "missing index.html"}},
      {"inline script",
       {"<script type=\"module\" src=\"/assets/app.js\"></script><script>alert(1)</script>", "inline script"}},
      {"inline module body", {"<script type=\"module\" src=\"/assets/app.js\">alert(1)</script>", "inline script"}},
      {"no module", {"<main id=\"app\"></main>", "no module script"}},
      {"classic script", {"<script src=\"/assets/app.js\"></script>", "not a module script"}},
      {"two modules",
       {"<script type=\"module\" src=\"/assets/app.js\"></script><script type=\"module\" src=\"/assets/app.js\"></script>",
        "several module scripts"}},
      {"missing reference",
       {"<script type=\"module\" src=\"/assets/app.js\"></script><link rel=\"stylesheet\" href=\"/assets/gone.css\">",
        "missing file: /assets/gone.css"}},
  };
  for (const auto& [name, c] : cases) {
    // The folder is rebuilt on every turn. The map runs in key order, so "no index" comes after
    // cases that wrote an index.html and would otherwise find theirs.
    fs::remove_all(root_ / "dist");
    fs::create_directories(root_ / "dist" / "assets");
    // The script is present in every case, so a page that names it is refused for its own fault
    // and not for a missing file.
    write("assets/app.js", "1");
    if (!c.first.empty()) write("index.html", c.first);
    const auto [status, err] = run();
    EXPECT_EQ(status, 1) << name;
    EXPECT_NE(err.find(c.second), std::string::npos) << name << ": " << err;
  }
}

}  // namespace
