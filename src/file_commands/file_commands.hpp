#pragma once
// The five commands through which the page touches documents on disk. Each writes or
// renames only a path the user chose in this run, and answers a record or a CommandError.
#include <optional>
#include <string>
#include <string_view>

#include "file_commands/authorized_paths.hpp"
#include "file_commands/command_error.hpp"
#include "file_commands/document_records.hpp"
#include "file_commands/recent_documents.hpp"
#include "os/file_system.hpp"
#include "platform/platform.hpp"
#include "result.hpp"

namespace talvo {

// The open dialog; nothing when it was cancelled.
Result<std::optional<OpenedDocument>, CommandError> choose_document_to_open(FileDialogs& dialogs,
                                                                            std::string_view locale,
                                                                            AuthorizedPaths& authorized,
                                                                            RecentDocuments& recent,
                                                                            os::FileSystem& fs);

// Opens a path only when it stands in the recent list.
Result<OpenedDocument, CommandError> open_recent_document(const std::string& path, AuthorizedPaths& authorized,
                                                          RecentDocuments& recent, os::FileSystem& fs);

// The save dialog; nothing when it was cancelled. The chosen path is authorised.
Result<std::optional<SaveTarget>, CommandError> choose_document_save_path(FileDialogs& dialogs,
                                                                          const std::string& suggested_name,
                                                                          std::string_view locale,
                                                                          AuthorizedPaths& authorized,
                                                                          os::FileSystem& fs);

// Writes the document after the authorisation and version checks, replacing its content
// atomically (in place only where the folder lets no new file be made).
Result<SavedDocument, CommandError> save_document(const SaveDocumentRequest& request, AuthorizedPaths& authorized,
                                                  RecentDocuments& recent, os::FileSystem& fs);

// Renames the document within its folder, never replacing another file.
Result<SavedDocument, CommandError> rename_document(const std::string& path, std::string_view new_name,
                                                    AuthorizedPaths& authorized, RecentDocuments& recent,
                                                    os::FileSystem& fs);

// The dialog requests, in the page's language ("en" exactly, else French).
FileDialogRequest open_document_dialog(std::string_view locale);
FileDialogRequest save_document_dialog(std::string_view locale, const std::string& suggested_name);

}  // namespace talvo
