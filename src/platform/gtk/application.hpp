#pragma once
// The desktop host: one GTK window with a WebKitGTK view showing the embedded page, the
// command bridge, and the platform calls the page may make.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_context.hpp"
#include "dispatch.hpp"
#include "platform/platform.hpp"
#include "result.hpp"
#include "state_registry.hpp"

namespace talvo::gtk {

using SetupHook = std::function<Status<std::string>(AppHandle&)>;
using CommandHandler = std::function<std::optional<Reply>(const CommandCall&, StateRegistry&, Platform&)>;

class Application;

// Collects what the application is built from, in the order start-up gives it.
class Builder {
 public:
  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The URL opener serves the page's open_url within the allow-list.
  Builder& url_opener(std::unique_ptr<UrlOpener> opener);
  template <class T>
  Builder& manage(std::unique_ptr<T> state) {
    states_->manage(std::move(state));
    return *this;
  }
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);

  // Opens the display and makes the application; fails when there is no display.
  Result<std::unique_ptr<Application>, std::string> build(AppContext context, int argc, char** argv);

 private:
  std::unique_ptr<StateRegistry> states_;
  std::unique_ptr<UrlOpener> url_opener_;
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
