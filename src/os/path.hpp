#pragma once
// Pieces of a `/`-separated path read as plain text: nothing is normalised, dropped or
// asked of the disk. (The file commands compare and split paths by components instead,
// file_commands/document_path.hpp.)
#include <optional>
#include <string>
#include <string_view>

namespace talvo::os {

// The text after the last '/', or the whole path when it has none; empty when the path
// ends in '/'.
std::string_view file_name(std::string_view path);

// The text before the last '/': "/" when that '/' is the first character, nothing when the
// path has none. A trailing '/' ends an empty name, so "a/b/" gives "a/b".
std::optional<std::string> text_before_last_slash(std::string_view path);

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
