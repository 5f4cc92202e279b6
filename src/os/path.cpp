#include "os/path.hpp"

#include "text/ascii.hpp"

namespace talvo::os {
namespace {

// Where the extension's '.' stands, or npos when the name has no extension.
std::size_t extension_dot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == 0 ? std::string_view::npos : dot;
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

std::string_view file_stem(std::string_view name) { return name.substr(0, extension_dot(name)); }

bool has_extension(std::string_view name, std::string_view extension) {
  const std::optional<std::string_view> own = file_extension(name);
  return own && text::ascii_equal_ignoring_case(*own, extension);
}

}  // namespace talvo::os
