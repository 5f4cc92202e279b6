#pragma once
// Window `main`: a GTK window holding the one web view, which shows only the program's
// own origin.
#include <functional>
#include <string>
#include <string_view>

#include "app_context.hpp"
#include "platform/platform.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace talvo::gtk {

struct ViewOptions {
  // The colour the view shows before the page draws, as CSS writes it ("#101620").
  std::string background;
  // Draw through the compositor (hardware acceleration always); otherwise software only.
  bool composited = false;
  // The view is driven by a WebKitWebDriver session.
  bool controlled_by_automation = false;
};

// Whether the desktop asks for dark colours, as the page's prefers-color-scheme sees it.
bool system_prefers_dark();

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

  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::function<bool()> close_held_;
  bool web_process_alive_ = true;
};

}  // namespace talvo::gtk
