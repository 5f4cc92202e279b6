#pragma once
// Documents must travel to Windows, so a new name follows its file-name rules here too.
#include <string_view>

#include "file_commands/command_error.hpp"
#include "result.hpp"

namespace talvo {

// Refuses an empty name, "." and "..", a trailing dot or space, control characters,
// <>:"/\|?* and the reserved device stems (con, prn, aux, nul, com1-9, lpt1-9).
Status<CommandError> check_windows_file_name(std::string_view name);

}  // namespace talvo
