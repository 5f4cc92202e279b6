/*
 * Finds the user's base folders from environment variables, falling back to defaults under the
 * home folder. The paths are only computed: nothing here creates a folder or checks that it
 * exists.
 */
#include "platform/gtk/folders.hpp"

#include <cstdlib>

#include "os/path.hpp"

namespace talvo::gtk {

std::optional<std::string> xdg_folder(const char* variable, const char* home_default) {
  // An empty or relative value counts as unset: XDG_CACHE_HOME=cache with HOME=/home/u gives
  // /home/u/.cache.
  if (const char* value = std::getenv(variable); value && value[0] == '/') return std::string(value);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return std::nullopt;
  return os::join_path(home, home_default);
}

std::optional<std::string> data_home() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }
std::optional<std::string> state_home() { return xdg_folder("XDG_STATE_HOME", ".local/state"); }
std::optional<std::string> cache_home() { return xdg_folder("XDG_CACHE_HOME", ".cache"); }

std::optional<std::string> state_folder(std::string_view identifier) {
  const auto state = state_home();
  if (!state) return std::nullopt;
  return os::join_path(*state, identifier);
}

}  // namespace talvo::gtk
