#pragma once
#include <string>

#include "platform/platform.hpp"
#include "result.hpp"

namespace talvo {

// The set-up hook, run once after window `main` exists and before the page's first
// command: registers the data-folder states and sets the window icon.
Status<std::string> setup_application(AppHandle& app);

}  // namespace talvo
