#pragma once
// Reading and writing whole documents.
#include <sys/stat.h>

#include <string>
#include <string_view>

#include "file_commands/command_error.hpp"
#include "file_commands/document_records.hpp"
#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo {

// Reads a resolved .md or .txt path that must be a regular file holding UTF-8 (kept as is,
// a byte-order mark included).
Result<OpenedDocument, CommandError> read_document_file(const std::string& resolved_path, os::FileSystem& fs);

// Writes `content` to the document at `resolved_path` and flushes it to the disk; answers
// the version of the file as written. With `original` (the file there, as read for the
// version check) its content is replaced atomically, keeping its mode and owner (a file
// with several hard links leaves the other names with the old bytes); it is rewritten in
// place only when its folder takes no new file, and then gets its bytes back when the
// write or the flush fails. Without it nothing may be at the path when the new file takes
// the name (a dangling link counts as something). A failure leaves the document as it was.
Result<FileVersion, CommandError> write_document(os::FileSystem& fs, const std::string& resolved_path,
                                                 std::string_view content, const os::FileContent* original);

}  // namespace talvo
