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
};

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer automation) {
  return static_cast<Automation*>(automation)->window.view();
}

void on_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer automation_ptr) {
  auto* automation = static_cast<Automation*>(automation_ptr);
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
  explicit AutomationHook(bool composited) : composited_(composited) {}

  void adjust(gtk::ViewOptions& options, WebKitWebContext* web) override {
    options.composited = composited_;
    options.controlled_by_automation = true;
    // Before the view is made: WebKit gives a view controlled by automation the session
    // automation needs only when its context allows automation already.
    webkit_web_context_set_automation_allowed(web, TRUE);
  }

  void window_made(WebKitWebContext* web, const AppContext& context, gtk::MainWindow& window) override {
    g_signal_connect_data(web, "automation-started", G_CALLBACK(on_started), new Automation{context, window},
                          [](gpointer automation, GClosure*) { delete static_cast<Automation*>(automation); },
                          GConnectFlags{});
    // A driver ends its session by closing the page; the page itself never asks to.
    g_signal_connect(window.view(), "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) {
                       static_cast<gtk::MainWindow*>(w)->destroy_soon();
                     }),
                     &window);
  }

 private:
  bool composited_;
};

}  // namespace

std::unique_ptr<gtk::WindowHook> automation_hook(bool composited) {
  return std::make_unique<AutomationHook>(composited);
}

}  // namespace talvo::test_hooks
