#include "platform/gtk/window.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <string>

#include "platform/gtk/scheme.hpp"

namespace talvo::gtk {
namespace {

// Runs the main loop until `done` holds, for at most a generous deadline.
bool run_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
  }
  return true;
}

// A window on a private web context, showing pages written into it on the program's origin.
class ThemeAtStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    web_ = webkit_web_context_new_ephemeral();
    serve_own_origin(web_, context_);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    window_ = std::make_unique<MainWindow>(context_.config.window, context_.default_icon, web_, content,
                                           ViewOptions{.background = "#101620"}, nullptr);
    g_object_unref(content);
    window_->show();
  }

  void TearDown() override {
    window_.reset();
    g_object_unref(web_);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
  }

  // Shows a page whose first script gives `expression` as the title, and returns that.
  std::string show_page(const std::string& expression) {
    // Each page marks its title, so that the title of the page before is not taken for it.
    const std::string mark = std::to_string(++pages_) + ":";
    const std::string html = "<!doctype html><html><head><script>document.title = '" + mark + "' + (" + expression +
                             ");</script></head><body></body></html>";
    webkit_web_view_load_html(window_->view(), html.c_str(), "talvo://localhost/");
    std::string title;
    const bool shown = run_until([&] {
      const char* t = webkit_web_view_get_title(window_->view());
      title = t ? t : "";
      return title.rfind(mark, 0) == 0;
    });
    EXPECT_TRUE(shown) << "the page never set its title";
    return shown ? title.substr(mark.size()) : title;
  }

  AppContext context_;
  int pages_ = 0;
  WebKitWebContext* web_ = nullptr;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(ThemeAtStartTest, RootCarriesTheStoredThemeElseTheSystemsBeforeThePageRuns) {
  struct Case {
    const char* stored;  // nullptr: nothing stored
    bool system_dark;
    const char* theme;
  };
  const Case cases[] = {
      {"aube", true, "aube"},  {"nuit", false, "nuit"}, {"bleu", false, "aube"},
      {"bleu", true, "nuit"},  {nullptr, false, "aube"}, {nullptr, true, "nuit"},
  };
  for (const Case& c : cases) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", c.system_dark, nullptr);
    const std::string store = c.stored ? "localStorage.setItem('talvo-theme', '" + std::string(c.stored) + "');"
                                       : std::string("localStorage.removeItem('talvo-theme');");
    ASSERT_EQ(show_page("(() => { " + store + " return 'stored'; })()"), "stored");
    // What the page's first script sees, and what is stored once it has run.
    const std::string seen = show_page(
        "(document.documentElement.getAttribute('data-theme') ?? 'none') + ' ' + localStorage.getItem('talvo-theme')");
    EXPECT_EQ(seen, std::string(c.theme) + " " + (c.stored ? c.stored : "null"))
        << "stored " << (c.stored ? c.stored : "nothing") << ", system dark " << c.system_dark;
  }
}

}  // namespace
}  // namespace talvo::gtk
