#include "file_commands/windows_file_name.hpp"

#include <array>
#include <string>

#include "file_commands/document_path.hpp"

namespace talvo {
namespace {

bool reserved_stem(std::string_view stem) {
  constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  for (const std::string_view device : kDevices)
    if (ascii_equal_ignoring_case(stem, device)) return true;
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  return ascii_equal_ignoring_case(stem.substr(0, 3), "com") || ascii_equal_ignoring_case(stem.substr(0, 3), "lpt");
}

}  // namespace

Status<CommandError> check_windows_file_name(std::string_view name) {
  const auto refused = [] {
    return fail(make_command_error("invalid_name", "Ce nom de fichier n’est pas autorisé par Windows."));
  };
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return refused();
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      return refused();
  }
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = (dot == std::string_view::npos || dot == 0) ? name : name.substr(0, dot);
  if (reserved_stem(stem)) return refused();
  return Unit{};
}

}  // namespace talvo
