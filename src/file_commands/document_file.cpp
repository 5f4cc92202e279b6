#include "file_commands/document_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "file_commands/document_path.hpp"
#include "file_commands/file_version.hpp"
#include "file_commands/posix_file.hpp"
#include "text/utf8.hpp"

namespace talvo {
namespace {

constexpr mode_t kNewDocumentMode = 0666;  // less the user's umask, as any editor

CommandError write_error(std::string_view message, const posix::OsError& error) {
  return make_os_command_error("write_error", message, error.text);
}

// Puts the file back as it was before the failed write; its own failures are ignored.
void restore(int fd, const std::string& resolved_path, const std::string* original) {
  if (!original) {
    ::unlink(resolved_path.c_str());  // the file was created by this save and held nothing
    return;
  }
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return;
  if (posix::write_all(fd, *original)) ::fsync(fd);
}

}  // namespace

Result<OpenedDocument, CommandError> read_document_file(const std::string& resolved_path) {
  if (auto checked = check_document_extension(resolved_path); !checked) return fail(std::move(checked.error()));
  auto file = posix::read_regular_file(resolved_path);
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

Result<FileVersion, CommandError> write_document_in_place(const std::string& resolved_path, std::string_view content,
                                                          const std::string* original) {
  const int flags = original ? (O_WRONLY | O_TRUNC | O_NOFOLLOW | O_NONBLOCK)
                             : (O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK);
  auto fd = posix::open_path(resolved_path, flags, kNewDocumentMode);
  if (!fd) {
    if (!original && fd.error().number == EEXIST)
      return fail(make_command_error("already_exists",
                                     "Un fichier existe déjà à cet emplacement. Confirmez son remplacement."));
    return fail(write_error("Impossible d’enregistrer le document", fd.error()));
  }
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0)
    return fail(write_error("Impossible d’enregistrer le document", posix::os_error(errno)));
  if (!S_ISREG(info.st_mode))
    return fail(write_error("Impossible d’enregistrer le document", posix::not_regular_file()));
  if (auto written = posix::write_all(fd->get(), content); !written) {
    restore(fd->get(), resolved_path, original);
    return fail(write_error("L’écriture du document a échoué", written.error()));
  }
  // Start the write-back first, so the fingerprint is computed while the disk works.
  (void)::sync_file_range(fd->get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  std::string fingerprint = content_fingerprint(content);
  if (::fsync(fd->get()) != 0) {
    const posix::OsError error = posix::os_error(errno);
    restore(fd->get(), resolved_path, original);
    return fail(write_error("Le document n’a pas pu être synchronisé sur le disque", error));
  }
  if (::fstat(fd->get(), &info) != 0)
    return fail(make_os_command_error("metadata_error", "Impossible de lire les informations du fichier",
                                      posix::os_error(errno).text));
  FileVersion version{modified_millis(info), static_cast<std::uint64_t>(info.st_size), std::move(fingerprint)};
  if (auto closed = fd->close(); !closed) return fail(write_error("L’écriture du document a échoué", closed.error()));
  return version;
}

}  // namespace talvo
