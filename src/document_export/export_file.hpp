#pragma once
// Writing a finished export to the path the user chose.
#include <string>
#include <string_view>

#include "os/file_system.hpp"
#include "result.hpp"

namespace talvo {

enum class ExportFileStage { Create, Write };

struct ExportFileError {
  ExportFileStage stage;
  os::OsError os;
};

// Puts `bytes` at `path`, replacing what is there, flushed to the disk. Only a regular
// file (or nothing) may stand at the path: a FIFO, device, socket or folder is refused at
// once, without being opened. A link is followed, so the file it names is replaced. The
// bytes go to a temporary file beside the destination that is flushed and renamed over it,
// and the folder is flushed, so a failure at any point leaves the destination as it was and
// no file of the export behind, and a copy answered as made outlives a power cut.
Status<ExportFileError> write_export_file(const std::string& path, std::string_view bytes, os::FileSystem& fs);

}  // namespace talvo
