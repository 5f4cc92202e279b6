#pragma once
// Window `main`: a GTK window holding the one web view, which shows only the program's
// own origin.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app_configuration.hpp"
#include "platform/platform.hpp"
#include "rgba_image.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitJavascriptResult WebKitJavascriptResult;
typedef struct _GtkCssProvider GtkCssProvider;

namespace talvo::gtk {

struct ViewOptions {
  // The colour the view shows before the page draws, as CSS writes it ("#101620").
  std::string background;
  // Draw through the compositor (hardware acceleration always); otherwise software only.
  bool composited = false;
  // The view is driven by a WebKitWebDriver session.
  bool controlled_by_automation = false;
  // The file where the theme the page shows is remembered for the next start's first frame
  // ("": nowhere), and the theme it held at this start.
  std::string theme_file{};
  std::optional<std::string> remembered_theme{};
};

// Whether the desktop asks for dark colours, as the page's prefers-color-scheme sees it.
bool system_prefers_dark();

// The theme held in `file` ("aube" or "nuit"); nothing when the file is missing, unreadable
// or holds anything else.
std::optional<std::string> remembered_theme(const std::string& file);

// The colour of the first frames, before the page draws: the remembered theme's, else the
// one of the theme the system prefers, which is the page's own choice until the user picks.
std::string first_background(const WindowConfiguration& window, const std::optional<std::string>& remembered);

struct ThemeMemory;

class MainWindow final : public WindowHandle {
 public:
  // `close_held` is asked at each close request of the window: true hands the request to
  // the page, which closes the window itself when it is done.
  MainWindow(const WindowConfiguration& window, const RgbaImage& icon, WebKitWebContext* web,
             WebKitUserContentManager* content, const ViewOptions& options, std::function<bool()> close_held);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  void load(std::string_view uri);
  void show();
  // False once the window is destroyed; the event loop has then been told to end.
  bool exists() const { return window_ != nullptr; }
  // The view, null once the window is gone.
  WebKitWebView* view() const { return view_; }
  // The URI of the document the view shows ("" when none).
  std::string_view page_uri() const;

  void set_title(const std::string& title);
  // Destroys the window from the event loop, after the current callback has returned.
  void destroy_soon();

  Status<std::string> set_icon(const RgbaImage& image) override;

 private:
  static int on_delete(GtkWidget*, void* event, void* self);
  static void on_destroy(GtkWidget*, void* self);
  static void on_theme(WebKitUserContentManager*, WebKitJavascriptResult* message, void* self);
  void paint_background(const std::string& colour);
  void fill_native_window();

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<bool()> close_held_;
  bool web_process_alive_ = true;
  WebKitUserContentManager* content_ = nullptr;
  GtkCssProvider* background_css_ = nullptr;
  std::string light_background_;
  std::string dark_background_;
  std::string background_;  // the colour painted, as CSS writes it
  std::string painted_theme_;  // "" until the page has told its theme
  // Shared with a write under way, which may end after the window.
  std::shared_ptr<ThemeMemory> theme_memory_;
};

}  // namespace talvo::gtk
