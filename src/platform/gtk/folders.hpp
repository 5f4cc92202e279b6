#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace talvo::gtk {

// XDG base folders: the variable when it holds an absolute path, else the default under
// an absolute $HOME, else nothing.
std::optional<std::string> xdg_folder(const char* variable, const char* home_default);

std::optional<std::string> data_home();   // $XDG_DATA_HOME or ~/.local/share
std::optional<std::string> state_home();  // $XDG_STATE_HOME or ~/.local/state
std::optional<std::string> cache_home();  // $XDG_CACHE_HOME or ~/.cache

// The program's own folder in the state home: the web view's profile and what the host
// remembers between runs. Start-up may write there, unlike in the data folder.
std::optional<std::string> state_folder(std::string_view identifier);

// The user's folders as the XDG base-directory variables name them, read at each call.
class XdgFolders final : public KnownFolders {
 public:
  std::optional<std::string> data_home() const override { return gtk::data_home(); }
};

}  // namespace talvo::gtk
