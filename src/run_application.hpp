#pragma once
// Start-up of the program: wires the core to the GTK host and runs the event loop.
#include <functional>

#include "platform/gtk/application.hpp"

namespace talvo {

// Runs the program and ends the process with its exit code. `adjust`, when given, is
// handed the builder after the program's own services and before the build: the test
// build replaces services there.
[[noreturn]] void run_application(const std::function<void(gtk::Builder&)>& adjust = {});

}  // namespace talvo
