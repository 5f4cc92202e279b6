#pragma once
// The rejection value of the file commands: a stable code the page maps to its own text,
// and a French message it does not show.
#include <string>
#include <string_view>

namespace talvo {

struct CommandError {
  std::string code;
  std::string message;

  bool operator==(const CommandError&) const = default;
};

CommandError make_command_error(std::string_view code, std::string_view message);

// `message` followed by " : " and the system's text for the failure.
CommandError make_os_command_error(std::string_view code, std::string_view message, std::string_view os_text);

// The compact JSON object {"code","message"}.
std::string to_json(const CommandError& error);

}  // namespace talvo
