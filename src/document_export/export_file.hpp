#pragma once
// Writing a finished export to the path the user chose.
#include <string>
#include <string_view>

#include "file_commands/posix_file.hpp"
#include "result.hpp"

namespace talvo {

enum class ExportFileStage { Create, Write };

struct ExportFileError {
  ExportFileStage stage;
  posix::OsError os;
};

// Puts `bytes` at `path`, replacing what is there; no flush to the disk. Only a regular
// file (or nothing) may stand at the path: a FIFO, device, socket or folder is refused
// without being opened. The bytes go to an unnamed file beside the destination that
// replaces it in one rename, so a failure at any point leaves the destination as it was
// and no file of the export behind.
Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes);

}  // namespace talvo
