/*
 * Runs the dialogs and the checks that come before a document is opened or a save target is
 * accepted. Each command passes its path through one resolver and authorises the resolved form,
 * which is also the one looked up in the recent list, read and remembered. Opening finishes an
 * interrupted write in place before it reads, and remembers the path once the read has succeeded.
 * A cancelled dialog is an empty success, not an error.
 */
#include "file_commands/document_file.hpp"
#include "file_commands/document_path.hpp"
#include "file_commands/file_commands.hpp"
#include "file_commands/in_place_journal.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

// An exact match: "en-GB" or "EN" gets the French texts.
bool english(std::string_view locale) { return locale == "en"; }

// Resolves a path the user chose and checks its extension. The page holds paths as UTF-8
// text and sends them back to save: a path that is not UTF-8 would come back as another
// one, so it is refused before anything is read or authorised.
Result<std::string, CommandError> resolve_document(const std::string& path, os::FileSystem& fs) {
  auto resolved = resolve_document_path(path, fs);
  if (!resolved) return resolved;
  // The extension is judged on the resolved path, because that is the one the commands go on to
  // use.
  if (auto checked = check_document_extension(*resolved); !checked) return fail(std::move(checked.error()));
  if (!text::is_valid_utf8(*resolved))
    return fail(make_command_error("path_encoding_error",
                                   "Le nom de ce fichier ou de l’un de ses dossiers n’est pas encodé en UTF-8 : Talvo "
                                   "ne pourrait pas y enregistrer."));
  return resolved;
}

}  // namespace

FileDialogRequest open_document_dialog(std::string_view locale) {
  const bool en = english(locale);
  return {en ? "Open a document" : "Ouvrir un document",
          {{en ? "Markdown and text documents" : "Documents Markdown et texte", {"md", "txt"}}},
          std::nullopt};
}

FileDialogRequest save_document_dialog(std::string_view locale, const std::string& suggested_name) {
  return {english(locale) ? "Save document as" : "Enregistrer le document sous",
          {{"Markdown", {"md"}}, {"Texte", {"txt"}}},
          suggested_name};
}

Result<std::optional<OpenedDocument>, CommandError> choose_document_to_open(FileDialogs& dialogs,
                                                                            std::string_view locale,
                                                                            AuthorizedPaths& authorized,
                                                                            RecentDocuments& recent,
                                                                            os::FileSystem& fs) {
  const std::optional<std::string> chosen = dialogs.choose_file_to_open(open_document_dialog(locale));
  if (!chosen) return std::optional<OpenedDocument>{};
  auto resolved = resolve_document(*chosen, fs);
  if (!resolved) return fail(std::move(resolved.error()));
  // This authorisation stays even when a step below fails; the recent list is left as it was in
  // that case.
  authorized.authorize_path(*resolved);
  // Must come before the read: a write cut short may have left the file empty or mixed, and the
  // page would be shown that torn content.
  if (auto finished = finish_interrupted_save(fs, *resolved); !finished) return fail(std::move(finished.error()));
  auto document = read_document_file(*resolved, fs);
  if (!document) return fail(std::move(document.error()));
  recent.remember(*resolved);
  return std::optional<OpenedDocument>(std::move(*document));
}

Result<OpenedDocument, CommandError> open_recent_document(const std::string& path, AuthorizedPaths& authorized,
                                                          RecentDocuments& recent, os::FileSystem& fs) {
  auto resolved = resolve_document(path, fs);
  if (!resolved) return fail(std::move(resolved.error()));
  // No dialog vouches for this path, so the recent list does, and it must be asked before the path
  // is authorised. The list is fed resolved paths, so another spelling that resolves to the same
  // path still matches.
  if (!recent.contains(*resolved))
    return fail(make_command_error("not_authorized", "Ce document ne fait pas partie de l’historique récent de Talvo."));
  authorized.authorize_path(*resolved);
  if (auto finished = finish_interrupted_save(fs, *resolved); !finished) return fail(std::move(finished.error()));
  auto document = read_document_file(*resolved, fs);
  if (!document) return document;
  recent.remember(*resolved);
  return document;
}

Result<std::optional<SaveTarget>, CommandError> choose_document_save_path(FileDialogs& dialogs,
                                                                          const std::string& suggested_name,
                                                                          std::string_view locale,
                                                                          AuthorizedPaths& authorized,
                                                                          os::FileSystem& fs) {
  // The page asks its own question before replacing a file.
  const std::optional<std::string> chosen =
      dialogs.choose_file_to_save(save_document_dialog(locale, suggested_name), /*confirm_overwrite=*/false);
  if (!chosen) return std::optional<SaveTarget>{};
  auto resolved = resolve_document(*chosen, fs);
  if (!resolved) return fail(std::move(resolved.error()));
  // Nothing is written here; this is what lets a later save to the path pass its authorisation
  // check.
  authorized.authorize_path(*resolved);
  // The path has passed the UTF-8 check, so the lossy conversion has nothing to replace. The last
  // field is true when the status call succeeds and false on any failure; it describes this
  // moment, and a file may still appear before the save.
  return std::optional<SaveTarget>(
      SaveTarget{text::to_utf8_lossy(*resolved), document_display_name(*resolved), fs.status(*resolved).ok()});
}

}  // namespace talvo
