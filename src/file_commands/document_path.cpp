#include "file_commands/document_path.hpp"

#include <cerrno>

#include "os/path.hpp"
#include "text/utf8.hpp"

namespace talvo {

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
  const std::optional<std::string> parent = os::path_without_last_component(path);
  if (!parent) return fail(make_command_error("path_error", "Le dossier de destination est introuvable."));
  const std::optional<std::string_view> name = os::path_file_name(path);
  if (!name) return fail(make_command_error("path_error", "Le nom du fichier de destination est invalide."));
  auto folder = fs.canonical_path(*parent);
  if (!folder)
    return fail(make_os_command_error("path_error", "Impossible d’accéder au dossier choisi", folder.error().text));
  return os::join_path(*folder, *name);
}

Status<CommandError> check_document_extension(std::string_view path) {
  // The name is never "..", whose extension the rule rejects, and a match with an ASCII
  // extension is valid UTF-8.
  const std::optional<std::string_view> name = os::path_file_name(path);
  if (name && (os::has_extension(*name, "md") || os::has_extension(*name, "txt"))) return Unit{};
  return fail(make_command_error("unsupported_type",
                                 "Talvo peut ouvrir et enregistrer uniquement des fichiers .md ou .txt."));
}

std::string document_display_name(std::string_view path) {
  const std::optional<std::string_view> name = os::path_file_name(path);
  if (name && text::is_valid_utf8(*name)) return std::string(*name);
  return "Document";
}

}  // namespace talvo
