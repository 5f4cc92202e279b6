#pragma once
// Paths as the file commands see them: resolved to the canonical absolute form that is
// checked, authorised, answered and remembered, and the rules on their names.
#include <optional>
#include <string>
#include <string_view>

#include "file_commands/command_error.hpp"
#include "os/file_system.hpp"
#include "os/path.hpp"
#include "result.hpp"

namespace talvo {

// The file commands split and compare paths by components (os/path.hpp).
using os::path_components;
using os::path_file_name;
using os::path_key;
using os::path_without_last_component;
using os::paths_equal;
using os::PathComponents;

// The canonical path of an existing file, or the canonical folder joined with the name
// for a new one.
Result<std::string, CommandError> resolve_document_path(const std::string& path, os::FileSystem& fs);

// Refuses every path whose extension is not md or txt in any ASCII letter case.
Status<CommandError> check_document_extension(std::string_view path);

// The file name when it is valid UTF-8, else "Document".
std::string document_display_name(std::string_view path);

}  // namespace talvo
