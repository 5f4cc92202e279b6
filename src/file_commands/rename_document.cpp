/*
 * Renames a document inside its own folder and answers its new path, display name and version. The
 * new name is checked first, without touching the disk; then the old path is resolved, checked for
 * authorization and compared by extension. Only after that is the file moved, without replacing
 * anything. The new path is then resolved again, authorized, read for its version and put first in
 * the recent list.
 */
#include <cerrno>

#include "file_commands/document_path.hpp"
#include "file_commands/file_commands.hpp"
#include "file_commands/file_version.hpp"
#include "file_commands/windows_file_name.hpp"
#include "os/path.hpp"
#include "text/ascii.hpp"
#include "text/unicode_space.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

CommandError rename_error(const os::OsError& error) {
  return make_os_command_error("rename_error", "Impossible de renommer le fichier", error.text);
}

CommandError target_exists() {
  return make_command_error("already_exists", "Un fichier portant déjà ce nom existe dans ce dossier.");
}

// The new name on its own: the name rule, a bare file name, a document extension.
Status<CommandError> check_new_name(std::string_view name) {
  // This rule runs first, so a name with a slash or a backslash gets its error and not the one
  // about the folder.
  if (auto checked = check_windows_file_name(name); !checked) return checked;
  const PathComponents parts = path_components(name);
  if (parts.rooted || parts.names.size() != 1 || parts.names.front() != name)
    return fail(make_command_error("invalid_name", "Le document doit rester dans son dossier actuel."));
  return check_document_extension(name);
}

}  // namespace

Result<SavedDocument, CommandError> rename_document(const std::string& path, std::string_view new_name,
                                                    AuthorizedPaths& authorized, RecentDocuments& recent,
                                                    os::FileSystem& fs) {
  // Trimmed before the checks, which refuse a trailing space: "notes.md " is taken as "notes.md".
  const std::string name(text::trim_unicode_space(new_name));
  if (auto checked = check_new_name(name); !checked) return fail(std::move(checked.error()));

  auto resolved = resolve_document_path(path, fs);
  if (!resolved) return fail(std::move(resolved.error()));
  if (auto checked = check_document_extension(*resolved); !checked) return fail(std::move(checked.error()));
  // Asked about the resolved path, the same form that is authorized after a rename, not about the
  // text the caller sent.
  if (!authorized.is_path_authorized(*resolved))
    return fail(make_command_error("not_authorized", "Ce chemin n’a pas été choisi explicitement dans Talvo."));

  const auto old_extension = os::file_extension(path_file_name(*resolved).value_or(""));
  const auto new_extension = os::file_extension(name);
  // Only a change of case passes, as from ".md" to ".MD". A missing extension counts as empty, so
  // one can be neither added nor dropped.
  if (!text::ascii_equal_ignoring_case(old_extension.value_or(""), new_extension.value_or("")))
    return fail(make_command_error("extension_change", "L’extension du document doit être conservée."));

  const std::optional<std::string> folder = path_without_last_component(*resolved);
  if (!folder) return fail(make_command_error("path_error", "Le dossier du document est introuvable."));
  // The folder of a canonical path is never empty.
  const std::string target = os::join_path(*folder, name);
  // Anything there counts, the document itself and a dangling link included.
  if (fs.link_status(target)) return fail(target_exists());
  if (auto moved = fs.rename_no_replace(*resolved, target); !moved) {
    // Something may have appeared at the target since the check above; the move itself refuses to
    // replace it, and the caller gets the same error either way.
    if (moved.error().number == EEXIST) return fail(target_exists());
    return fail(rename_error(moved.error()));
  }
  // The new name outlives a power cut once the folder is flushed. The rename is done either
  // way, so a failed flush is not reported.
  (void)fs.sync_folder(*folder);

  auto renamed = resolve_document_path(target, fs);
  if (!renamed) return fail(std::move(renamed.error()));
  authorized.authorize_path(*renamed);
  // The version includes a fingerprint of the content, which a later save compares with the file
  // on disk, so the bytes are read and not just the metadata.
  auto file = fs.read_file(*renamed);
  if (!file)
    return fail(make_os_command_error("read_error", "Impossible de vérifier le fichier renommé", file.error().text));
  const FileVersion version = file_version(file->info, file->bytes);
  // The entry for the old path is not removed here; list() drops it once no regular file is found
  // there.
  recent.remember(*renamed);
  return SavedDocument{text::to_utf8_lossy(*renamed), document_display_name(*renamed), version};
}

}  // namespace talvo
