#pragma once
// Pieces of a `/`-separated path; nothing is asked of the disk. A path is read two ways:
// as plain text, as the system calls take it (nothing normalised or dropped), and by
// components, as users' paths are compared, split and remembered.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvo::os {

// As plain text.

// The text after the last '/', or the whole path when it has none; empty when the path
// ends in '/'.
std::string_view file_name(std::string_view path);

// The text before the last '/': "/" when that '/' is the first character, nothing when the
// path has none. A trailing '/' ends an empty name, so "a/b/" gives "a/b".
std::optional<std::string> text_before_last_slash(std::string_view path);

// By components.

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

// Joining, and the parts of a file name.

// `folder` and `name` with one '/' between them; none is added after a folder that already
// ends in '/' (the root) or that is empty (the current folder).
std::string join_path(std::string_view folder, std::string_view name);

// `name` without `suffix` when it ends with it (what is left may be empty); nothing otherwise.
std::optional<std::string_view> without_suffix(std::string_view name, std::string_view suffix);

// The text after the last '.' of the file name `name`, when that '.' does not lead the
// name: nothing for "notes" or ".md", the empty text for "notes." and "..".
std::optional<std::string_view> file_extension(std::string_view name);

// `name` without its extension and the '.' before it; the whole name when it has none.
std::string_view file_stem(std::string_view name);

// True when `name` has an extension equal to `extension` ignoring ASCII letter case. With an
// ASCII `extension`, a match is ASCII too, so it is valid UTF-8.
bool has_extension(std::string_view name, std::string_view extension);

}  // namespace talvo::os
