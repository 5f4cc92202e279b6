/*
 * Builds error values and serializes them with the code before the message; the system's text is
 * joined into the message, so the JSON has no separate field for it.
 */
#include "file_commands/command_error.hpp"

#include "json/writer.hpp"

namespace talvo {

CommandError make_command_error(std::string_view code, std::string_view message) {
  return {std::string(code), std::string(message)};
}

CommandError make_os_command_error(std::string_view code, std::string_view message, std::string_view os_text) {
  return {std::string(code), std::string(message) + " : " + std::string(os_text)};
}

std::string to_json(const CommandError& error) {
  json::Writer out;
  out.begin_object().key("code").string(error.code).key("message").string(error.message).end_object();
  return std::move(out).finish();
}

}  // namespace talvo
