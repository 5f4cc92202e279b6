#include "document_export/export_path.hpp"

#include <optional>

#include "os/path.hpp"
#include "text/ascii.hpp"
#include "text/unicode_space.hpp"

namespace talvo {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

// The last normal component of a Windows path, or nothing when it has none or ends in "..".
std::optional<std::string_view> windows_file_name(std::string_view path) {
  // A drive prefix ("C:") is not part of any component.
  if (path.size() >= 2 && path[1] == ':' && text::is_ascii_letter(path[0])) path.remove_prefix(2);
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

}  // namespace

std::string suggested_export_name(std::string_view source_name, std::string_view extension) {
  std::string_view stem = "Document";
  if (const auto name = windows_file_name(source_name)) {
    const std::string_view candidate = os::file_stem(*name);
    if (!text::trim_unicode_space(candidate).empty()) stem = candidate;
  }
  return std::string(stem) + "." + std::string(extension);
}

std::string corrected_export_path(std::string_view path, std::string_view extension) {
  // Every expected extension is ASCII, so one that matches it is valid UTF-8.
  const auto current = os::file_extension(os::file_name(path));
  if (current && text::ascii_equal_ignoring_case(*current, extension)) return std::string(path);
  const std::string_view kept = current ? path.substr(0, path.size() - current->size() - 1) : path;
  return std::string(kept) + "." + std::string(extension);
}

}  // namespace talvo
