#include "document_export/export_path.hpp"

#include <optional>

#include "text/unicode_space.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last normal component of a Windows path, or nothing when it has none or ends in "..".
std::optional<std::string_view> windows_file_name(std::string_view path) {
  // A drive prefix ("C:") is not part of any component.
  if (path.size() >= 2 && path[1] == ':' && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z')) path.remove_prefix(2);
  std::optional<std::string_view> last;
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = begin;
    while (end < path.size() && !is_separator(path[end])) ++end;
    const std::string_view component = path.substr(begin, end - begin);
    if (!component.empty() && component != ".") last = component;
    begin = end + 1;
  }
  if (!last || *last == "..") return std::nullopt;
  return last;
}

// Text before the last "."; a name whose only "." is its first character is all stem.
std::string_view stem_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name;
  return name.substr(0, dot);
}

// The extension of a file name, or nothing (no ".", or only a leading one).
std::optional<std::string_view> extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::string_view file_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string suggested_export_name(std::string_view source_name, std::string_view extension) {
  std::string_view stem = "Document";
  if (const auto name = windows_file_name(source_name)) {
    const std::string_view candidate = stem_of(*name);
    if (!text::trim_unicode_space(candidate).empty()) stem = candidate;
  }
  return std::string(stem) + "." + std::string(extension);
}

std::string corrected_export_path(std::string_view path, std::string_view extension) {
  const std::string_view name = file_name_of(path);
  const auto current = extension_of(name);
  if (current && text::is_valid_utf8(*current) && equals_ignoring_ascii_case(*current, extension))
    return std::string(path);
  const std::string_view kept = current ? path.substr(0, path.size() - current->size() - 1) : path;
  return std::string(kept) + "." + std::string(extension);
}

}  // namespace talvo
