#include "file_commands/document_path.hpp"

#include <cerrno>

#include "os/path.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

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

PathComponents path_components(std::string_view path) {
  PathComponents out;
  out.rooted = !path.empty() && path.front() == '/';
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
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
  return joined_names(parts, parts.names.size() - 1);
}

Result<std::string, CommandError> resolve_document_path(const std::string& path, os::FileSystem& fs) {
  // The system would see only the part before a NUL byte: never a path the page meant.
  if (path.find('\0') != std::string::npos)
    return fail(make_os_command_error("path_error", "Impossible de résoudre ce chemin", os::os_error(EINVAL).text));
  if (fs.status(path)) {
    auto canonical = fs.canonical_path(path);
    if (!canonical)
      return fail(make_os_command_error("path_error", "Impossible de résoudre ce chemin", canonical.error().text));
    return std::move(*canonical);
  }
  const std::optional<std::string> parent = path_without_last_component(path);
  if (!parent) return fail(make_command_error("path_error", "Le dossier de destination est introuvable."));
  const std::optional<std::string_view> name = path_file_name(path);
  if (!name) return fail(make_command_error("path_error", "Le nom du fichier de destination est invalide."));
  auto folder = fs.canonical_path(*parent);
  if (!folder)
    return fail(make_os_command_error("path_error", "Impossible d’accéder au dossier choisi", folder.error().text));
  return os::join_path(*folder, *name);
}

Status<CommandError> check_document_extension(std::string_view path) {
  // The name is never "..", whose extension the rule rejects, and a match with an ASCII
  // extension is valid UTF-8.
  const std::optional<std::string_view> name = path_file_name(path);
  if (name && (os::has_extension(*name, "md") || os::has_extension(*name, "txt"))) return Unit{};
  return fail(make_command_error("unsupported_type",
                                 "Talvo peut ouvrir et enregistrer uniquement des fichiers .md ou .txt."));
}

std::string document_display_name(std::string_view path) {
  const std::optional<std::string_view> name = path_file_name(path);
  if (name && text::is_valid_utf8(*name)) return std::string(*name);
  return "Document";
}

}  // namespace talvo
