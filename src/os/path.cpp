/*
 * Paths are handled in two ways here. The plain-text functions cut at the last '/' and leave the
 * rest of the text as it stands. The component functions go through path_components, which splits
 * the path and drops what carries no meaning, so the key, the comparison, the last name and the
 * parent agree on what a path is. Views handed out, and the names inside PathComponents, point
 * into the caller's text and must not outlive it.
 */
#include "os/path.hpp"

#include "text/ascii.hpp"

namespace talvo::os {
namespace {

// Where the extension's '.' stands, or npos when the name has no extension.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // An npos from rfind passes through unchanged, so callers have one value to test for both a name
  // without a '.' and one led by its sole '.'.
  return dot == 0 ? std::string_view::npos : dot;
}

// The first `count` names of `parts`, separated by '/' and after a '/' when rooted.
std::string joined_names(const PathComponents& parts, std::size_t count) {
  std::string joined = parts.rooted ? "/" : "";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) joined += '/';
    joined += parts.names[i];
  }
  return joined;
}

}  // namespace

std::string_view file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<std::string> text_before_last_slash(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::string(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

PathComponents path_components(std::string_view path) {
  PathComponents out;
  out.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  // An end at path.size() makes start one larger, which ends the loop. "/a//./b" is cut into "",
  // "a", "", "." and "b", of which "a" and "b" stay.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    // The '.' of "./a" starts at 0 and stays, so "./a" and "a" differ; that of "/./a" starts at 1
    // and goes.
    const bool leading_dot = name == "." && start == 0;
    if (!name.empty() && (name != "." || leading_dot)) out.names.push_back(name);
    start = end + 1;
  }
  return out;
}

std::string path_key(std::string_view path) {
  const PathComponents parts = path_components(path);
  return joined_names(parts, parts.names.size());
}

bool paths_equal(std::string_view a, std::string_view b) {
  const PathComponents x = path_components(a);
  const PathComponents y = path_components(b);
  return x.rooted == y.rooted && x.names == y.names;
}

std::optional<std::string_view> path_file_name(std::string_view path) {
  const PathComponents parts = path_components(path);
  if (parts.names.empty()) return std::nullopt;
  const std::string_view last = parts.names.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

std::optional<std::string> path_without_last_component(std::string_view path) {
  const PathComponents parts = path_components(path);
  if (parts.names.empty()) return std::nullopt;
  // Nothing is resolved: "a/.." gives "a", "/a" gives "/", and "a" gives the empty text.
  return joined_names(parts, parts.names.size() - 1);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined += folder;
  if (!folder.empty() && folder.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::optional<std::string_view> without_suffix(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return std::nullopt;
  return name.substr(0, name.size() - suffix.size());
}

std::optional<std::string_view> file_extension(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return std::nullopt;
  return name.substr(dot + 1);
}

// With no extension the length is npos, which substr takes as the whole name.
std::string_view file_stem(std::string_view name) { return name.substr(0, extension_dot(name)); }

bool has_extension(std::string_view name, std::string_view extension) {
  const std::optional<std::string_view> own = file_extension(name);
  return own && text::ascii_equal_ignoring_case(*own, extension);
}

}  // namespace talvo::os
