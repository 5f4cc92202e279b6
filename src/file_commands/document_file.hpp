#pragma once
// Reading and writing whole documents in place.
#include <optional>
#include <string>
#include <string_view>

#include "file_commands/command_error.hpp"
#include "file_commands/document_records.hpp"
#include "result.hpp"

namespace talvo {

// Reads a resolved .md or .txt path that must be a regular file holding UTF-8 (kept as is,
// a byte-order mark included).
Result<OpenedDocument, CommandError> read_document_file(const std::string& resolved_path);

// Writes `content` into the file at `resolved_path` and flushes it to the disk. With
// `original` (the bytes the file held) the existing file is truncated and rewritten,
// keeping its identity, and gets those bytes back when the write or flush fails;
// without it the file must not exist yet (a dangling link counts as existing).
// Answers the version of the file as written.
Result<FileVersion, CommandError> write_document_in_place(const std::string& resolved_path, std::string_view content,
                                                          const std::string* original);

}  // namespace talvo
