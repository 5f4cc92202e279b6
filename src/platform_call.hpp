#pragma once
// The bridge's platform calls and the names the page gives them.
#include <optional>
#include <string_view>

namespace talvo {

// The platform calls the page may make, for window `main` on the program's own origin.
enum class PlatformCall {
  AppVersion,
  PlatformVersion,
  SetTitle,
  Destroy,
  ListenClose,
  UnlistenClose,
  OpenUrl,
  SetSpellCheckingLanguage,
};

// Looks a platform call up by its bridge name.
std::optional<PlatformCall> platform_call_named(std::string_view name);

}  // namespace talvo
