/*
 * Finds a platform call by scanning a fixed table of names; the match is exact and case-sensitive,
 * and an unknown name gives nothing.
 */
#include "platform_call.hpp"

#include <utility>

namespace talvo {

std::optional<PlatformCall> platform_call_named(std::string_view name) {
  // A new enum value needs a row here too, or its name stays unknown.
  static constexpr std::pair<std::string_view, PlatformCall> kCalls[] = {
      {"app_version", PlatformCall::AppVersion},   {"platform_version", PlatformCall::PlatformVersion},
      {"set_title", PlatformCall::SetTitle},       {"destroy", PlatformCall::Destroy},
      {"listen_close", PlatformCall::ListenClose}, {"unlisten_close", PlatformCall::UnlistenClose},
      {"open_url", PlatformCall::OpenUrl},         {"set_spell_checking_language", PlatformCall::SetSpellCheckingLanguage},
  };
  for (const auto& [call_name, call] : kCalls)
    if (call_name == name) return call;
  return std::nullopt;
}

}  // namespace talvo
