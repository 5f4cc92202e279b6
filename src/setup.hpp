#pragma once
#include <string>

#include "os/file_system.hpp"
#include "platform/platform.hpp"
#include "result.hpp"

namespace talvo {

// The set-up hook, run once after window `main` exists and before the page's first
// command: registers the data-folder states, which reach `disk`, and sets the window icon.
Status<std::string> setup_application(AppHandle& app, os::FileSystem& disk);

}  // namespace talvo
