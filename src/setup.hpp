#pragma once
#include <optional>
#include <string>

#include "os/file_system.hpp"
#include "platform/platform.hpp"
#include "result.hpp"

namespace talvo {

// The per-user data folder: the data home joined with the application identifier, or
// nothing when the data home cannot be resolved. The library's lock and the bus name of
// the running copy are both made from it, so that they always name the same folder.
std::optional<std::string> data_folder(const AppHandle& app);

// The set-up hook, run once after window `main` exists and before the page's first
// command: registers the data-folder states, which reach `disk`, and sets the window icon.
Status<std::string> setup_application(AppHandle& app, os::FileSystem& disk);

}  // namespace talvo
