#pragma once
// The desktop host: window `main` with its web view showing the embedded page, and the
// command bridge carried between the view and the core.
#include <functional>
#include <memory>
#include <string>

#include "app_context.hpp"
#include "bridge.hpp"
#include "platform/platform.hpp"
#include "result.hpp"
#include "state_registry.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvo::gtk {

using SetupHook = std::function<Status<std::string>(AppHandle&)>;

struct ViewOptions;
class MainWindow;

// What a build adds to window `main` beyond the program's own. The program adds nothing;
// the test build lets a WebDriver session drive the window (platform/test/automation.hpp).
class WindowHook {
 public:
  virtual ~WindowHook() = default;
  // Changes the options of the view, and what the web context allows, before the view is made.
  virtual void adjust(ViewOptions& options, WebKitWebContext* web) = 0;
  // Runs once the window exists, before its page loads. `context` and `window` outlive `web`.
  virtual void window_made(WebKitWebContext* web, const AppContext& context, MainWindow& window) = 0;
};

class Application;

// Collects what the application is built from, in the order start-up gives it. File dialogs
// that are not given are the system's own; the PDF engine is always WebKit's.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The URL opener serves the page's open_url within the allow-list.
  Builder& url_opener(std::unique_ptr<UrlOpener> opener);
  Builder& file_dialogs(std::unique_ptr<FileDialogs> dialogs);
  Builder& window_hook(std::unique_ptr<WindowHook> hook);
  template <class T>
  Builder& register_state(std::unique_ptr<T> state) {
    states_->register_state(std::move(state));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);

  // Opens the display and makes the application; fails when there is no display.
  Result<std::unique_ptr<Application>, std::string> build(AppContext context);

  struct Services {
    std::unique_ptr<UrlOpener> url_opener;
    std::unique_ptr<FileDialogs> file_dialogs;
    std::unique_ptr<PdfEngine> pdf_engine;
    std::unique_ptr<WindowHook> window_hook;
  };

 private:
  std::unique_ptr<StateRegistry> states_;
  Services services_;
  SetupHook setup_;
  CommandHandler handler_;
};

class Application {
 public:
  virtual ~Application() = default;
  // Creates window `main`, runs the set-up hook, then the event loop. Returns the exit
  // code: 0 once the window is gone, 101 when set-up fails.
  virtual int run() = 0;
};

}  // namespace talvo::gtk
