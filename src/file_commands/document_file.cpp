#include "file_commands/document_file.hpp"

#include <cerrno>

#include "file_commands/document_path.hpp"
#include "file_commands/file_version.hpp"
#include "file_commands/in_place_journal.hpp"
#include "os/path.hpp"
#include "os/replace_file.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

constexpr mode_t kNewDocumentMode = 0666;  // less the user's umask, as any editor

constexpr std::string_view kOpenFailed = "Impossible d’enregistrer le document";
constexpr std::string_view kWriteFailed = "L’écriture du document a échoué";
constexpr std::string_view kFlushFailed = "Le document n’a pas pu être synchronisé sur le disque";
constexpr std::string_view kJournalFailed =
    "Impossible de mettre le nouveau contenu à l’abri avant d’écrire le document sur place";

CommandError write_error(std::string_view message, const os::OsError& error) {
  return make_os_command_error("write_error", message, error.text);
}

CommandError metadata_error(const os::OsError& error) {
  return make_os_command_error("metadata_error", "Impossible de lire les informations du fichier", error.text);
}

CommandError already_exists() {
  return make_command_error("already_exists", "Un fichier existe déjà à cet emplacement. Confirmez son remplacement.");
}

CommandError replace_error(const os::ReplaceError& failure) {
  switch (failure.step) {
    case os::ReplaceStep::Create:
    case os::ReplaceStep::Backup:
    case os::ReplaceStep::Rename: return write_error(kOpenFailed, failure.error);
    case os::ReplaceStep::Write:
    case os::ReplaceStep::Close: return write_error(kWriteFailed, failure.error);
    case os::ReplaceStep::Flush: return write_error(kFlushFailed, failure.error);
    case os::ReplaceStep::Metadata: return metadata_error(failure.error);
  }
  return write_error(kOpenFailed, failure.error);
}

// The folder refuses the temporary file for want of rights: the document itself may still
// be writable.
bool folder_takes_no_new_file(const os::ReplaceError& failure) {
  if (failure.step != os::ReplaceStep::Create) return false;
  const int n = failure.error.number;
  return n == EACCES || n == EPERM || n == EROFS;
}

// Keeps, flushed, what lets the next open or start finish a write in place that a kill or a
// power cut cuts short; `identity` is the file's, none for one the save is about to create.
Result<std::optional<InPlaceJournal>, CommandError> journal_in_place(os::FileSystem& fs, const std::string& path,
                                                                    const struct stat* identity,
                                                                    std::string_view old_bytes,
                                                                    std::string_view content) {
  auto journal = InPlaceJournal::begin(fs, path, identity, old_bytes, content);
  if (!journal) return fail(write_error(kJournalFailed, journal.error()));
  return std::move(*journal);
}

void end_journal(os::FileSystem& fs, const std::optional<InPlaceJournal>& journal) {
  if (journal) journal->end(fs);
}

// Writes into `file`, opened on the document, and flushes, with `journal` kept until then.
// `original` is what the file held (nothing for a file this save created): on a failed
// write or flush it is put back, its own failures ignored; a created file is removed
// instead. The journal goes once the document is whole again, old or new.
Result<FileVersion, CommandError> write_in_place(os::FileSystem& fs, const std::string& path, os::WritableFile& file,
                                                 std::string_view content, const std::string* original,
                                                 const std::optional<InPlaceJournal>& journal) {
  const auto undo = [&] {
    bool undone = false;
    if (original) {
      undone = file.truncate() && file.append(*original) && file.sync();
    } else {
      (void)file.close();
      undone = fs.remove_file(path).ok();
    }
    if (undone) end_journal(fs, journal);
  };
  if (original)
    if (auto emptied = file.truncate(); !emptied) {
      end_journal(fs, journal);  // untouched
      return fail(write_error(kOpenFailed, emptied.error()));
    }
  if (auto written = file.append(content); !written) {
    undo();
    return fail(write_error(kWriteFailed, written.error()));
  }
  // The fingerprint is computed while the disk works.
  file.start_sync();
  std::string fingerprint = content_fingerprint(content);
  if (auto synced = file.sync(); !synced) {
    undo();
    return fail(write_error(kFlushFailed, synced.error()));
  }
  // A created file's name outlives a power cut only once its folder is flushed.
  if (!original) (void)fs.sync_folder(os::text_before_last_slash(path).value_or("."));
  end_journal(fs, journal);
  auto info = file.info();
  if (!info) return fail(metadata_error(info.error()));
  FileVersion version{modified_millis(*info), static_cast<std::uint64_t>(info->st_size), std::move(fingerprint)};
  if (auto closed = file.close(); !closed) return fail(write_error(kWriteFailed, closed.error()));
  return version;
}

