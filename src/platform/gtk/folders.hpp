#pragma once
#include <optional>
#include <string>

namespace talvo::gtk {

// XDG base folders: the variable when it holds an absolute path, else the default under
// an absolute $HOME, else nothing.
std::optional<std::string> xdg_folder(const char* variable, const char* home_default);

std::optional<std::string> data_home();   // $XDG_DATA_HOME or ~/.local/share
std::optional<std::string> state_home();  // $XDG_STATE_HOME or ~/.local/state
std::optional<std::string> cache_home();  // $XDG_CACHE_HOME or ~/.cache

}  // namespace talvo::gtk
