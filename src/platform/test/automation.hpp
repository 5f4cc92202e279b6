#pragma once
// Lets a WebKitWebDriver session drive window `main`: the test build's `--automation`.
#include <memory>

#include "platform/gtk/application.hpp"

namespace talvo::test_hooks {

// The window hook that allows automation on the view's context: each session is told the
// application's name and version, gets the main view as its browsing context, and ends the
// program by closing the page. `composited`: draw through the compositor, whose frames the
// driver's screenshots wait for.
std::unique_ptr<gtk::WindowHook> automation_hook(bool composited);

}  // namespace talvo::test_hooks
