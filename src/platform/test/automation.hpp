#pragma once
// Lets a WebKitWebDriver session drive window `main`: the test build's `--automation`.
#include <memory>
#include <string>

#include "platform/gtk/application.hpp"

namespace talvo::test_hooks {

// The window hook that allows automation on the view's context: each session is told the
// application's name and version, gets the main view as its browsing context, and ends the
// program by closing the page. `composited`: draw through the compositor, whose frames the
// driver's screenshots wait for. `session_file`, unless empty, is told when the event loop
// runs and when a session starts: now and then WebKit drops a driver's request that came
// before the program's own inspector connection, and the driver then waits for ever; the
// file lets it see that at once.
std::unique_ptr<gtk::WindowHook> automation_hook(bool composited, std::string session_file);

}  // namespace talvo::test_hooks
