#include "platform/test/automation.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app_context.hpp"
#include "platform/gtk/window.hpp"

namespace talvo::test_hooks {
namespace {

struct Automation {
  const AppContext& context;
  gtk::MainWindow& window;
  std::string session_file;
  bool started = false;
};

// Replaces the session file's text; nothing when no file was asked for.
void tell(const std::string& session_file, const char* text) {
  if (!session_file.empty()) g_file_set_contents(session_file.c_str(), text, -1, nullptr);
}

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer automation) {
  return static_cast<Automation*>(automation)->window.view();
}

void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer automation_ptr) {
  auto* automation = static_cast<Automation*>(automation_ptr);
  automation->started = true;
  tell(automation->session_file, "started\n");
  const AppContext& context = automation->context;
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, context.config.product_name.c_str());
  webkit_application_info_set_version(info, context.package.major, context.package.minor, context.package.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), automation);
}

class AutomationHook final : public gtk::WindowHook {
 public:
  AutomationHook(bool composited, std::string session_file)
      : composited_(composited), session_file_(std::move(session_file)) {}

  void adjust(gtk::ViewOptions& options, WebKitWebContext* web) override {
    options.composited = composited_;
    options.controlled_by_automation = true;
    // Before the view is made: WebKit gives a view controlled by automation the session
    // automation needs only when its context allows automation already.
    webkit_web_context_set_automation_allowed(web, TRUE);
  }

  void window_made(WebKitWebContext* web, const AppContext& context, gtk::MainWindow& window) override {
    auto* automation = new Automation{context, window, session_file_};
    g_signal_connect_data(web, "automation-started", G_CALLBACK(on_started), automation,
                          [](gpointer automation, GClosure*) { delete static_cast<Automation*>(automation); },
                          GConnectFlags{});
    // The event loop's first turn takes a driver's request that came during the start.
    if (!session_file_.empty())
      g_idle_add_full(
          G_PRIORITY_LOW,
          [](gpointer automation_ptr) -> gboolean {
            const auto* automation = static_cast<Automation*>(automation_ptr);
            if (!automation->started) tell(automation->session_file, "waiting\n");
            return G_SOURCE_REMOVE;
          },
          automation, nullptr);
    // A driver ends its session by closing the page; the page itself never asks to.
    g_signal_connect(window.view(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
                       static_cast<gtk::MainWindow*>(w)->destroy_soon();
                     }),
                     &window);
  }

 private:
  bool composited_;
  std::string session_file_;
};

}  // namespace

std::unique_ptr<gtk::WindowHook> automation_hook(bool composited, std::string session_file) {
  return std::make_unique<AutomationHook>(composited, std::move(session_file));
}

}  // namespace talvo::test_hooks
