#pragma once
// Paths as the file commands see them: split into components, compared component by
// component, and resolved to the canonical absolute form that is checked, authorised,
// answered and remembered.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "file_commands/command_error.hpp"
#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo {

struct PathComponents {
  bool rooted = false;
  // Names between separators; empty names and "." are dropped, but a leading "." is kept;
  // ".." is a name like any other.
  std::vector<std::string_view> names;
};

PathComponents path_components(std::string_view path);

// A text that two paths share exactly when their components are equal.
std::string path_key(std::string_view path);
bool paths_equal(std::string_view a, std::string_view b);

// The last component when it is a file name (not ".", "..", nor the root).
std::optional<std::string_view> path_file_name(std::string_view path);
// Everything before the last component, so "a/b/" gives "a"; nothing when there is no last
// component.
std::optional<std::string> path_without_last_component(std::string_view path);

// The canonical path of an existing file, or the canonical folder joined with the name
// for a new one.
Result<std::string, CommandError> resolve_document_path(const std::string& path, os::FileSystem& fs);

// Refuses every path whose extension is not md or txt in any ASCII letter case.
Status<CommandError> check_document_extension(std::string_view path);

// The file name when it is valid UTF-8, else "Document".
std::string document_display_name(std::string_view path);

}  // namespace talvo
