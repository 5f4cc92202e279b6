#include <cerrno>

#include "file_commands/document_file.hpp"
#include "file_commands/document_path.hpp"
#include "file_commands/file_commands.hpp"
#include "file_commands/file_version.hpp"
#include "os/file_lock.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

// Whether the file on disk is still the one the page last saw. The fingerprint is computed
// only when time and size alone cannot tell.
bool matches(const FileVersion& expected, const struct stat& info, std::string_view content) {
  return expected.modified_millis == modified_millis(info) &&
         expected.size == static_cast<std::uint64_t>(info.st_size) &&
         expected.fingerprint == content_fingerprint(content);
}

CommandError cannot_check(const os::OsError& error) {
  return make_os_command_error("read_error", "Impossible de vérifier le fichier existant", error.text);
}

// Another program keeps the file locked; a copy of Talvo holds it only for its own save.
CommandError file_in_use() {
  return make_command_error(
      "file_in_use",
      "Un autre programme utilise ce fichier. Réessayez dans un instant ou enregistrez une copie avec "
      "« Enregistrer sous ».");
}

}  // namespace

Result<SavedDocument, CommandError> save_document(const SaveDocumentRequest& request, AuthorizedPaths& authorized,
                                                  RecentDocuments& recent, os::FileSystem& fs) {
  auto resolved = resolve_document_path(request.path, fs);
  if (!resolved) return fail(std::move(resolved.error()));
  if (auto checked = check_document_extension(*resolved); !checked) return fail(std::move(checked.error()));
  if (!authorized.is_path_authorized(*resolved))
    return fail(make_command_error("not_authorized", "Ce chemin n’a pas été choisi explicitement dans Talvo."));

  // Held from the version check to the rename, so that of two instances saving the same
  // version, the second reads the first one's bytes and is told of the change.
  std::unique_ptr<os::FileLock> held;
  std::optional<os::FileContent> original;
  if (fs.status(*resolved)) {
    auto lock = os::lock_file(fs, *resolved);
    if (!lock && lock.error().number == EWOULDBLOCK) return fail(file_in_use());
    if (!lock && lock.error().number != ENOENT) return fail(cannot_check(lock.error()));
    if (lock) held = std::move(*lock);
  }
  if (held) {
    auto existing = fs.read_file(*resolved);
    if (!existing) return fail(cannot_check(existing.error()));
    if (!request.expected_version) {
      if (!request.allow_overwrite)
        return fail(make_command_error("already_exists",
                                       "Un fichier existe déjà à cet emplacement. Confirmez son remplacement."));
    } else if (!request.allow_overwrite && !matches(*request.expected_version, existing->info, existing->bytes)) {
      return fail(make_command_error(
          "external_change", "Le fichier a été modifié ailleurs depuis son ouverture. Confirmez avant de l’écraser."));
    }
    original = std::move(*existing);
  }

  auto version = write_document(fs, *resolved, request.content, original ? &*original : nullptr);
  if (!version) return fail(std::move(version.error()));
  recent.remember(*resolved);
  return SavedDocument{text::to_utf8_lossy(*resolved), document_display_name(*resolved), std::move(*version)};
}

}  // namespace talvo
