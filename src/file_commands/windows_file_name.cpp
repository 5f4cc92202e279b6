/*
 * Checks a bare file name against the Windows rules, whatever system the program runs on. Every
 * refusal gives the same error.
 */
#include "file_commands/windows_file_name.hpp"

#include <array>
#include <string>

#include "os/path.hpp"
#include "text/ascii.hpp"

namespace talvo {
namespace {

bool reserved_stem(std::string_view stem) {
  constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
  for (const std::string_view device : kDevices)
    if (text::ascii_equal_ignoring_case(stem, device)) return true;
  // Only the digits 1 to 9 count, so "com1" is reserved while "com0" and "com10" are not.
  if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9') return false;
  const std::string_view prefix = stem.substr(0, 3);
  return text::ascii_equal_ignoring_case(prefix, "com") || text::ascii_equal_ignoring_case(prefix, "lpt");
}

}  // namespace

Status<CommandError> check_windows_file_name(std::string_view name) {
  const auto refused = [] {
    return fail(make_command_error("invalid_name", "Ce nom de fichier n’est pas autorisé par Windows."));
  };
  if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return refused();
  for (const char c : name) {
    // Without the cast, the bytes of accented letters would be negative where char is signed and
    // be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
      return refused();
  }
  if (reserved_stem(os::file_stem(name))) return refused();
  return Unit{};
}

}  // namespace talvo
