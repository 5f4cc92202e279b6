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

namespace talvo::gtk {

using SetupHook = std::function<Status<std::string>(AppHandle&)>;

class Application;

// Collects what the application is built from, in the order start-up gives it. Services
// that are not given are the system's own: native file dialogs, WebKit's PDF engine.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The URL opener serves the page's open_url within the allow-list.
  Builder& url_opener(std::unique_ptr<UrlOpener> opener);
  Builder& file_dialogs(std::unique_ptr<FileDialogs> dialogs);
  Builder& pdf_engine(std::unique_ptr<PdfEngine> engine);
  // Lets a WebKitWebDriver session drive the window. `composited`: draw through the
  // compositor, whose frames the driver's screenshots wait for.
  Builder& automation(bool composited);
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
    bool automation = false;
    bool composited = false;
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