// Replaces the document through os::replace_file; the fingerprint is computed while the
// disk flushes.
Result<FileVersion, os::ReplaceError> replace_document(os::FileSystem& fs, const std::string& path,
                                                       std::string_view content, os::ReplaceOptions how) {
  std::string fingerprint;
  how.during_flush = [&] { fingerprint = content_fingerprint(content); };
  auto replaced = os::replace_file(fs, path, content, how);
  if (!replaced) return fail(std::move(replaced.error()));
  const struct stat& info = replaced->info;
  return FileVersion{modified_millis(info), static_cast<std::uint64_t>(info.st_size), std::move(fingerprint)};
}

}  // namespace

Result<OpenedDocument, CommandError> read_document_file(const std::string& resolved_path, os::FileSystem& fs) {
  if (auto checked = check_document_extension(resolved_path); !checked) return fail(std::move(checked.error()));
  auto file = fs.read_file(resolved_path);
  if (!file)
    return fail(make_os_command_error("read_error", "Impossible de lire le fichier choisi", file.error().text));
  if (!text::is_valid_utf8(file->bytes))
    return fail(make_command_error(
        "encoding_error", "Ce fichier n’est pas encodé en UTF-8 et ne peut pas être ouvert sans conversion."));
  OpenedDocument document;
  document.version = file_version(file->info, file->bytes);
  document.path = text::to_utf8_lossy(resolved_path);
  document.name = document_display_name(resolved_path);
  document.content = std::move(file->bytes);
  return document;
}

Result<FileVersion, CommandError> write_document(os::FileSystem& fs, const std::string& resolved_path,
                                                 std::string_view content, const os::FileContent* original) {
  if (!original) {
    auto created = replace_document(fs, resolved_path, content, {.mode = kNewDocumentMode, .may_replace = false});
    if (created) return std::move(*created);
    if (created.error().step == os::ReplaceStep::Rename && created.error().error.number == EEXIST)
      return fail(already_exists());
    if (!folder_takes_no_new_file(created.error())) return fail(replace_error(created.error()));
    // The folder takes no temporary file; the document itself is tried all the same.
    auto journal = journal_in_place(fs, resolved_path, nullptr, {}, content);
    if (!journal) return fail(std::move(journal.error()));
    auto file = fs.create_new_file(resolved_path, kNewDocumentMode);
    if (!file) {
      end_journal(fs, *journal);
      if (file.error().number == EEXIST) return fail(already_exists());
      return fail(write_error(kOpenFailed, file.error()));
    }
    return write_in_place(fs, resolved_path, **file, content, nullptr, *journal);
  }

  // Opening the document for writing first keeps a file the user may not write refused, as
  // it was. A file with other hard links is replaced all the same: the saved name gets the
  // new file and the other names keep the old bytes, since no way of keeping the links
  // leaves the old bytes or the new ones after a crash.
  auto file = fs.open_for_writing(resolved_path);
  if (!file) return fail(write_error(kOpenFailed, file.error()));
  auto info = (*file)->info();
  if (!info) return fail(write_error(kOpenFailed, info.error()));
  auto replaced = replace_document(fs, resolved_path, content, {.like = &*info});
  if (replaced || !folder_takes_no_new_file(replaced.error())) {
    (void)(*file)->close();  // only held for its identity, never written
    if (!replaced) return fail(replace_error(replaced.error()));
    return std::move(*replaced);
  }
  auto journal = journal_in_place(fs, resolved_path, &*info, original->bytes, content);
  if (!journal) return fail(std::move(journal.error()));
  return write_in_place(fs, resolved_path, **file, content, &original->bytes, *journal);
}

}  // namespace talvo
