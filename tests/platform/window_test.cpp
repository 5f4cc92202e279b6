#include "platform/gtk/window.hpp"

#include <gtest/gtest.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <optional>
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

// The file's text, or nothing when it cannot be read.
std::optional<std::string> file_text(const std::string& path) {
  gchar* text = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &text, &length, nullptr)) return std::nullopt;
  std::string result(text, length);
  g_free(text);
  return result;
}

// A window on a private web context, showing pages written into it on the program's origin,
// and remembering their theme in a file of a state folder not made yet.
class ThemeAtStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gchar* folder = g_dir_make_tmp("talvo-theme-XXXXXX", nullptr);
    ASSERT_NE(folder, nullptr);
    folder_ = folder;
    g_free(folder);
    theme_file_ = folder_ + "/state/theme";
    web_ = webkit_web_context_new_ephemeral();
    serve_own_origin(web_, context_);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Pages post to this after what they post to the host, which gets both in that order.
    webkit_user_content_manager_register_script_message_handler(content, "probe");
    g_signal_connect(content, "script-message-received::probe",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*, gpointer probes) {
                       ++*static_cast<int*>(probes);
                     }),
                     &probes_);
    window_ = std::make_unique<MainWindow>(context_.config.window, context_.default_icon, web_, content,
                                           ViewOptions{.background = "#101620", .theme_file = theme_file_},
                                           nullptr);
    g_object_unref(content);
    window_->show();
  }

  void TearDown() override {
    window_.reset();
    g_object_unref(web_);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", FALSE, nullptr);
    if (!folder_.empty()) {
      g_remove(theme_file_.c_str());
      g_rmdir((folder_ + "/state").c_str());
      g_rmdir(folder_.c_str());
    }
  }

  // Whether the view and the window behind it both show `colour`, to the 8-bit channel.
  bool painted(const std::string& colour) {
    GdkRGBA wanted, view;
    if (!gdk_rgba_parse(&wanted, colour.c_str())) return false;
    webkit_web_view_get_background_color(window_->view(), &view);
    GtkStyleContext* style = gtk_widget_get_style_context(gtk_widget_get_toplevel(GTK_WIDGET(window_->view())));
    GdkRGBA* window = nullptr;
    gtk_style_context_get(style, gtk_style_context_get_state(style), "background-color", &window, nullptr);
    const bool both = window && css(view) == css(wanted) && css(*window) == css(wanted);
    if (window) gdk_rgba_free(window);
    return both;
  }

  static std::string css(const GdkRGBA& colour) {
    gchar* text = gdk_rgba_to_string(&colour);
    std::string result(text);
    g_free(text);
    return result;
  }

  // Whether the view and the window show `theme`'s colour and the file remembers it.
  bool shows_and_remembers(const std::string& theme) {
    const auto& w = context_.config.window;
    return painted(theme == "nuit" ? w.dark_background : w.light_background) && file_text(theme_file_) == theme;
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
  std::string folder_;
  std::string theme_file_;
  int probes_ = 0;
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

TEST_F(ThemeAtStartTest, FirstBackgroundIsTheRememberedThemesElseTheSystems) {
  struct Case {
    const char* file;  // nullptr: no file
    bool system_dark;
    bool dark;
  };
  const Case cases[] = {
      {"aube", false, false}, {"aube", true, false},  {"nuit", false, true},   {"nuit", true, true},
      {"bleu", false, false}, {"bleu", true, true},   {"nuit\n", false, false}, {nullptr, false, false},
      {nullptr, true, true},
  };
  const WindowConfiguration& w = context_.config.window;
  for (const Case& c : cases) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", c.system_dark, nullptr);
    g_mkdir_with_parents((folder_ + "/state").c_str(), 0700);
    if (c.file)
      ASSERT_TRUE(g_file_set_contents(theme_file_.c_str(), c.file, -1, nullptr));
    else
      g_remove(theme_file_.c_str());
    EXPECT_EQ(first_background(w, remembered_theme(theme_file_)), c.dark ? w.dark_background : w.light_background)
        << "file " << (c.file ? c.file : "missing") << ", system dark " << c.system_dark;
  }
}

TEST_F(ThemeAtStartTest, ThemeThePageShowsRepaintsTheWindowAndIsRemembered) {
  // The page starts in the system's theme and tells it at once.
  ASSERT_EQ(show_page("(() => { localStorage.removeItem('talvo-theme'); return 'cleared'; })()"), "cleared");
  EXPECT_TRUE(run_until([&] { return shows_and_remembers("aube"); }));
  for (const char* theme : {"nuit", "aube", "nuit"}) {
    webkit_web_view_evaluate_javascript(
        window_->view(), ("document.documentElement.setAttribute('data-theme', '" + std::string(theme) + "')").c_str(),
        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(run_until([&] { return shows_and_remembers(theme); })) << "theme " << theme;
  }
}

TEST_F(ThemeAtStartTest, MessageThatIsNotAThemeChangesNothing) {
  ASSERT_EQ(show_page("(() => { localStorage.removeItem('talvo-theme'); return 'cleared'; })()"), "cleared");
  ASSERT_TRUE(run_until([&] { return shows_and_remembers("aube"); }));
  for (const char* value : {"'bleu'", "'NUIT'", "' nuit'", "1", "null", "['nuit']"}) {
    const int probes = probes_;
    const std::string script = std::string("window.webkit.messageHandlers.talvoTheme.postMessage(") + value +
                               "); window.webkit.messageHandlers.probe.postMessage(0);";
    webkit_web_view_evaluate_javascript(window_->view(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    ASSERT_TRUE(run_until([&] { return probes_ > probes; })) << value;
    EXPECT_TRUE(shows_and_remembers("aube")) << value;
  }
}

}  // namespace
}  // namespace talvo::gtk
